import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The History tab: five key figures, the sets and orders tabs with their counts, a toolbar
// (search, filters, time range, refresh) and the chosen tab's table under its header. The page
// has no logic of its own; everything it shows or runs is the History view model's. A data
// context that is not that view model counts as none. The sets are the same table as Home's,
// here with History's columns, its detail under an open set and its empty text. A header
// scrolls sideways with its rows, so cells and captions stay in line.
Item {
    id: root
    objectName: "Root"

    property QtObject viewModel: null
    readonly property ExecutionLogViewModel vm: viewModel as ExecutionLogViewModel
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    readonly property string mono: ControlFonts.monoFamily

    // The columns' widths as designed and the least each may narrow to; where the window is
    // narrower than the design the gaps close to 6 and every column narrows by the same share
    // of its slack, so P/L and status stay in view without scrolling sideways.
    readonly property var setBaseWidths: [36, 180, 180, 90, 110, 112, 60, 88, 96, 88, 90, 100, 100]
    readonly property var setMinWidths: [24, 100, 92, 86, 44, 92, 30, 50, 50, 50, 48, 84, 88]
    // Where a caption's longest word and its sort mark need more than the column's least: the
    // columns narrow to these first, and below them only where the window leaves no room, so
    // at the default window every caption is whole (broken between words if need be).
    readonly property var setCaptionWidths: [0, 0, 0, 0, 0, 0, 60, 76, 0, 0, 0, 0, 0]
    readonly property var orderBaseWidths: [36, 120, 100, 150, 110, 80, 70, 150, 90, 70, 100, 105, 160]
    readonly property var orderMinWidths: [24, 64, 84, 96, 56, 48, 36, 80, 80, 44, 80, 86, 72]
    readonly property real setGap: gapFor(setBaseWidths, setsTable.width)
    readonly property real orderGap: gapFor(orderBaseWidths, ordersTable.width)
    readonly property var setWidths: fitWidths(setBaseWidths, setMinWidths, setsTable.width, setGap, setCaptionWidths)
    readonly property var orderWidths: fitWidths(orderBaseWidths, orderMinWidths, ordersTable.width, orderGap, null)
    function sum(widths) {
        let total = 0
        for (let i = 0; i < widths.length; ++i)
            total += widths[i]
        return total
    }
    function tableWidth(widths, gap) {
        return 14 + 14 + gap * (widths.length - 1) + sum(widths)
    }
    function gapFor(base, available) {
        return available <= 0 || tableWidth(base, 10) <= available ? 10 : 6
    }
    function fitWidths(base, mins, available, gap, captionWidths) {
        const room = available - tableWidth(base, gap) + sum(base)
        if (available <= 0 || room >= sum(base))
            return base
        const floors = captionWidths ? mins.map((least, i) => Math.min(base[i], Math.max(least, captionWidths[i])))
                                     : mins
        return room >= sum(floors) ? narrow(base, floors, room) : narrow(floors, mins, room)
    }
    // Every column from `from` towards `to` by the same share of its slack, to fit `room`.
    function narrow(from, to, room) {
        const slack = sum(from) - sum(to)
        if (slack <= 0)
            return from
        const share = Math.min(1, (sum(from) - room) / slack)
        return from.map((width, i) => Math.floor(width - (width - to[i]) * share))
    }
    function run(command, parameter) {
        if (command && command.CanExecute(parameter))
            command.Execute(parameter)
    }

    readonly property bool isSetsTab: vm ? vm.IsSetsTab : true
    readonly property bool isOrdersTab: vm ? vm.IsOrdersTab : false
    readonly property int setCount: vm ? vm.Sets.Count : 0
    readonly property int orderCount: vm ? vm.Orders.Count : 0
    // A read that failed takes the tables' place, with Retry.
    readonly property bool readFailed: vm ? vm.LedgerReadFailed : false

    NorvBorder {
        objectName: "Card"
        anchors.fill: parent
        styleClasses: ["surfaceCard"]
        clip: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Key figures.
            Item {
                objectName: "KpiStrip"
                Layout.fillWidth: true
                implicitHeight: kpis.implicitHeight + 1
                ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }
                RowLayout {
                    id: kpis
                    width: parent.width
                    spacing: 0
                    Repeater {
                        model: 5
                        delegate: Item {
                            id: kpiCell
                            required property int index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: tile.implicitHeight + 24
                            ExecRule {
                                visible: kpiCell.index < 4
                                anchors.top: parent.top
                                anchors.bottom: parent.bottom
                                anchors.right: parent.right
                            }
                            KpiTile {
                                id: tile
                                objectName: "KpiTile" + kpiCell.index
                                x: 16
                                y: 12
                                width: parent.width - 32 - (kpiCell.index < 4 ? 1 : 0)
                                // The captions name the range the figures were loaded for.
                                label: !root.vm ? "" : [root.vm.KpiSetsLabel, root.vm.KpiPnlLabel, root.vm.KpiWinRateLabel,
                                                        root.vm.KpiLatencyLabel, root.vm.KpiFailedLabel][kpiCell.index]
                                value: !root.vm ? "" : [root.vm.KpiSetsValue, root.vm.KpiPnlValue, root.vm.KpiWinRateValue,
                                                        root.vm.KpiLatencyValue, root.vm.KpiFailedValue][kpiCell.index]
                                // The first figure counts sets, which its caption names.
                                unit: ["", "", "%", "MS", ""][kpiCell.index]
                                delta: !root.vm || kpiCell.index === 4 ? ""
                                       : [root.vm.KpiSetsDelta, root.vm.KpiPnlDelta, root.vm.KpiWinRateDelta,
                                          root.vm.KpiLatencyDelta][kpiCell.index]
                                tone: !root.vm ? 0 : kpiCell.index === 1 ? root.vm.KpiPnlTone
                                                 : kpiCell.index === 4 ? root.vm.KpiFailedTone : 0
                            }
                        }
                    }
                }
            }

            // Tabs.
            Rectangle {
                objectName: "TabBar"
                Layout.fillWidth: true
                color: Theme.NorvControlBgBrush
                // The tabs reach one pixel over the bar's bottom rule.
                implicitHeight: tabs.implicitHeight - 1
                z: 1
                ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }
                Row {
                    id: tabs
                    x: 14
                    spacing: 0
                    ExecTabButton {
                        objectName: "SetsTab"
                        active: root.isSetsTab
                        caption: root.settings.ExecLogTabSets
                        count: root.vm ? root.vm.SetCountText : "0"
                        command: root.vm ? root.vm.SelectSetsTabCommand : null
                    }
                    ExecTabButton {
                        objectName: "OrdersTab"
                        active: root.isOrdersTab
                        caption: root.settings.ExecLogTabOrders
                        count: root.vm ? root.vm.OrderCountText : "0"
                        command: root.vm ? root.vm.SelectOrdersTabCommand : null
                    }
                }
            }

            // Toolbar.
            Item {
                objectName: "Toolbar"
                Layout.fillWidth: true
                implicitHeight: tools.implicitHeight + 20 + 1
                ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }
                RowLayout {
                    id: tools
                    x: 14
                    y: 10
                    width: parent.width - 28
                    spacing: 8

                    Rectangle {
                        objectName: "SearchField"
                        // The search and the filters give up width, down to a minimum, before
                        // the range switch and refresh leave the page.
                        Layout.fillWidth: true
                        Layout.minimumWidth: 150
                        Layout.maximumWidth: 280
                        Layout.preferredWidth: 280
                        Layout.preferredHeight: 30
                        Layout.alignment: Qt.AlignVCenter
                        color: Theme.NorvControlBgBrush
                        border.color: Theme.NorvBorderBrush
                        border.width: 1
                        radius: 6
                        RowLayout {
                            x: 10
                            width: parent.width - 20
                            height: parent.height
                            spacing: 8
                            NorvIcon {
                                icon: "Magnify"
                                size: 13
                                foreground: Theme.NorvMutedBrush
                                Layout.alignment: Qt.AlignVCenter
                            }
                            NorvTextBox {
                                id: search
                                objectName: "SearchBox"
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                styleClasses: ["execSearch"]
                                style.scope: ExecutionLogStyles
                                frameStyle.scope: ExecutionLogStyles
                                placeholderStyle.scope: ExecutionLogStyles
                                backgroundColor: "transparent"
                                borderThickness: ({ left: 0, top: 0, right: 0, bottom: 0 })
                                fontSize: 12
                                padding: 0
                                leftPadding: 0
                                rightPadding: 0
                                topPadding: 0
                                bottomPadding: 0
                                implicitHeight: 28
                                verticalAlignment: TextInput.AlignVCenter
                                placeholderText: root.settings.ExecLogSearchPlaceholder
                                onTextEdited: if (root.vm) root.vm.Query = text
                                Binding on text { value: root.vm ? root.vm.Query : "" }
                            }
                        }
                    }

                    ExecFilterSelect {
                        objectName: "AccountSelect"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 110
                        Layout.maximumWidth: 170
                        Layout.preferredWidth: 170
                        options: root.vm ? root.vm.AccountFilters : []
                        selected: root.vm ? root.vm.AccountFilter : ""
                        onChosen: value => { if (root.vm) root.vm.AccountFilter = value }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 110
                        Layout.maximumWidth: 150
                        Layout.preferredWidth: 150
                        Layout.preferredHeight: 30
                        Layout.alignment: Qt.AlignVCenter
                        ExecFilterSelect {
                            objectName: "SetStatusSelect"
                            anchors.fill: parent
                            visible: root.isSetsTab
                            options: root.vm ? root.vm.SetStatusFilters : []
                            selected: root.vm ? root.vm.SetStatusFilter : ""
                            onChosen: value => { if (root.vm) root.vm.SetStatusFilter = value }
                        }
                        ExecFilterSelect {
                            objectName: "OrderStatusSelect"
                            anchors.fill: parent
                            visible: root.isOrdersTab
                            options: root.vm ? root.vm.OrderStatusFilters : []
                            selected: root.vm ? root.vm.OrderStatusFilter : ""
                            onChosen: value => { if (root.vm) root.vm.OrderStatusFilter = value }
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 110
                        Layout.maximumWidth: 180
                        Layout.preferredWidth: 180
                        Layout.preferredHeight: 30
                        Layout.alignment: Qt.AlignVCenter
                        ExecFilterSelect {
                            objectName: "StrategySelect"
                            anchors.fill: parent
                            visible: root.isSetsTab
                            options: root.vm ? root.vm.StrategyFilters : []
                            selected: root.vm ? root.vm.StrategyFilter : ""
                            onChosen: value => { if (root.vm) root.vm.StrategyFilter = value }
                        }
                        ExecFilterSelect {
                            objectName: "SideSelect"
                            anchors.fill: parent
                            visible: root.isOrdersTab
                            options: root.vm ? root.vm.SideFilters : []
                            selected: root.vm ? root.vm.SideFilter : ""
                            onChosen: value => { if (root.vm) root.vm.SideFilter = value }
                        }
                    }

                    Item { Layout.fillWidth: true }

                    Rectangle {
                        objectName: "RangeSwitch"
                        Layout.preferredHeight: 30
                        Layout.preferredWidth: ranges.implicitWidth + 4
                        Layout.alignment: Qt.AlignVCenter
                        color: Theme.NorvControlBgBrush
                        border.color: Theme.NorvBorderBrush
                        border.width: 1
                        radius: 6
                        Row {
                            id: ranges
                            x: 2
                            y: 2
                            height: parent.height - 4
                            Repeater {
                                model: [
                                    { name: "Range1H", caption: "1H", key: "1h" },
                                    { name: "Range24H", caption: "24H", key: "24h" },
                                    { name: "Range7D", caption: "7D", key: "7d" },
                                    { name: "RangeAll", caption: "", key: "all" }
                                ]
                                delegate: ExecButton {
                                    required property var modelData
                                    required property int index
                                    readonly property bool active: !root.vm ? false
                                        : [root.vm.IsRange1H, root.vm.IsRange24H, root.vm.IsRange7D, root.vm.IsRangeAll][index]
                                    objectName: modelData.name
                                    height: parent.height
                                    styleClasses: active ? ["execSegBtn", "active"] : ["execSegBtn"]
                                    text: index === 3 ? root.settings.ExecLogRangeAll : modelData.caption
                                    command: root.vm ? root.vm.SelectRangeCommand : null
                                    commandParameter: modelData.key
                                }
                            }
                        }
                    }

                    ExecButton {
                        objectName: "RefreshButton"
                        Layout.alignment: Qt.AlignVCenter
                        styleClasses: ["execIconBtn"]
                        command: root.vm ? root.vm.RefreshCommand : null
                        B.ToolTip.text: root.settings.ExecLogRefresh
                        B.ToolTip.visible: hovered
                        B.ToolTip.delay: 500
                        contentItem: Item {
                            NorvIcon {
                                anchors.centerIn: parent
                                icon: "Refresh"
                                size: 13
                            }
                        }
                    }
                }
            }

            // Tables.
            Item {
                objectName: "Tables"
                Layout.fillWidth: true
                Layout.fillHeight: true

                LedgerReadFailed {
                    objectName: "ReadFailed"
                    visible: root.readFailed
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 60
                    anchors.rightMargin: 60
                    y: 48
                    labelSettings: root.settings
                    retryCommand: root.vm ? root.vm.RefreshCommand : null
                }
                SetTable {
                    id: setsTable
                    objectName: "SetsTable"
                    anchors.fill: parent
                    visible: root.isSetsTab && !root.readFailed
                    styleClasses: []
                    viewModel: root.vm
                    showTitle: false
                    compact: false
                    // The page says a failed read over both tabs.
                    showReadFailed: false
                    minimumBodyWidth: 0
                    buildAhead: false
                    columns: ["chevron", "id", "strategy", "time", "symbols", "accounts", "orders", "candidateBasis",
                              "entryBasis", "exitBasis", "latency", "pnl", "status"]
                    columnWidths: root.setWidths
                    gap: root.setGap
                    // The account takes what the others leave; the status is as wide as the
                    // set's widest status needs, up to room for the broker's words, and ends in an
                    // ellipsis beyond it.
                    legColumns: ["square", "accountLines", "sideLot", "symbolPrice", "slipInline", "fillText", "legPnl",
                                 "statusBadge"]
                    legColumnWidths: [24, -1, 132, 140, 160, 76, 84, 280]
                    legMinimumWidths: [24, 180, 110, 120, 96, 56, 70, 110]
                    legGap: 10
                    emptyText: root.settings.ExecLogNoSetsMatch
                    detail: Component { ExecSetDetail {} }
                }
                ExecTable {
                    id: ordersTable
                    objectName: "OrdersTable"
                    anchors.fill: parent
                    visible: root.isOrdersTab && !root.readFailed
                    page: root
                    model: root.vm ? root.vm.Orders : null
                    count: root.orderCount
                    widths: root.orderWidths
                    gap: root.orderGap
                    emptyText: root.settings.ExecLogNoOrdersMatch
                    headerComponent: Component {
                        ExecOrdersHeader { page: root; widths: root.orderWidths }
                    }
                    rowComponent: Component {
                        ExecOrderRowView {
                            width: ListView.view ? ListView.view.width : 0
                            page: root
                            viewport: ordersTable.scroller
                            row: model.row
                        }
                    }
                }
            }
        }
    }
}
