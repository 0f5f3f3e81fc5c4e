import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// One execution set of the History page: a summary line on the sets header's thirteen
// columns, and under it the set's detail (timeline, legs, routing, economics) while the row is
// open. The detail is built when the row first opens and kept from then on. Captions come
// from the page's settings ("Root" → view model → Settings); the row toggles itself through
// the page's view model.
Column {
    id: root
    objectName: "SetRow"

    property Item page: null
    property QtObject row: null
    // The table's scroll area: the detail stays within what it shows, wherever it is scrolled.
    property Item viewport: null

    readonly property var s: page ? page.settings : FallbackSettings
    readonly property string mono: ControlFonts.monoFamily
    readonly property bool expanded: row ? row.IsExpanded === true : false
    property bool detailBuilt: expanded
    onExpandedChanged: if (expanded) detailBuilt = true

    function tone(positive, negative) { return positive ? 1 : negative ? 2 : 0 }

    spacing: 0

    // The width of column i as the page fits the columns to the window.
    function col(i) { return root.page ? root.page.setWidths[i] : [36, 180, 180, 90, 110, 112, 60, 88, 96, 88, 90, 100, 100][i] }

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
        id: summary
        objectName: "SummaryButton"
        width: root.width
        styleClasses: root.expanded ? ["execRow", "expanded"] : ["execRow"]
        command: root.page && root.page.vm ? root.page.vm.ToggleSetCommand : null
        commandParameter: root.row

        contentItem: Item {
            implicitHeight: cells.height
            Row {
                id: cells
                objectName: "Cells"
                spacing: root.page ? root.page.setGap : 10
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
                        objectName: "IdText"
                        width: root.col(1)
                        text: root.row ? root.row.Id : ""
                        font.weight: 600
                    }
                }
                Cell {
                    width: root.col(2)
                    clip: true
                    // The strategy's id under its kind, whole.
                    Column {
                        spacing: 2
                        width: root.col(2)
                        Rectangle {
                            objectName: "StrategyChip"
                            color: Theme.NorvControlBgBrush
                            border.color: Theme.NorvBorderBrush
                            border.width: 1
                            radius: 3
                            width: chipRow.implicitWidth + 14
                            height: chipRow.implicitHeight + 4
                            Row {
                                id: chipRow
                                x: 7
                                y: 2
                                spacing: 5
                                Rectangle {
                                    width: 5
                                    height: 5
                                    radius: 2.5
                                    color: Theme.NorvAccentBrush
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                ExecText {
                                    objectName: "StrategyKindText"
                                    text: root.row ? root.row.StrategyKindDisplay : ""
                                    font.pixelSize: 10
                                    font.weight: 600
                                    hasOwnColor: true
                                    ownColor: Theme.NorvTextBrush
                                }
                            }
                        }
                        ExecText {
                            objectName: "StrategyIdText"
                            width: root.col(2)
                            text: root.row ? root.row.StrategyIdText : ""
                            font.family: root.mono
                            font.pixelSize: 11
                            hasOwnColor: true
                            ownColor: Theme.NorvMutedBrush
                            elide: Text.ElideRight
                        }
                    }
                }
                Cell {
                    width: root.col(3)
                    Column {
                        spacing: 1
                        width: root.col(3)
                        MonoText {
                            objectName: "TimeText"
                            width: root.col(3)
                            text: root.row ? root.row.TimeText : ""
                            font.pixelSize: 11
                        }
                        ExecText {
                            objectName: "DateText"
                            width: root.col(3)
                            text: root.row ? root.row.DateText : ""
                            font.pixelSize: 10
                            hasOwnColor: true
                            ownColor: Theme.NorvMutedBrush
                        }
                    }
                }
                Cell {
                    width: root.col(4)
                    MonoText {
                        objectName: "SymbolsText"
                        width: root.col(4)
                        text: root.row ? root.row.SymbolsText : ""
                        font.pixelSize: 11
                    }
                }
                Cell {
                    width: root.col(5)
                    clip: true
                    Row {
                        spacing: 8
                        Row {
                            objectName: "AccountChips"
                            spacing: -4
                            anchors.verticalCenter: parent.verticalCenter
                            Repeater {
                                model: root.row ? root.row.Accounts : []
                                delegate: Rectangle {
                                    id: chip
                                    required property var modelData
                                    objectName: "AccountChip"
                                    width: 18
                                    height: 18
                                    radius: 4
                                    color: modelData.ColorBrush
                                    border.width: 2
                                    border.color: Theme.NorvPanelBgBrush
                                    B.ToolTip.text: modelData.AccountPrimaryDisplay
                                    B.ToolTip.visible: chipHover.hovered
                                    B.ToolTip.delay: 500
                                    HoverHandler { id: chipHover }
                                    Text {
                                        anchors.centerIn: parent
                                        text: chip.modelData.Initial
                                        textFormat: Text.PlainText
                                        color: "#FFFFFFFF"
                                        font.family: ControlFonts.uiFamily
                                        font.pixelSize: 9
                                        font.weight: 800
                                    }
                                }
                            }
                        }
                        ExecText {
                            objectName: "AccountCountLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.row ? root.row.AccountCountLabel : ""
                            font.family: root.mono
                            font.pixelSize: 10
                            hasOwnColor: true
                            ownColor: Theme.NorvMutedBrush
                        }
                    }
                }
                Cell {
                    width: root.col(6)
                    MonoText {
                        objectName: "OrderCountText"
                        width: root.col(6)
                        horizontalAlignment: Text.AlignRight
                        text: root.row ? root.row.OrderCountText : ""
                    }
                }
                Cell {
                    width: root.col(7)
                    ExecText {
                        objectName: "CandidateBasisText"
                        width: root.col(7)
                        horizontalAlignment: Text.AlignRight
                        font.family: root.mono
                        font.pixelSize: 12
                        text: root.row ? root.row.CandidateBasisText : ""
                        tone: root.row ? root.tone(root.row.CandidateBasisIsPositive, root.row.CandidateBasisIsNegative) : 0
                    }
                }
                Cell {
                    width: root.col(8)
                    ExecText {
                        objectName: "EntryBasisText"
                        width: root.col(8)
                        horizontalAlignment: Text.AlignRight
                        font.family: root.mono
                        font.pixelSize: 12
                        text: root.row ? root.row.EntryBasisText : ""
                        tone: root.row ? root.tone(root.row.EntryBasisIsPositive, root.row.EntryBasisIsNegative) : 0
                    }
                }
                Cell {
                    width: root.col(9)
                    ExecText {
                        objectName: "ExitBasisText"
                        width: root.col(9)
                        horizontalAlignment: Text.AlignRight
                        font.family: root.mono
                        font.pixelSize: 12
                        text: root.row ? root.row.ExitBasisText : ""
                        tone: root.row ? root.tone(root.row.ExitBasisIsPositive, root.row.ExitBasisIsNegative) : 0
                    }
                }
                Cell {
                    width: root.col(10)
                    MonoText {
                        objectName: "LatencyText"
                        width: root.col(10)
                        horizontalAlignment: Text.AlignRight
                        ownColor: Theme.NorvMutedBrush
                        text: root.row ? root.row.LatencyText : ""
                    }
                }
                Cell {
                    width: root.col(11)
                    ExecText {
                        objectName: "PnlText"
                        width: root.col(11)
                        horizontalAlignment: Text.AlignRight
                        font.family: root.mono
                        font.pixelSize: 12
                        font.weight: 600
                        text: root.row ? root.row.PnlText : ""
                        tone: root.row ? root.tone(root.row.PnlIsPositive, root.row.PnlIsNegative) : 0
                    }
                }
                Cell {
                    width: root.col(12)
                    BadgePill {
                        objectName: "StatusBadge"
                        text: root.row ? root.row.StatusText : ""
                        kind: root.row ? root.row.StatusKind : 0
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
                            x: 1
                            y: 1
                            width: parent.width - 2
                            Repeater {
                                model: root.row ? root.row.Legs : []
                                delegate: ExecLegRowView {
                                    required property var modelData
                                    width: legs.width
                                    leg: modelData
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
    }
}
