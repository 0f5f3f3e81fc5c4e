import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A trade side in a small pill: danger tones for a sell (side 1), accent tones for anything
// else. The text is shown as given. The host gives the size.
Item {
    id: root

    property string text: "BUY"
    property int side: 0

    readonly property bool isSell: side === 1

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    Rectangle {
        id: pill
        objectName: "Pill"

        anchors.fill: parent
        implicitWidth: label.implicitWidth + 12
        implicitHeight: label.implicitHeight + 2
        radius: 3
        color: ThemeKeys.colorOr(root.isSell ? "NorvDangerSoftBrush" : "NorvAccentSoftBrush", "#00ffffff")

        Text {
            id: label
            objectName: "Label"

            anchors.centerIn: parent
            text: root.text
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 0.8
            color: ThemeKeys.colorOr(root.isSell ? "NorvDangerBrush" : "NorvAccentBrush", "#00ffffff")
        }
    }
}
