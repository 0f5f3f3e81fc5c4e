import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A compact identity of one account: its glyph, broker and account number, and an optional
// trailing item. `compact` picks the smaller glyph and broker font.
Item {
    id: root

    property string initial: ""
    property string broker: ""
    property string accountNumber: ""
    property color tint: "#00000000"
    property bool compact: false
    property Item trailing: null

    readonly property real glyphSize: compact ? 18 : 28
    readonly property real brokerFontSize: compact ? 11 : 12

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width > 0 ? root.width : implicitWidth)
        spacing: 8

        BrokerGlyph {
            objectName: "Glyph"
            anchors.verticalCenter: parent.verticalCenter
            diameter: root.glyphSize
            initial: root.initial
            tint: root.tint
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            // The texts take what the glyph and the trailing item leave when the host limits the width.
            width: root.width > 0
                   ? Math.max(0, Math.min(implicitTextWidth, root.width - root.glyphSize - 8
                                          - (trailingHolder.visible ? trailingHolder.width + 8 : 0)))
                   : implicitTextWidth
            readonly property real implicitTextWidth: Math.max(brokerText.implicitWidth, numberText.implicitWidth)

            Text {
                id: brokerText
                objectName: "BrokerText"
                width: parent.width
                text: root.broker
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: root.brokerFontSize
                font.weight: Font.DemiBold
                color: Theme.NorvTextBrush
                elide: Text.ElideRight
            }
            Text {
                id: numberText
                objectName: "AccountNumberText"
                width: parent.width
                text: root.accountNumber
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Theme.NorvMutedBrush
                elide: Text.ElideRight
            }
        }
        SlotHolder {
            id: trailingHolder
            objectName: "Trailing"
            anchors.verticalCenter: parent.verticalCenter
            item: root.trailing
        }
    }
}
