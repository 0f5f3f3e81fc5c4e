import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A keyboard-key caption.
Item {
    id: root

    property string text: ""

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    Rectangle {
        id: frame
        objectName: "KbdFrame"

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        implicitWidth: caption.implicitWidth + 2 * (4 + border.width)
        implicitHeight: caption.implicitHeight + 2 * (1 + border.width)
        height: implicitHeight
        radius: 3
        border.width: 1
        border.color: Theme.NorvGlassBorderBrush
        color: "transparent"

        Text {
            id: caption
            objectName: "KbdText"
            anchors.centerIn: parent
            text: root.text
            textFormat: Text.PlainText
            font.family: ControlFonts.monoFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Theme.NorvMutedBrush
        }
    }
}
