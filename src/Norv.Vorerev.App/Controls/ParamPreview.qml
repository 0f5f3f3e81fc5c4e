import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Two wrapped lines of plain text in an inset box.
Item {
    id: root
    objectName: "Root"

    property string line1: ""
    property string line2: ""

    implicitWidth: Math.max(first.implicitWidth, second.implicitWidth) + 32 + 2
    implicitHeight: box.implicitHeight

    Rectangle {
        id: box
        objectName: "Box"

        anchors.fill: parent
        implicitHeight: stack.implicitHeight + 28 + 2 * border.width
        radius: 8
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        Column {
            id: stack
            x: 16 + box.border.width
            y: 14 + box.border.width
            width: box.width - 2 * x
            spacing: 6

            Text {
                id: first
                objectName: "Line1Text"
                width: parent.width
                text: root.line1
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                color: Theme.NorvTextBrush
            }
            Text {
                id: second
                objectName: "Line2Text"
                width: parent.width
                text: root.line2
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                color: Theme.NorvTextBrush
            }
        }
    }
}
