import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// A bordered card around a group of settings; its children stack with 10 pixels between them.
Rectangle {
    id: root

    default property alias content: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 24 + 2
    radius: 8
    color: Theme.NorvWorkspaceBgBrush
    border.width: 1
    border.color: Theme.NorvBorderBrush

    ColumnLayout {
        id: column
        x: 13
        y: 13
        width: parent.width - 26
        spacing: 10
    }
}
