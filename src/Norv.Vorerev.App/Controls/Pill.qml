import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A rounded counter or tag chip: an optional leading item, then the caption.
Item {
    id: root

    property string text: ""
    property Item leading: null

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    Rectangle {
        id: frame
        objectName: "PillFrame"

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 20
        implicitWidth: row.implicitWidth + 2 * (7 + border.width)
        implicitHeight: 20
        radius: height / 2
        border.width: 1
        border.color: Theme.NorvBorderBrush
        color: Theme.NorvControlBgBrush

        Row {
            id: row
            x: 7 + frame.border.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            SlotHolder {
                objectName: "Leading"
                item: root.leading
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                objectName: "PillText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.NorvMutedBrush
            }
        }
    }
}
