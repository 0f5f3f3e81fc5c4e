import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The wizard's amber warning strip: a warning triangle, an optional bold lead sentence and
// the warning text, which wraps in the width the icon and the lead leave. Only the two texts
// are the caller's; when the strip shows is the caller's too.
Item {
    id: root

    property string leadText: ""
    property string text: ""

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        objectName: "Card"
        width: root.width
        height: root.height
        implicitWidth: row.implicitWidth + 28
        implicitHeight: row.implicitHeight + 20
        color: Theme.NorvWarningSoftBrush
        border.width: 1
        border.color: Theme.NorvAmberBrush
        radius: 8

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 10

            Glyph {
                objectName: "WarnIcon"
                Layout.alignment: Qt.AlignVCenter
                name: "AlertOutline"
                size: 16
                color: Theme.NorvAmberBrush
            }
            // Hidden while empty, so the layout leaves no gap for it.
            Text {
                objectName: "LeadText"
                Layout.alignment: Qt.AlignVCenter
                visible: root.leadText !== ""
                text: root.leadText
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                font.weight: Font.Bold
                color: Theme.NorvAmberBrush
            }
            Text {
                objectName: "WarnText"
                Layout.alignment: Qt.AlignVCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: root.text
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                color: Theme.NorvAmberBrush
                wrapMode: Text.Wrap
            }
        }
    }
}
