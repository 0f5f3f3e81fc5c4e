import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// One leg of an open History set: the account, the order's side and lot, symbol and price,
// slippage, fill time, P/L and status. Every text is the order row's own.
Rectangle {
    id: root
    objectName: "LegRow"

    property QtObject leg: null
    readonly property string mono: ControlFonts.monoFamily

    function tone(positive, negative) { return positive ? 1 : negative ? 2 : 0 }

    color: Theme.NorvPanelBgBrush
    implicitHeight: cells.implicitHeight + 16 + 1

    ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }

    RowLayout {
        id: cells
        x: 10
        y: 8
        width: root.width - 20
        spacing: 10

        Item {
            Layout.preferredWidth: 24
            Layout.alignment: Qt.AlignVCenter
            implicitHeight: 22
            Rectangle {
                objectName: "AccountSquare"
                width: 22
                height: 22
                radius: 5
                color: root.leg ? root.leg.ColorBrush : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: root.leg ? root.leg.Initial : ""
                    textFormat: Text.PlainText
                    color: "#FFFFFFFF"
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 10
                    font.weight: 800
                }
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            // The account's name, number, broker and platform, and the order's ticket and
            // routing, break over lines where the column is narrow; none of them is cut.
            Flow {
                objectName: "AccountLine"
                width: parent.width
                spacing: 4
                ExecText {
                    objectName: "AccountPrimary"
                    text: root.leg ? root.leg.AccountPrimaryDisplay : ""
                    font.pixelSize: 11
                    font.weight: 600
                    hasOwnColor: true
                    ownColor: Theme.NorvTextBrush
                }
                ExecText {
                    objectName: "AccountDetails"
                    width: Math.min(implicitWidth, parent.width)
                    wrapMode: Text.WrapAnywhere
                    topPadding: 1
                    text: root.leg ? "· " + root.leg.AccountKvText + " · " + root.leg.Platform : ""
                    font.family: root.mono
                    font.pixelSize: 10
                    hasOwnColor: true
                    ownColor: Theme.NorvMutedBrush
                }
            }
            ExecText {
                objectName: "OrderMetaText"
                width: parent.width
                text: root.leg ? root.leg.OrderMetaText : ""
                font.family: root.mono
                font.pixelSize: 10
                hasOwnColor: true
                ownColor: Theme.NorvMutedBrush
                wrapMode: Text.Wrap
            }
        }
        ExecText {
            objectName: "SideLotText"
            Layout.preferredWidth: 132
            Layout.alignment: Qt.AlignVCenter
            text: root.leg ? root.leg.SideLotText : ""
            font.family: root.mono
            font.pixelSize: 11
            font.weight: 600
            hasOwnColor: true
            ownColor: Theme.NorvTextBrush
            tone: root.leg ? root.tone(root.leg.SideIsBuy, root.leg.SideIsSell) : 0
        }
        ExecText {
            objectName: "SymbolPriceText"
            Layout.preferredWidth: 140
            Layout.alignment: Qt.AlignVCenter
            text: root.leg ? root.leg.Symbol + " @ " + root.leg.PxText : ""
            font.family: root.mono
            font.pixelSize: 11
            hasOwnColor: true
            ownColor: Theme.NorvTextBrush
            elide: Text.ElideRight
        }
        ExecText {
            objectName: "SlipInlineText"
            Layout.preferredWidth: 160
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            text: root.leg ? root.leg.SlipInlineText : ""
            font.family: root.mono
            font.pixelSize: 11
            hasOwnColor: true
            ownColor: Theme.NorvMutedBrush
            elide: Text.ElideRight
            tone: root.leg ? root.tone(root.leg.SlipIsImprovement, root.leg.SlipIsAdverse) : 0
        }
        ExecText {
            objectName: "FillText"
            Layout.preferredWidth: 76
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            text: root.leg ? root.leg.FillText : ""
            font.family: root.mono
            font.pixelSize: 11
            hasOwnColor: true
            ownColor: Theme.NorvMutedBrush
        }
        Item {
            // As wide as the figure and the status with the broker's words take, the account
            // column giving way: a fixed width let a long refusal run over the columns before it.
            Layout.preferredWidth: Math.max(116, endRow.implicitWidth)
            Layout.alignment: Qt.AlignVCenter
            implicitHeight: endRow.implicitHeight
            Row {
                id: endRow
                anchors.right: parent.right
                spacing: 8
                ExecText {
                    objectName: "PnlText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.leg ? root.leg.PnlText : ""
                    font.family: root.mono
                    font.pixelSize: 11
                    font.weight: 600
                    tone: root.leg ? root.tone(root.leg.PnlIsPositive, root.leg.PnlIsNegative) : 0
                }
                BadgePill {
                    objectName: "StatusBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.leg ? root.leg.StatusText : ""
                    kind: root.leg ? root.leg.StatusKind : 0
                }
            }
        }
    }
}
