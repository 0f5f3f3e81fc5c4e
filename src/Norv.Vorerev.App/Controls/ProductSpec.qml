import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One labelled value with a detail area, coloured by a verdict: none (neutral), ok (accent
// tint, accent detail) or bad (amber tint, amber value). A state outside 0 to 2 is neutral.
// `detailContent` takes the place of the detail text while it is set.
Item {
    id: root
    objectName: "Root"

    property string label: ""
    property string value: ""
    property string detail: ""
    property Item detailContent: null
    property int state: 0

    readonly property bool isOk: state === 1
    readonly property bool isBad: state === 2
    readonly property var styleClasses: isOk ? [":ok"] : isBad ? [":bad"] : []
    readonly property bool hasValue: value !== ""

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        objectName: "Card"

        anchors.fill: parent
        implicitWidth: layout.implicitWidth + 28 + 2 * border.width
        implicitHeight: layout.implicitHeight + 24 + 2 * border.width
        radius: 10
        border.width: 1
        // The rule table's later rows win: bad, then ok, then the neutral look.
        color: root.isBad ? Theme.NorvWarningSoftBrush : root.isOk ? Theme.NorvAccentSoftBrush : Theme.NorvControlBgBrush
        border.color: root.isBad ? Theme.NorvAmberBrush : root.isOk ? Theme.NorvAccentBrush : Theme.NorvBorderBrush

        RowLayout {
            id: layout
            anchors.fill: parent
            anchors.leftMargin: 14 + card.border.width
            anchors.rightMargin: 14 + card.border.width
            anchors.topMargin: 12 + card.border.width
            anchors.bottomMargin: 12 + card.border.width
            spacing: 14

            Column {
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                Text {
                    objectName: "LabelText"
                    text: root.label
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    font.letterSpacing: 0.9
                    color: Theme.NorvMutedBrush
                }
                Text {
                    objectName: "ValueText"
                    visible: root.hasValue
                    text: root.value
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: root.isBad ? Theme.NorvAmberBrush : Theme.NorvTextBrush
                }
            }

            Rectangle {
                objectName: "Divider"
                visible: root.hasValue
                Layout.fillHeight: true
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                implicitWidth: 1
                color: Theme.NorvBorderBrush
            }

            Item {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: root.detailContent ? slot.implicitWidth : detailText.implicitWidth
                implicitHeight: root.detailContent ? slot.implicitHeight : detailText.implicitHeight

                Text {
                    id: detailText
                    objectName: "DetailText"
                    visible: root.detailContent === null
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 19
                    color: root.isOk ? Theme.NorvAccentBrush : Theme.NorvTextBrush
                }
                SlotHolder {
                    id: slot
                    objectName: "DetailSlot"
                    anchors.verticalCenter: parent.verticalCenter
                    item: root.detailContent
                }
            }
        }
    }
}
