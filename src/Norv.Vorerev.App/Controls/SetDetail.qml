import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The execution set selected in the Home screen's table: its id in the header, a summary
// (strategy kind, status, creation time, realised P/L, slippage, orders, latency) and one row
// per order leg, with its Close where the screen hands one in; a hint while none is selected.
// It changes nothing of its own; the copy button in the header has no action.
NorvBorder {
    id: root

    property var viewModel: null
    // A leg's own Close, given its row; without it no leg offers one.
    property var legCloseCommand: null

    // A view model of another kind counts as unset.
    readonly property var vm: viewModel && viewModel.HasSelectedSet !== undefined && viewModel.SelectedSet !== undefined
                              ? viewModel : null

    LabelSource {
        id: labels
        viewModel: root.vm
    }
    readonly property var settings: labels.settings
    // The title and the hint read the view model's own settings only.
    readonly property var vmSettings: vm && vm.Settings ? vm.Settings : null
    readonly property string realizedPnlLabel: settings.ExecLogColRealizedPnl
    readonly property string slippageLabel: settings.ExecLogKvSlippage
    readonly property string ordersLabel: settings.ExecLogColOrders
    readonly property string latencyLabel: settings.ExecLogColLatency
    readonly property string latencyUnitLabel: settings.TerminalLatencyMs
    // A leg works its texts out when they are read; reading them again on a switch shows the new language.
    readonly property string languageCode: settings.LanguageCode
    function reRead(tick, value) { return value }

    readonly property bool hasSelectedSet: vm ? vm.HasSelectedSet === true : false
    readonly property var selectedSet: vm && vm.SelectedSet ? vm.SelectedSet : null

    function slipColour(improvement, adverse, otherwise) {
        return improvement ? Theme.NorvAccentBrush : adverse ? Theme.NorvDangerBrush : otherwise
    }

    styleClasses: ["surface"]
    implicitWidth: 560
    implicitHeight: 420

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PanelHeader {
            objectName: "DetailHeader"
            Layout.fillWidth: true
            title: root.vmSettings ? root.vmSettings.TerminalSetDetailTitle : ""
            trailing: Row {
                objectName: "HeaderSet"
                visible: root.selectedSet !== null
                spacing: 6
                Text {
                    objectName: "HeaderSetId"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.selectedSet ? root.selectedSet.Id : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
                // No action of its own, as designed.
                NorvButton {
                    objectName: "CopyButton"
                    anchors.verticalCenter: parent.verticalCenter
                    styleClasses: ["headerIcon"]
                    focusPolicy: Qt.NoFocus
                    width: 22
                    height: 22
                    implicitWidth: 22
                    implicitHeight: 22
                    padding: 0
                    leftPadding: 0
                    rightPadding: 0
                    topPadding: 0
                    bottomPadding: 0
                    contentItem: Item {
                        Glyph {
                            anchors.centerIn: parent
                            name: "ContentCopy"
                            size: 11
                            color: Theme.NorvMutedBrush
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0

            Column {
                objectName: "EmptyHint"
                visible: !root.hasSelectedSet
                anchors.centerIn: parent
                width: Math.max(0, parent.width - 64)
                spacing: 8
                Text {
                    objectName: "EmptyHintText"
                    width: parent.width
                    text: root.vmSettings ? root.vmSettings.TerminalSetDetailEmpty : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvMutedBrush
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }

            // Built only while a set is selected.
            Loader {
                id: detailLoader
                objectName: "Detail"
                anchors.fill: parent
                active: root.hasSelectedSet
                visible: active
                sourceComponent: detailComponent
            }
        }
    }

    Component {
        id: detailComponent

        ColumnLayout {
            id: detail
            readonly property var current: root.selectedSet
            spacing: 0

            // Kind, status and time over the four summary cells.
            Item {
                objectName: "Summary"
                Layout.fillWidth: true
                implicitHeight: summary.implicitHeight + 25

                Column {
                    id: summary
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 10

                    // The kind on the left, the status and the time on the right; the two go
                    // under the kind where the panel is too narrow for all three.
                    Item {
                        id: headLine
                        objectName: "HeadLine"
                        readonly property bool oneLine: kindChip.width + 8 + stateGroup.width <= width
                        width: parent.width
                        height: oneLine ? Math.max(kindChip.height, stateGroup.height)
                                        : kindChip.height + 6 + stateGroup.height

                        Rectangle {
                            id: kindChip
                            objectName: "KindChip"
                            y: headLine.oneLine ? (headLine.height - height) / 2 : 0
                            width: kindRow.implicitWidth + 16
                            height: kindRow.implicitHeight + 6
                            radius: 3
                            color: Theme.NorvControlBgBrush
                            border.width: 1
                            border.color: Theme.NorvBorderBrush
                            Row {
                                id: kindRow
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 5
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 5
                                    height: 5
                                    radius: 2.5
                                    color: Theme.NorvAccentBrush
                                }
                                Text {
                                    objectName: "KindText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: detail.current ? detail.current.StrategyKindDisplay : ""
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: Theme.NorvTextBrush
                                }
                            }
                        }
                        Row {
                            id: stateGroup
                            x: headLine.oneLine ? headLine.width - width : 0
                            y: headLine.oneLine ? (headLine.height - height) / 2 : kindChip.height + 6
                            spacing: 8
                            BadgePill {
                                objectName: "StatusBadge"
                                anchors.verticalCenter: parent.verticalCenter
                                text: detail.current ? detail.current.StatusText : ""
                                kind: detail.current ? detail.current.StatusKind : 0
                            }
                            Text {
                                objectName: "CreatedText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: detail.current ? detail.current.Created : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 11
                                color: Theme.NorvMutedBrush
                            }
                        }
                    }

                    // Two equal columns, two rows.
                    Grid {
                        id: cells
                        readonly property real cellWidth: (width - columnSpacing) / 2
                        width: parent.width
                        columns: 2
                        columnSpacing: 8
                        rowSpacing: 8

                        SummaryCell {
                            objectName: "PnlSummary"
                            // A figure not read is neutral: neither up nor down.
                            readonly property int tone: !detail.current ? 0
                                : detail.current.PnlTone !== undefined ? detail.current.PnlTone
                                : detail.current.PnlIsUp === true ? 1 : 2
                            readonly property bool up: tone === 1
                            width: cells.cellWidth
                            caption: root.realizedPnlLabel
                            value: detail.current ? detail.current.PnlText : ""
                            valueClasses: tone === 1 ? ["sumValue", "pos"] : tone === 2 ? ["sumValue", "neg"] : ["sumValue"]
                            valueColor: tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush
                                                                                : Theme.NorvMutedBrush
                        }
                        SummaryCell {
                            objectName: "SlippageSummary"
                            readonly property bool improvement: detail.current ? detail.current.NetSlippageIsImprovement === true : false
                            readonly property bool adverse: detail.current ? detail.current.NetSlippageIsAdverse === true : false
                            width: cells.cellWidth
                            caption: root.slippageLabel
                            value: detail.current ? detail.current.SlippageSummaryText : ""
                            valueClasses: improvement ? ["sumValue", "pos"] : adverse ? ["sumValue", "neg"] : ["sumValue"]
                            valueColor: root.slipColour(improvement, adverse, Theme.NorvTextBrush)
                        }
                        SummaryCell {
                            objectName: "OrdersSummary"
                            width: cells.cellWidth
                            caption: root.ordersLabel
                            value: detail.current ? detail.current.OrderCountText : ""
                        }
                        SummaryCell {
                            objectName: "LatencySummary"
                            width: cells.cellWidth
                            caption: root.latencyLabel
                            // Null while no leg's open is confirmed: a dash and no unit.
                            readonly property bool read: !!detail.current && detail.current.LatencyMs !== null
                                                         && detail.current.LatencyMs !== undefined
                            value: read ? String(detail.current.LatencyMs) : (detail.current ? "—" : "")
                            unit: read ? root.latencyUnitLabel : ""
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.NorvBorderBrush
                }
            }

            Flickable {
                id: legsScroller
                objectName: "LegScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 0
                clip: true
                contentWidth: width
                contentHeight: legs.height
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                B.ScrollBar.vertical: B.ScrollBar { policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded }

                Column {
                    id: legs
                    objectName: "DetailLegs"
                    width: legsScroller.width
                    Repeater {
                        model: detail.current ? detail.current.Orders : []
                        delegate: DetailLeg {}
                    }
                }
            }
        }
    }

    component SummaryCell: Rectangle {
        id: cell
        property string caption: ""
        property string value: ""
        property string unit: ""
        property var valueClasses: ["sumValue"]
        property color valueColor: Theme.NorvTextBrush

        implicitHeight: cellColumn.implicitHeight + 16
        height: implicitHeight
        radius: 6
        color: Theme.NorvControlBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        Column {
            id: cellColumn
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 0
            Text {
                objectName: "SummaryLabel"
                width: parent.width
                text: cell.caption
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 9
                font.weight: Font.Bold
                font.letterSpacing: 1
                color: Theme.NorvMutedBrush
                elide: Text.ElideRight
            }
            Row {
                topPadding: 2
                spacing: 4
                Text {
                    id: valueText
                    objectName: "SummaryValue"
                    property var styleClasses: cell.valueClasses
                    width: Math.min(implicitWidth, cellColumn.width - (unitText.visible ? unitText.width + 4 : 0))
                    text: cell.value
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: cell.valueColor
                    elide: Text.ElideRight
                }
                Text {
                    id: unitText
                    objectName: "SummaryUnit"
                    visible: cell.unit !== ""
                    anchors.bottom: valueText.bottom
                    anchors.bottomMargin: 1
                    text: cell.unit
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
            }
        }
    }

    // The dot between two facts of a leg's line.
    component Separator: Text {
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: "·"
        font.pixelSize: 11
        color: Theme.NorvMuted2Brush
    }

    // One order leg: account line, side and ticket, price with slippage and fill time, P/L.
    component DetailLeg: Item {
        id: legItem
        required property var modelData
        readonly property var leg: modelData

        objectName: "DetailLeg"
        width: parent ? parent.width : 0
        implicitHeight: grid.implicitHeight + 21

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }

        GridLayout {
            id: grid
            x: 14
            y: 10
            width: parent.width - 28
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            // The account's title, a separator and its second line on one line where they fit;
            // otherwise the second line goes under the title, broken over lines as needed. Only
            // a title longer than the whole line ends in an ellipsis.
            Item {
                id: accountLine
                objectName: "AccountLine"
                Layout.row: 0
                Layout.column: 0
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                implicitHeight: Math.max(18, runs.height)

                LegRoleTag {
                    id: tag
                    y: (18 - height) / 2
                    size: 18
                    leg: legItem.leg
                }
                Rectangle {
                    id: glyph
                    objectName: "AccountGlyph"
                    x: tag.width + 8
                    width: 18
                    height: 18
                    radius: 4
                    color: !legItem.leg ? "transparent" : legItem.leg.ColorBrush
                    Text {
                        anchors.centerIn: parent
                        text: !legItem.leg ? "" : legItem.leg.Initial
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 9
                        font.weight: Font.Bold
                        color: "#ffffffff"
                    }
                }
                Item {
                    id: runs
                    readonly property bool oneLine: titleRun.implicitWidth + separatorRun.implicitWidth
                                                    + subtitleRun.implicitWidth <= width
                    x: glyph.x + glyph.width + 8
                    width: Math.max(0, parent.width - x)
                    height: oneLine || !subtitleRun.visible ? Math.max(18, titleRun.height)
                                                            : Math.max(18, titleRun.height) + subtitleRun.height
                    Text {
                        id: titleRun
                        objectName: "AccountTitleRun"
                        y: (18 - height) / 2
                        width: Math.min(implicitWidth, runs.width)
                        text: !legItem.leg ? "" : legItem.leg.AccountPrimaryDisplay
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                        elide: Text.ElideRight
                    }
                    Text {
                        id: separatorRun
                        x: titleRun.width
                        y: titleRun.y
                        visible: runs.oneLine
                        text: "   ·   "
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 11
                        color: Theme.NorvMuted2Brush
                    }
                    Text {
                        id: subtitleRun
                        objectName: "AccountSubtitleRun"
                        x: runs.oneLine ? separatorRun.x + separatorRun.width : 0
                        y: runs.oneLine ? titleRun.y + titleRun.baselineOffset - baselineOffset
                                        : Math.max(18, titleRun.height)
                        visible: text !== ""
                        width: Math.min(implicitWidth, runs.width)
                        text: !legItem.leg ? "" : legItem.leg.AccountSubtitle
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 10
                        color: Theme.NorvMutedBrush
                        wrapMode: Text.Wrap
                    }
                }
            }

            // The P/L, and under it the leg's own Close where the screen offers one.
            Column {
                objectName: "LegEnd"
                Layout.row: 0
                Layout.column: 1
                Layout.rowSpan: 3
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                spacing: 6

                Text {
                    objectName: "LegPnl"
                    readonly property int tone: !legItem.leg ? 0 : legItem.leg.PnlTone !== undefined ? legItem.leg.PnlTone
                                                : legItem.leg.PnlIsUp === true ? 1 : 2
                    readonly property bool up: tone === 1
                    property var styleClasses: tone === 1 ? ["pos"] : tone === 2 ? ["neg"] : []
                    anchors.right: parent.right
                    text: !legItem.leg ? "" : legItem.leg.PnlText
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
                    horizontalAlignment: Text.AlignRight
                }
                LegCloseButton {
                    anchors.right: parent.right
                    leg: legItem.leg
                    closeCommand: root.legCloseCommand
                    labelSettings: root.settings
                }
            }

            // Side, symbol, ticket and lot, then price, slippage and fill time: each line
            // breaks where the panel is narrow, a separator staying with what follows it.
            Flow {
                objectName: "OrderLine"
                Layout.row: 1
                Layout.column: 0
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                spacing: 8
                PosBadge {
                    objectName: "SideBadge"
                    width: Math.max(44, implicitWidth)
                    height: 20
                    text: !legItem.leg ? "" : root.reRead(root.languageCode, legItem.leg.SideText)
                    side: !legItem.leg ? 0 : legItem.leg.PosSide
                }
                Text {
                    objectName: "LegSymbol"
                    height: 20
                    verticalAlignment: Text.AlignVCenter
                    text: !legItem.leg ? "" : legItem.leg.Symbol
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                }
                Row {
                    spacing: 8
                    Separator {}
                    Text {
                        objectName: "LegTicket"
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        text: !legItem.leg ? "" : legItem.leg.TicketText
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        color: Theme.NorvMutedBrush
                    }
                }
                Row {
                    spacing: 8
                    Separator {}
                    Text {
                        objectName: "LegLot"
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        text: !legItem.leg ? "" : legItem.leg.LotUnitText
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        color: Theme.NorvTextBrush
                    }
                }
            }

            Flow {
                objectName: "FillLine"
                Layout.row: 2
                Layout.column: 0
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                spacing: 10
                Text {
                    objectName: "LegPrice"
                    height: 16
                    verticalAlignment: Text.AlignVCenter
                    text: !legItem.leg ? "" : "@ " + legItem.leg.PriceText
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
                Text {
                    objectName: "LegSlippage"
                    readonly property bool improvement: !legItem.leg ? false : legItem.leg.SlippageIsImprovement === true
                    readonly property bool adverse: !legItem.leg ? false : legItem.leg.SlippageIsAdverse === true
                    property var styleClasses: improvement ? ["pos"] : adverse ? ["neg"] : []
                    height: 16
                    verticalAlignment: Text.AlignVCenter
                    text: !legItem.leg ? "" : root.reRead(root.languageCode, legItem.leg.SlippageText)
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 10
                    color: root.slipColour(improvement, adverse, Theme.NorvMutedBrush)
                }
                Text {
                    objectName: "LegFillMs"
                    height: 16
                    verticalAlignment: Text.AlignVCenter
                    text: !legItem.leg ? "" : legItem.leg.FillMsText
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 10
                    color: Theme.NorvMutedBrush
                }
            }
        }
    }
}
