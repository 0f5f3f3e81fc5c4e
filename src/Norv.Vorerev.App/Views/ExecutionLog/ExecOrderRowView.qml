import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// One order of the History page: a summary line on the orders header's thirteen columns, and
// under it the order's detail (lifecycle, order, account and routing, economics) while the row
// is open. The detail is built when the row first opens and kept from then on.
Column {
    id: root
    objectName: "OrderRow"

    property Item page: null
    // The table's scroll area: the detail stays within what it shows, wherever it is scrolled.
    property Item viewport: null
    property QtObject row: null

    readonly property var s: page ? page.settings : FallbackSettings
    readonly property string mono: ControlFonts.monoFamily
    readonly property bool expanded: row ? row.IsExpanded === true : false
    property bool detailBuilt: expanded
    onExpandedChanged: if (expanded) detailBuilt = true

    function tone(positive, negative) { return positive ? 1 : negative ? 2 : 0 }

    spacing: 0

    // The width of column i as the page fits the columns to the window.
    function col(i) { return root.page ? root.page.orderWidths[i] : [36, 120, 100, 150, 110, 80, 70, 150, 90, 70, 100, 105, 160][i] }

    component Cell: Item {
        width: 0
        implicitHeight: childrenRect.height
        height: implicitHeight
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }
    component MonoText: ExecText {
        hasOwnColor: true
        ownColor: Theme.NorvTextBrush
        font.family: root.mono
        font.pixelSize: 12
        elide: Text.ElideRight
    }

    ExecButton {
        objectName: "SummaryButton"
        width: root.width
        styleClasses: root.expanded ? ["execRow", "expanded"] : ["execRow"]
        command: root.page && root.page.vm ? root.page.vm.ToggleOrderCommand : null
        commandParameter: root.row

        contentItem: Item {
            implicitHeight: cells.height
            Row {
                id: cells
                objectName: "Cells"
                spacing: root.page ? root.page.orderGap : 10
                anchors.verticalCenter: parent.verticalCenter

                Cell {
                    width: root.col(0)
                    ExecText {
                        objectName: "Chevron"
                        width: root.col(0)
                        text: "▶"
                        font.pixelSize: 10
                        hasOwnColor: true
                        ownColor: Theme.NorvMuted2Brush
                        horizontalAlignment: Text.AlignHCenter
                        baseClasses: root.expanded ? ["chevOpen"] : []
                        rotation: root.expanded ? 90 : 0
                    }
                }
                Cell {
                    width: root.col(1)
                    MonoText {
                        objectName: "TicketText"
                        width: root.col(1)
                        font.weight: 600
                        text: root.row ? root.row.TicketLabel : ""
                    }
                }
                Cell {
                    width: root.col(2)
                    Column {
                        spacing: 1
                        MonoText {
                            objectName: "TimeText"
                            width: root.col(2)
                            font.pixelSize: 11
                            text: root.row ? root.row.TimeText : ""
                        }
                        ExecText {
                            objectName: "DateText"
                            width: root.col(2)
                            font.pixelSize: 10
                            hasOwnColor: true
                            ownColor: Theme.NorvMutedBrush
                            text: root.row ? root.row.DateText : ""
                        }
                    }
                }
                Cell {
                    width: root.col(3)
                    clip: true
                    B.ToolTip.text: root.row ? root.row.AccountKvText : ""
                    B.ToolTip.visible: accountHover.hovered
                    B.ToolTip.delay: 500
                    HoverHandler { id: accountHover }
                    Row {
                        spacing: 8
                        Rectangle {
                            objectName: "AccountChip"
                            width: 22
                            height: 22
                            radius: 5
                            color: root.row ? root.row.ColorBrush : "transparent"
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                anchors.centerIn: parent
                                text: root.row ? root.row.Initial : ""
                                textFormat: Text.PlainText
                                color: "#FFFFFFFF"
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 10
                                font.weight: 800
                            }
                        }
                        Column {
                            spacing: 1
                            clip: true
                            width: root.col(3) - 22 - 8
                            anchors.verticalCenter: parent.verticalCenter
                            ExecText {
                                objectName: "AccountTablePrimary"
                                width: parent.width
                                font.pixelSize: 11
                                font.weight: 600
                                hasOwnColor: true
                                ownColor: Theme.NorvTextBrush
                                elide: Text.ElideRight
                                text: root.row ? root.row.AccountTablePrimary : ""
                            }
                            ExecText {
                                objectName: "AccountTableSecondary"
                                width: parent.width
                                font.family: root.mono
                                font.pixelSize: 10
                                hasOwnColor: true
                                ownColor: Theme.NorvMutedBrush
                                elide: Text.ElideRight
                                text: root.row ? root.row.AccountTableSecondary : ""
                            }
                        }
                    }
                }
                Cell {
                    width: root.col(4)
                    MonoText {
                        objectName: "SymbolText"
                        width: root.col(4)
                        font.weight: 600
                        text: root.row ? root.row.Symbol : ""
                    }
                }
                Cell {
                    width: root.col(5)
                    Rectangle {
                        objectName: "SideBadge"
                        // The badge's own two styles: accent for a buy, danger for a sell.
                        readonly property var styleClasses: root.row && root.row.SideIsBuy ? ["buy"]
                                                          : root.row && root.row.SideIsSell ? ["sell"] : []
                        radius: 3
                        width: sideText.implicitWidth + 12
                        height: sideText.implicitHeight + 2
                        color: root.row && root.row.SideIsBuy ? Theme.NorvAccentBrush
                             : root.row && root.row.SideIsSell ? Theme.NorvDangerBrush : "transparent"
                        Text {
                            id: sideText
                            objectName: "SideText"
                            anchors.centerIn: parent
                            text: root.row ? root.row.SideText : ""
                            textFormat: Text.PlainText
                            color: "#FFFFFFFF"
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 10
                            font.weight: 700
                            font.letterSpacing: 0.8
                        }
                    }
                }
                Cell {
                    width: root.col(6)
                    MonoText {
                        objectName: "LotText"
                        width: root.col(6)
                        horizontalAlignment: Text.AlignRight
                        text: root.row ? root.row.LotText : ""
                    }
                }
                Cell {
                    width: root.col(7)
                    MonoText {
                        objectName: "PriceRangeText"
                        width: root.col(7)
                        horizontalAlignment: Text.AlignRight
                        text: root.row ? root.row.PriceRangeText : ""
                    }
                }
                Cell {
                    width: root.col(8)
                    Row {
                        x: root.col(8) - width
                        spacing: 6
                        ExecText {
                            objectName: "SlipText"
                            anchors.verticalCenter: parent.verticalCenter
                            font.family: root.mono
                            font.pixelSize: 12
                            hasOwnColor: true
                            ownColor: Theme.NorvMutedBrush
                            text: root.row ? root.row.SlipText : ""
                            tone: root.row ? root.tone(root.row.SlipIsImprovement, root.row.SlipIsAdverse) : 0
                        }
                        ExecText {
                            objectName: "SlipSignalText"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.row ? root.row.HasSlipSignal : false
                            font.pixelSize: 10
                            font.weight: 700
                            hasOwnColor: true
                            ownColor: Theme.NorvMutedBrush
                            text: root.row ? root.row.SlipSignalText : ""
                            tone: root.row ? root.tone(root.row.SlipIsImprovement, root.row.SlipIsAdverse) : 0
                        }
                    }
                }
                Cell {
                    width: root.col(9)
                    MonoText {
                        objectName: "FillText"
                        width: root.col(9)
                        horizontalAlignment: Text.AlignRight
                        ownColor: Theme.NorvMutedBrush
                        text: root.row ? root.row.FillText : ""
                    }
                }
                Cell {
                    width: root.col(10)
                    ExecText {
                        objectName: "PnlText"
                        width: root.col(10)
                        horizontalAlignment: Text.AlignRight
                        font.family: root.mono
                        font.pixelSize: 12
                        font.weight: 600
                        text: root.row ? root.row.PnlText : ""
                        tone: root.row ? root.tone(root.row.PnlIsPositive, root.row.PnlIsNegative) : 0
                    }
                }
                Cell {
                    width: root.col(11)
                    BadgePill {
                        objectName: "StatusBadge"
                        text: root.row ? root.row.StatusBadgeText : ""
                        kind: root.row ? root.row.StatusKind : 0
                    }
                }
                Cell {
                    width: root.col(12)
                    B.ToolTip.text: root.row ? root.row.SetId : ""
                    B.ToolTip.visible: setHover.hovered
                    B.ToolTip.delay: 500
                    HoverHandler { id: setHover }
                    MonoText {
                        objectName: "SetIdText"
                        width: root.col(12)
                        font.pixelSize: 11
                        ownColor: Theme.NorvMutedBrush
                        text: root.row ? root.row.SetId : ""
                    }
                }
            }
        }
    }

    Loader {
        objectName: "DetailLoader"
        x: root.viewport ? Math.max(0, Math.min(root.viewport.contentX, root.width - width)) : 0
        width: root.viewport && root.viewport.width > 0 ? Math.min(root.width, root.viewport.width) : root.width
        active: root.detailBuilt
        visible: root.expanded
        sourceComponent: detailComponent
    }

    Component {
        id: detailComponent

        Rectangle {
            objectName: "Detail"
            color: Theme.NorvBgDeepBrush
            implicitHeight: detailColumn.implicitHeight + 28 + 1

            ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }

            ColumnLayout {
                id: detailColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 14

                ExecDetailCard {
                    objectName: "LifecycleCard"
                    Layout.fillWidth: true
                    heading: root.s.ExecLogDetailOrderLifecycle
                    LifecycleTimeline {
                        objectName: "Timeline"
                        Layout.fillWidth: true
                        step1Label: root.s.ExecLogStepOpenSubmittedUpper
                        step1Time: root.row ? root.row.SubmittedTime : ""
                        step1Offset: "+0ms"
                        step2Label: root.s.ExecLogStepOpenConfirmedUpper
                        step2Time: root.row ? root.row.OpenConfirmedTime : ""
                        step2Offset: root.row ? root.row.OpenConfirmedOffsetText : ""
                        step3Label: root.s.ExecLogStepCloseSubmittedUpper
                        step3Time: root.row ? root.row.CloseSubmittedTime : ""
                        step3Offset: root.row ? root.row.CloseSubmittedOffsetText : ""
                        step4Label: root.row ? root.row.FinalStepLabelUpper : ""
                        step4Time: root.row ? root.row.FinalStepTime : ""
                        step4Offset: root.row ? root.row.FinalStepOffsetText : ""
                        isStep4Failure: root.row ? root.row.FinalStepIsFailure : false
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14

                    ExecDetailCard {
                        objectName: "OrderCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        heading: root.s.ExecLogDetailOrder
                        ExecKvGrid {
                            Layout.fillWidth: true
                            ExecKvKey { text: root.s.ExecLogKvTicket }
                            ExecKvValue { objectName: "TicketValue"; text: root.row ? root.row.TicketLabel : "" }
                            ExecKvKey { text: root.s.ExecLogKvType }
                            ExecKvValue { objectName: "TypeValue"; text: root.row ? root.row.TypeUpper : "" }
                            ExecKvKey { text: root.s.ExecLogKvSide }
                            ExecKvValue { objectName: "SideValue"; text: root.row ? root.row.SideText : "" }
                            ExecKvKey { text: root.s.ExecLogKvSymbol }
                            ExecKvValue { objectName: "SymbolValue"; text: root.row ? root.row.Symbol : "" }
                            ExecKvKey { text: root.s.ExecLogKvVolume }
                            ExecKvValue { objectName: "VolumeValue"; text: root.row ? root.row.LotLotText : "" }
                            ExecKvKey { text: root.s.ExecLogKvRequestedPrice }
                            ExecKvValue { objectName: "RequestedPriceValue"; text: root.row ? root.row.RequestedPriceText : "" }
                            ExecKvKey { text: root.s.ExecLogKvFillPrice }
                            ExecKvValue { objectName: "FillPriceValue"; text: root.row ? root.row.PxText : "" }
                            ExecKvKey { text: root.s.ExecLogKvClosePrice }
                            ExecKvValue { objectName: "ClosePriceValue"; text: root.row ? root.row.ClosePriceText : "" }
                            ExecKvKey { text: root.s.ExecLogKvSlippage }
                            Item {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: slipRow.implicitHeight
                                Row {
                                    id: slipRow
                                    anchors.right: parent.right
                                    spacing: 6
                                    ExecText {
                                        objectName: "SlipPipValue"
                                        anchors.verticalCenter: parent.verticalCenter
                                        baseClasses: ["execKvV"]
                                        text: root.row ? root.row.SlipPipText : ""
                                        tone: root.row ? root.tone(root.row.SlipIsImprovement, root.row.SlipIsAdverse) : 0
                                    }
                                    ExecText {
                                        objectName: "SlipSignalValue"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: root.row ? root.row.HasSlipSignal : false
                                        font.pixelSize: 10
                                        font.weight: 700
                                        hasOwnColor: true
                                        ownColor: Theme.NorvMutedBrush
                                        text: root.row ? root.row.SlipSignalText : ""
                                        tone: root.row ? root.tone(root.row.SlipIsImprovement, root.row.SlipIsAdverse) : 0
                                    }
                                }
                            }
                            ExecKvKey { text: root.s.ExecLogKvTif }
                            ExecKvValue { objectName: "TifValue"; text: root.row ? root.row.TimeInForce : "" }
                        }
                    }

                    ExecDetailCard {
                        objectName: "AccountRoutingCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        heading: root.s.ExecLogDetailAccountRouting
                        ExecKvGrid {
                            Layout.fillWidth: true
                            ExecKvKey { text: root.s.Server }
                            ExecKvValue { objectName: "ServerValue"; text: root.row ? root.row.AccountPrimaryDisplay : "" }
                            ExecKvKey { text: root.s.ExecLogKvAccount }
                            ExecKvValue { objectName: "AccountValue"; text: root.row ? root.row.AccountKvText : "" }
                            ExecKvKey { text: root.s.ExecLogKvPlatform }
                            ExecKvValue { objectName: "PlatformValue"; text: root.row ? root.row.Platform : "" }
                            ExecKvKey { text: root.s.ExecLogKvBridge }
                            ExecKvValue { objectName: "BridgeValue"; text: root.row ? root.row.Route : "" }
                            ExecKvKey { text: root.s.ExecLogKvStrategy }
                            ExecKvValue { objectName: "StrategyValue"; text: root.row ? root.row.Strategy.Id : "" }
                            ExecKvKey { text: root.s.ExecLogKvSet }
                            ExecKvValue { objectName: "SetValue"; text: root.row ? root.row.SetId : "" }
                            ExecKvKey { text: root.s.ExecLogKvComment }
                            ExecKvValue { objectName: "CommentValue"; font.pixelSize: 10; text: root.row ? root.row.Comment : "" }
                        }
                    }
                }

                ExecDetailCard {
                    objectName: "EconomicsCard"
                    Layout.fillWidth: true
                    heading: root.s.ExecLogDetailEconomics
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ExecEconomicsCell {
                            key: root.s.ExecLogKvRealizedPnl
                            value: root.row ? root.row.PnlText : ""
                            valueTone: root.row ? root.tone(root.row.PnlIsPositive, root.row.PnlIsNegative) : 0
                            valueName: "PnlValue"
                        }
                        ExecEconomicsCell {
                            key: root.s.ExecLogKvCommission
                            value: root.row ? root.row.CommissionText : ""
                            valueName: "CommissionValue"
                        }
                        ExecEconomicsCell {
                            key: root.s.ExecLogKvSwap
                            value: root.row ? root.row.SwapText : ""
                            valueName: "SwapValue"
                        }
                        ExecEconomicsCell {
                            key: root.s.ExecLogKvNet
                            value: root.row ? root.row.NetText : ""
                            valueTone: root.row ? (root.row.NetIsPositive ? 1 : 2) : 0
                            valueName: "NetValue"
                        }
                    }
                }
            }
        }
    }
}
