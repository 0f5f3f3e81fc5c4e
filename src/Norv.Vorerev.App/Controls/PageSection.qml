import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A titled block of a page: the title with an optional count line under it and tools at the
// right end, a rule under that header, and the body below. The count line shows for any count
// that is not empty; a blank one keeps its line's height.
Item {
    id: root

    property string title: ""
    property var count: ""
    property Item tools: null
    property Item body: null

    readonly property bool hasCount: count !== undefined && count !== null && String(count).length > 0

    implicitWidth: Math.max(header.implicitWidth, bodyHolder.implicitWidth + 36)
    implicitHeight: header.height + (body ? bodyHolder.implicitHeight + 16 + 18 : 0)

    Item {
        id: header
        objectName: "Header"
        width: parent.width
        height: Math.max(titleBlock.implicitHeight, toolsHolder.implicitHeight) + 28 + rule.height
        implicitWidth: titleBlock.implicitWidth + 14 + toolsHolder.implicitWidth + 36

        Column {
            id: titleBlock
            objectName: "TitleBlock"
            x: 18
            anchors.bottom: rule.top
            anchors.bottomMargin: 14
            spacing: 4

            Text {
                objectName: "Title"
                text: root.title
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 16
                font.weight: Font.Bold
                font.letterSpacing: 0
                color: Theme.NorvTextBrush
            }
            Text {
                objectName: "Count"
                visible: root.hasCount
                text: root.hasCount ? String(root.count) : ""
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.NorvMutedBrush
            }
        }

        SlotHolder {
            id: toolsHolder
            objectName: "Tools"
            item: root.tools
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.bottom: rule.top
            anchors.bottomMargin: 14
        }

        Rectangle {
            id: rule
            objectName: "HeaderRule"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.NorvGlassBorderBrush
        }
    }

    SlotHolder {
        id: bodyHolder
        objectName: "Body"
        item: root.body
        x: 18
        y: header.height + 16
    }
}
