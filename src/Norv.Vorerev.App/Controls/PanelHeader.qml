import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The title strip of a panel: the title, content right after it, actions at the right edge and
// a rule along the bottom.
Item {
    id: root

    property string title: ""
    property Item trailing: null
    property Item actions: null

    implicitWidth: layout.implicitWidth + 28
    implicitHeight: layout.implicitHeight + 24 + rule.height

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12 + rule.height
        spacing: 8

        Text {
            objectName: "PanelTitle"
            text: root.title
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Theme.NorvTextBrush
            Layout.alignment: Qt.AlignVCenter
        }

        Item {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: trailingHolder.implicitWidth
            implicitHeight: trailingHolder.implicitHeight

            SlotHolder {
                id: trailingHolder
                objectName: "Trailing"
                item: root.trailing
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        SlotHolder {
            objectName: "Actions"
            item: root.actions
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        }
    }

    Rectangle {
        id: rule
        objectName: "BottomRule"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.NorvGlassBorderBrush
    }
}
