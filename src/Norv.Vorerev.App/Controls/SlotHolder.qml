import QtQuick

// The place of one content slot: the item given is reparented here and takes its own size;
// with none the place is empty and hidden.
Item {
    id: holder

    property Item item: null

    visible: item !== null
    implicitWidth: item ? item.width : 0
    implicitHeight: item ? item.height : 0
    children: item ? [item] : []
}
