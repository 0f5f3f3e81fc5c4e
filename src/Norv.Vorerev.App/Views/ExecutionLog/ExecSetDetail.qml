import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The detail of an open History set, under its row in the sets table: the lifecycle, the legs
// on the table's leg columns, the routing and the economics.
Rectangle {
    id: root
    objectName: "Detail"

    property QtObject row: null
    property Item table: null
    readonly property var s: table ? table.settings : FallbackSettings

    function tone(positive, negative) { return positive ? 1 : negative ? 2 : 0 }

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
            heading: root.s.ExecLogDetailLifecycle
            LifecycleTimeline {
                objectName: "Timeline"
                Layout.fillWidth: true
                step1Label: root.s.ExecLogStepOpenSubmittedUpper
                step1Time: root.row ? root.row.SubmittedTimeText : ""
                step1Offset: "+0ms"
                step2Label: root.s.ExecLogStepOpenConfirmedUpper
                step2Time: root.row ? root.row.OpenConfirmedTimeText : ""
                step2Offset: root.row ? root.row.OpenConfirmedOffsetText : ""
                step3Label: root.s.ExecLogStepCloseSubmittedUpper
                step3Time: root.row ? root.row.CloseSubmittedTimeText : ""
                step3Offset: root.row ? root.row.CloseSubmittedOffsetText : ""
                step4Label: root.row ? root.row.FinalStepLabelUpper : ""
                step4Time: root.row ? root.row.FinalStepTimeText : ""
                step4Offset: root.row ? root.row.FinalStepOffsetText : ""
                isStep4Failure: root.row ? root.row.FinalStepIsFailure : false
            }
        }

        ExecDetailCard {
            objectName: "LegsCard"
            Layout.fillWidth: true
            heading: root.row ? root.row.LegsHeaderText : ""
            Rectangle {
                objectName: "LegsFrame"
                Layout.fillWidth: true
                implicitHeight: legs.implicitHeight + 2
                color: "transparent"
                border.color: Theme.NorvBorderBrush
                border.width: 1
                radius: 6
                clip: true
                Column {
                    id: legs
                    // Every leg's status column as wide as the widest status needs.
                    readonly property real statusWidth: {
                        let widest = 0
                        for (let i = 0; i < children.length; ++i)
                            widest = Math.max(widest, children[i].statusNeed ?? 0)
                        return widest
                    }
                    x: 1
                    y: 1
                    width: parent.width - 2
                    Repeater {
                        model: root.row ? root.row.Legs : []
                        delegate: SetLegRowView {
                            required property var modelData
                            width: legs.width
                            table: root.table
                            leg: modelData
                            statusWidth: legs.statusWidth
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            ExecDetailCard {
                objectName: "RoutingCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                heading: root.s.ExecLogDetailRouting
                ExecKvGrid {
                    Layout.fillWidth: true
                    ExecKvKey { text: root.s.ExecLogKvStrategy }
                    ExecKvValue { objectName: "StrategyValue"; text: root.row ? root.row.StrategyIdText : "" }
                    ExecKvKey { text: root.s.ExecLogKvTrigger }
                    // No trigger is recorded for a set, so none is shown.
                    ExecKvValue { objectName: "TriggerValue"; text: "—" }
                    ExecKvKey { text: root.s.ExecLogKvBridge }
                    ExecKvValue { objectName: "BridgeValue"; text: root.row ? root.row.Bridge : "" }
                    ExecKvKey { text: root.s.ExecLogKvTif }
                    ExecKvValue { objectName: "TifValue"; text: "IOC" }
                    ExecKvKey { text: root.s.ExecLogKvOrderTypes }
                    ExecKvValue { objectName: "OrderTypesValue"; text: root.row ? root.row.OrderTypesText : "" }
                }
            }

            ExecDetailCard {
                objectName: "EconomicsCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                heading: root.s.ExecLogDetailEconomics
                ExecKvGrid {
                    Layout.fillWidth: true
                    ExecKvKey { text: root.s.ExecLogKvEntrySpread }
                    ExecKvValue {
                        objectName: "CandidateBasisValue"
                        text: root.row ? root.row.CandidateBasisText : ""
                        tone: root.row ? root.tone(root.row.CandidateBasisIsPositive, root.row.CandidateBasisIsNegative) : 0
                    }
                    ExecKvKey { text: root.s.ExecLogKvPostSlipSpread }
                    ExecKvValue {
                        objectName: "EntryBasisValue"
                        text: root.row ? root.row.EntryBasisText : ""
                        tone: root.row ? root.tone(root.row.EntryBasisIsPositive, root.row.EntryBasisIsNegative) : 0
                    }
                    ExecKvKey { text: root.s.ExecLogKvCloseSpread }
                    ExecKvValue {
                        objectName: "ExitBasisValue"
                        text: root.row ? root.row.ExitBasisText : ""
                        tone: root.row ? root.tone(root.row.ExitBasisIsPositive, root.row.ExitBasisIsNegative) : 0
                    }
                    ExecKvKey { text: root.s.ExecLogKvRealizedPnl }
                    ExecKvValue {
                        objectName: "PnlValue"
                        text: root.row ? root.row.PnlText : ""
                        tone: root.row ? root.tone(root.row.PnlIsPositive, root.row.PnlIsNegative) : 0
                    }
                    ExecKvKey { text: root.s.ExecLogKvCommission }
                    ExecKvValue { objectName: "CommissionValue"; text: root.row ? root.row.CommissionText : "" }
                    ExecKvKey { text: root.s.ExecLogKvSwap }
                    ExecKvValue { objectName: "SwapValue"; text: root.row ? root.row.SwapText : "" }
                    ExecKvKey { text: root.s.ExecLogKvNet }
                    ExecKvValue {
                        objectName: "NetValue"
                        text: root.row ? root.row.NetText : ""
                        // A net not read is a dash in the plain colour, neither gain nor loss.
                        tone: root.row ? root.tone(root.row.NetIsPositive, root.row.NetIsNegative) : 0
                    }
                }
            }
        }
    }
}
