import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A multiple-choice list: an optional header (title, select-all and clear chips) above one
// checkable row per CheckboxOption of `items`. The chosen keys live in the host's
// `selectedKeys` (a KeyList, whose changes are heard, or a JavaScript array, changed in place
// and not heard); the group adds and removes keys in that list and never replaces it. Each
// row's checked look is a binding on the keys, so rows made at any time start right. A press
// on a row is taken here and goes no further.
Item {
    id: root

    property string title: ""
    property var items: null
    property var selectedKeys: null
    property bool showSelectAll: true
    property string selectAllText: "Select all"
    property string clearText: "Clear"

    readonly property bool hasHeader: (title !== null && title !== "") || showSelectAll

    // Moved on every change of the keys that reaches the group; the rows' look depends on it.
    property int keysRevision: 0

    function refreshAllRows() { keysRevision += 1 }

    function afterChange() {
        // A heard list has already announced the change.
        if (!CheckboxKeys.isObserved(selectedKeys))
            refreshAllRows()
    }
    function toggleKey(key) {
        if (selectedKeys === null || selectedKeys === undefined)
            return
        CheckboxKeys.toggle(selectedKeys, key)
        afterChange()
    }
    function selectAll() {
        if (selectedKeys === null || selectedKeys === undefined || items === null || items === undefined)
            return
        CheckboxKeys.selectAll(selectedKeys, items)
        afterChange()
    }
    function clear() {
        if (selectedKeys === null || selectedKeys === undefined)
            return
        CheckboxKeys.clear(selectedKeys)
        afterChange()
    }
    function isKeySelected(key) {
        return CheckboxKeys.contains(selectedKeys, key)
    }

    onSelectedKeysChanged: refreshAllRows()
    onItemsChanged: refreshAllRows()

    Connections {
        target: CheckboxKeys.isObserved(root.selectedKeys) ? root.selectedKeys : null
        function onChanged() { root.refreshAllRows() }
    }

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    component Chip: Text {
        id: chip
        signal activated()
        readonly property var styleClasses: ["cgChip"]
        readonly property bool isPointerOver: chipHover.hovered
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: isPointerOver ? Theme.NorvAccentBrush : Theme.NorvMutedBrush
        leftPadding: 6
        rightPadding: 6
        topPadding: 2
        bottomPadding: 2
        Layout.alignment: Qt.AlignVCenter
        HoverHandler {
            id: chipHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler { onTapped: chip.activated() }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 6

        Item {
            objectName: "Header"
            readonly property var styleClasses: ["cgHeader"]
            visible: root.hasHeader
            Layout.fillWidth: true
            implicitWidth: header.implicitWidth
            implicitHeight: header.implicitHeight + 4

            RowLayout {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 4

                Text {
                    objectName: "Title"
                    text: root.title === null ? "" : root.title
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 0.8
                    color: Theme.NorvMutedBrush
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
                Chip {
                    objectName: "SelectAllChip"
                    visible: root.showSelectAll
                    text: root.selectAllText
                    onActivated: root.selectAll()
                }
                Chip {
                    objectName: "ClearChip"
                    visible: root.showSelectAll
                    text: root.clearText
                    onActivated: root.clear()
                }
            }
        }

        ColumnLayout {
            objectName: "Strip"
            spacing: 6
            Layout.fillWidth: true

            Repeater {
                id: strip
                model: root.items

                delegate: Rectangle {
                    id: rowBox
                    objectName: "GroupRow"
                    required property var modelData
                    readonly property CheckboxOption option: modelData instanceof CheckboxOption ? modelData : null
                    readonly property var tag: option ? option.Key : null
                    readonly property bool isOn: {
                        root.keysRevision
                        return tag !== null && root.isKeySelected(tag)
                    }
                    readonly property bool isPointerOver: rowHover.hovered
                    readonly property var styleClasses: isOn ? ["cgRow", "on"] : ["cgRow"]

                    Layout.fillWidth: true
                    implicitWidth: rowContent.implicitWidth + 24 + 2
                    implicitHeight: rowContent.implicitHeight + 20 + 2
                    radius: 8
                    border.width: 1
                    // In table order: hover, then `on` over it.
                    border.color: isOn ? Theme.NorvAccentBrush
                                : isPointerOver ? Theme.NorvStrongBorderBrush
                                : Theme.NorvBorderBrush
                    color: isOn ? Theme.NorvAccentSoftBrush : Theme.NorvControlBgBrush

                    HoverHandler {
                        id: rowHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.AllButtons
                        // Taken: the press goes no further.
                        onPressed: (mouse) => {
                            mouse.accepted = true
                            if (rowBox.tag !== null)
                                root.toggleKey(rowBox.tag)
                        }
                    }

                    RowLayout {
                        id: rowContent
                        anchors.fill: parent
                        anchors.leftMargin: 13
                        anchors.rightMargin: 13
                        anchors.topMargin: 11
                        anchors.bottomMargin: 11
                        spacing: 10

                        Rectangle {
                            objectName: "Box"
                            readonly property var styleClasses: ["cgBox"]
                            implicitWidth: 18
                            implicitHeight: 18
                            radius: 4
                            border.width: 2
                            border.color: rowBox.isOn ? Theme.NorvAccentBrush : Theme.NorvStrongBorderBrush
                            color: rowBox.isOn ? Theme.NorvAccentBrush : Theme.NorvAppBgBrush
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1

                            Glyph {
                                objectName: "Tick"
                                anchors.centerIn: parent
                                name: "Check"
                                size: 12
                                color: Theme.NorvPrimaryFgBrush
                                visible: rowBox.isOn
                            }
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop

                            Text {
                                objectName: "Label"
                                text: rowBox.option ? rowBox.option.Label : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Theme.NorvTextBrush
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            Text {
                                objectName: "Description"
                                visible: rowBox.option !== null && rowBox.option.Description !== ""
                                text: rowBox.option ? rowBox.option.Description : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 11
                                lineHeightMode: Text.FixedHeight
                                lineHeight: 15
                                wrapMode: Text.Wrap
                                color: Theme.NorvMutedBrush
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
        }
    }
}
