import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A key over a monospace value on an inset tile. The value stays on one line and ends in "…"
// when it does not fit, unless it wraps, when it takes the lines it needs; the key is never cut.
Item {
    id: root
    objectName: "Root"

    property string label: ""
    property var value: undefined
    property bool wrapsValue: false

    implicitWidth: tile.implicitWidth
    implicitHeight: tile.implicitHeight

    Rectangle {
        id: tile
        objectName: "Tile"

        anchors.fill: parent
        implicitWidth: Math.max(keyText.implicitWidth, valueText.implicitWidth) + 20 + 2 * border.width
        implicitHeight: stack.implicitHeight + 16 + 2 * border.width
        radius: 6
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        Column {
            id: stack
            x: 10 + tile.border.width
            y: 8 + tile.border.width
            width: tile.width - 2 * x
            spacing: 2

            Text {
                id: keyText
                objectName: "KeyText"
                text: root.label
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 9
                font.weight: Font.Bold
                font.letterSpacing: 1.6
                color: Theme.NorvMutedBrush
            }
            Text {
                id: valueText
                objectName: "ValueText"
                width: parent.width
                // An absent value shows an empty line.
                text: root.value === undefined || root.value === null ? "" : String(root.value)
                textFormat: Text.PlainText
                elide: root.wrapsValue ? Text.ElideNone : Text.ElideRight
                // Qt's own default when wrapping: no limit.
                maximumLineCount: root.wrapsValue ? 2147483647 : 1
                wrapMode: root.wrapsValue ? Text.WrapAtWordBoundaryOrAnywhere : Text.NoWrap
                font.family: ControlFonts.monoFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.NorvTextBrush
            }
        }
    }
}
