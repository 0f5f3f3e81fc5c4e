import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A rounded-square tile with a broker's or account's initial in white on a tint. Radius and
// font size follow the diameter.
Item {
    id: root

    property string initial: ""
    property real diameter: 28
    property color tint: "#00000000"
    readonly property real radius: BrokerGlyphMetrics.radiusFor(diameter)
    readonly property int fontSize: BrokerGlyphMetrics.fontSizeFor(diameter)

    implicitWidth: tile.width
    implicitHeight: tile.height

    Rectangle {
        id: tile
        objectName: "Tile"

        width: root.diameter
        height: root.diameter
        radius: root.radius
        color: root.tint
        border.width: 1
        border.color: Theme.NorvBorderBrush

        Text {
            objectName: "InitialText"
            anchors.centerIn: parent
            text: root.initial
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: root.fontSize
            font.weight: Font.Black
            color: "#ffffffff"
        }
    }
}
