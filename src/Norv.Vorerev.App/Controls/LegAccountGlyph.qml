import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A leg's account initial on the account's colour, as the set and leg rows show it.
Rectangle {
    id: glyph
    property var leg: null
    property real fontSize: 9
    property int fontWeight: Font.Bold
    objectName: "AccountGlyph"
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    color: leg ? leg.ColorBrush : "transparent"
    Text {
        anchors.centerIn: parent
        text: glyph.leg ? glyph.leg.Initial : ""
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: glyph.fontSize
        font.weight: glyph.fontWeight
        color: "#ffffffff"
    }
}
