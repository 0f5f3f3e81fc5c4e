import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A small, heavy gold caption above a title; the text keeps its letter case.
Item {
    id: root
    objectName: "Root"

    property string text: ""

    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight

    Text {
        id: caption
        objectName: "Caption"
        text: root.text
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 10
        font.weight: Font.Black
        // A constant design token: read once.
        font.letterSpacing: Theme.NorvLetterSpacingEyebrow
        color: Theme.NorvGoldBrush
    }
}
