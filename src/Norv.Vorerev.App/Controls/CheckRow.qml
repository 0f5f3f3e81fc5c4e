import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One checkable row standing alone: it keeps its own `isChecked`, flipped by a press on the
// card, which then raises `checkedChanged`. Setting `isChecked` raises nothing. The press is
// left to what lies beneath as well.
Item {
    id: root

    property string title: ""
    property string description: ""
    property bool isChecked: false

    // After a press has flipped `isChecked`; never when the host sets it.
    signal checkedChanged()

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        objectName: "Card"
        readonly property bool isPointerOver: cardHover.hovered
        readonly property var styleClasses: root.isChecked ? [":checked"] : []

        anchors.fill: parent
        implicitWidth: content.implicitWidth + 24 + 2
        implicitHeight: content.implicitHeight + 20 + 2
        radius: 8
        border.width: 1
        border.color: root.isChecked ? Theme.NorvAccentBrush
                    : isPointerOver ? Theme.NorvStrongBorderBrush
                    : Theme.NorvBorderBrush
        color: root.isChecked ? Theme.NorvAccentSoftBrush : Theme.NorvControlBgBrush

        HoverHandler {
            id: cardHover
            cursorShape: Qt.PointingHandCursor
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: (mouse) => {
                mouse.accepted = false
                root.isChecked = !root.isChecked
                root.checkedChanged()
            }
        }

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 13
            anchors.rightMargin: 13
            anchors.topMargin: 11
            anchors.bottomMargin: 11
            spacing: 10

            Rectangle {
                objectName: "Cbox"
                implicitWidth: 18
                implicitHeight: 18
                radius: 4
                border.width: 2
                border.color: root.isChecked ? Theme.NorvAccentBrush : Theme.NorvStrongBorderBrush
                color: root.isChecked ? Theme.NorvAccentBrush : Theme.NorvAppBgBrush
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1

                Glyph {
                    objectName: "Tick"
                    anchors.centerIn: parent
                    name: "Check"
                    size: 12
                    color: Theme.NorvPrimaryFgBrush
                    visible: root.isChecked
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                Text {
                    objectName: "Title"
                    text: root.title
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "Description"
                    visible: root.description !== ""
                    text: root.description
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    color: Theme.NorvMutedBrush
                    Layout.fillWidth: true
                }
            }
        }
    }
}
