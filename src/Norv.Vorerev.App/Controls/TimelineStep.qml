import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One step of a lifecycle timeline: dot, caption, time and offset.
Column {
    id: step

    property string label: ""
    property string time: ""
    property string offset: ""
    property color dotColor: Theme.NorvAccentBrush
    property string dotName: ""

    spacing: 4

    Rectangle {
        objectName: step.dotName
        width: 8
        height: 8
        radius: 4
        color: step.dotColor
    }
    Text {
        width: step.width
        text: step.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.uiFamily
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        color: Theme.NorvMutedBrush
    }
    Text {
        width: step.width
        text: step.time
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.monoFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.NorvTextBrush
    }
    Text {
        width: step.width
        text: step.offset
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.monoFamily
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Theme.NorvMutedBrush
    }
}
