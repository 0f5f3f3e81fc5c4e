import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One key figure: caption, the figure with an optional unit, an optional secondary line. The
// tone colours the figure: 1 accent, 0 the normal text colour, any other value danger. Unit
// and secondary line show whenever they are not empty (a blank counts).
Item {
    id: root
    objectName: "Root"

    property string label: ""
    property string value: ""
    property string unit: ""
    property string delta: ""
    property int tone: 0

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            objectName: "LabelText"
            text: root.label
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 9
            font.weight: Font.Bold
            font.letterSpacing: 1
            color: Theme.NorvMutedBrush
        }
        Row {
            objectName: "FigureRow"
            spacing: 4

            Text {
                id: valueText
                objectName: "ValueText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.value
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 18
                font.weight: Font.Bold
                font.letterSpacing: 0
                // A missing tone key leaves the normal colour.
                color: root.tone === 0
                       ? Theme.NorvTextBrush
                       : ThemeKeys.colorOr(root.tone === 1 ? "NorvAccentBrush" : "NorvDangerBrush", Theme.NorvTextBrush)
            }
            Text {
                objectName: "UnitText"
                visible: root.unit !== ""
                anchors.bottom: valueText.bottom
                anchors.bottomMargin: 2
                text: root.unit
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                color: Theme.NorvMutedBrush
            }
        }
        Text {
            objectName: "DeltaText"
            visible: root.delta !== ""
            text: root.delta
            textFormat: Text.PlainText
            font.family: ControlFonts.monoFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.NorvMutedBrush
        }
    }
}
