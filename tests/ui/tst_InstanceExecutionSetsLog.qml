import QtQuick
import QtTest
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

// The instance's execution-set log, the one set table as the instance screen sets it, over real
// set and order rows: the empty state and pills, expanding rows by real clicks and keys, caption
// and row cells on one column grid, cut ids, leg rows and a reload collapsing every row.
Item {
    id: scene
    width: 1100
    height: 700

    Component { id: viewModelComponent; FakeInstancePanelsViewModel {} }
    Component { id: logComponent; InstanceExecutionSetsLog { width: 1060; height: 660 } }

    TestCase {
        name: "InstanceExecutionSetsLog"
        when: windowShown

        property var logs: []

        // Any QML warning of the view under test (a binding that reads a gone row, a binding
        // loop) fails the test.
        function init() {
            failOnWarning(/./)
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            for (const l of logs)
                l.viewModel = null
            logs = []
        }
        function kids(item, name) {
            const out = []
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === name)
                    out.push(item.children[i])
            return out
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        readonly property var accounts: [
            { Id: "acc-1", Server: "ICMarkets-Live07", ColorHex: "#2563EB", Login: "5512093" },
            { Id: "acc-2", Server: "Pepperstone-Edge", ColorHex: "#0E9F6E", Login: "880214" },
            { Id: "acc-3", Broker: "", Server: "", ColorHex: "#B97800", Login: "3090771" }
        ]
        function leg(values) {
            const base = { Ticket: "82749301", Server: "ICMarkets-Live07", ColorHex: "#2563EB", Role: 1,
                           Symbol: "XAUUSD", Side: "buy", Lot: "0.10", Px: "2351.42", FillMs: 84,
                           Pnl: "6.25", HasPnl: true, Status: "filled" }
            for (const k in values)
                base[k] = values[k]
            return base
        }
        function set(id, values) {
            const base = { Id: id, Symbols: ["XAUUSD"], Accounts: accounts.slice(0, 2), Pnl: "12.5",
                           LatencyMs: 96, Status: "completed",
                           Legs: [leg({}), leg({ Ticket: "82749302", Server: "Pepperstone-Edge", Role: 2, Side: "sell",
                                                 ColorHex: "#0E9F6E" })] }
            for (const k in values)
                base[k] = values[k]
            return base
        }
        function makeViewModel(sets) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            vm.set("Settings", AppSettings)
            vm.reloadSets(sets)
            return vm
        }
        function makeLog(vm) {
            const log = createTemporaryObject(logComponent, scene, { viewModel: vm })
            logs.push(log)
            return log
        }
        // Rows and cells are placed by positioners, which lay out before the next frame.
        function polished(item) {
            if (isPolishScheduled(item))
                verify(waitForItemPolished(item))
        }
        function setRows(log) {
            const list = findChild(log, "SetList")
            list.forceLayout()
            let rows = kids(list.contentItem, "SetRow")
            for (const r of rows) {
                polished(r)
                polished(findChild(r, "Cells"))
            }
            list.forceLayout()
            rows = kids(list.contentItem, "SetRow")
            return rows.sort(function(a, b) { return a.y - b.y })
        }
        function sceneX(item) { return item.mapToItem(scene, 0, 0).x }
        // A row's cells (or the header's), in their columns' order.
        function cellsOf(row) {
            const out = []
            const cells = findChild(row, "Cells")
            for (let i = 0; i < cells.children.length; ++i)
                if (cells.children[i].column !== undefined)
                    out.push(cells.children[i])
            return out.sort(function(a, b) { return a.x - b.x })
        }
        function cellOf(row, column) { return cellsOf(row).filter(function(c) { return c.column === column })[0] }
        function headerCells(log) {
            const header = findChild(log, "HeaderCells")
            polished(header)
            return kids(header, "HeaderCell")
        }
        function legsOpen(row) { return findChild(row, "DetailLoader").visible }
        function legRowsOf(row) { return kids(findChild(row, "LegsBox").children[0], "LegRow") }

        function test_emptyStateWithBothPillsAtZero() {
            const log = makeLog(makeViewModel([]))
            verify(findChild(log, "EmptyState").visible)
            verify(!findChild(log, "SetList").visible)
            compare(findChild(log, "EmptyText").text, "No sets yet.")
            compare(findChild(log, "EmptyHint").text, AppSettings.PsrEmptyHint)
            compare(findChild(log, "SetsCountPill").text, "0 sets")
            compare(findChild(log, "OrdersCountPill").text, "0 orders")
            compare(findChild(log, "Title").text, "Execution Sets")
            // One instance's sets have no status filter.
            verify(!findChild(log, "Filters").visible)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(log, "Title").text, AppSettings.ExecLogTabSets)
            compare(findChild(log, "EmptyText").text, AppSettings.PsrEmptyTitle)
            compare(findChild(log, "EmptyHint").text, AppSettings.PsrEmptyHint)
        }

        function test_rowsShowTheirSetsTexts() {
            const vm = makeViewModel([set("SET-1"), set("SET-2", { Pnl: "-3.5", Status: "failed" }),
                                      set("SET-3", { Pnl: "0", Accounts: accounts })])
            const log = makeLog(vm)
            compare(findChild(log, "SetsCountPill").text, "3 sets")
            compare(findChild(log, "OrdersCountPill").text, "6 orders")
            const rows = setRows(log)
            compare(rows.length, 3)
            compare(findChild(rows[0], "OrderCountText").text, "2")
            compare(findChild(rows[0], "LatencyText").text, "96ms")
            compare(findChild(rows[0], "StatusBadge").text, "completed")
            compare(findChild(rows[0], "AccountCountLabel").text, "2 legs")
            const loss = findChild(rows[1], "PnlText")
            compare(loss.text, "-$3.50")
            same(loss.color, Theme.NorvDangerBrush, "loss")
            compare(findChild(rows[1], "StatusBadge").kind, 4)
            const zero = findChild(rows[2], "PnlText")
            compare(zero.text, "+$0.00")
            same(zero.color, Theme.NorvAccentBrush, "zero")

            // Three avatars, 4 over each other, the last one's initial "?" for a blank name.
            const avatars = kids(findChild(rows[2], "AccountChips"), "AccountChip")
            compare(avatars.length, 3)
            compare(avatars.map(function(a) { return a.x }), [0, 14, 28])
            compare(avatars[0].border.width, 2)
            same(avatars[0].border.color, Theme.NorvPanelBgBrush, "ring")
            compare(findChild(avatars[2], "AccountInitial").text, "?")
        }

        function test_expandingOneRowLeavesTheOthers() {
            const vm = makeViewModel([set("SET-1"), set("SET-2"), set("SET-3")])
            const log = makeLog(vm)
            let rows = setRows(log)
            for (const r of rows) {
                verify(!legsOpen(r))
                compare(findChild(r, "Chevron").rotation, 0)
                compare(findChild(r, "Chevron").text, "▶")
            }
            mouseClick(findChild(rows[1], "SetRowButton"))
            compare(vm.ToggleRuns, 1)
            rows = setRows(log)
            verify(!legsOpen(rows[0]))
            verify(legsOpen(rows[1]))
            verify(!legsOpen(rows[2]))
            compare(findChild(rows[1], "Chevron").rotation, 90)
            compare(findChild(rows[1], "Chevron").styleClasses, ["chevOpen"])
            compare(findChild(rows[1], "SetRowButton").styleClasses, ["setRow", "expanded"])
            compare(findChild(rows[1], "LegsCaption").text, "LEGS · 2 ORDERS")
            compare(legRowsOf(rows[1]).length, 2)
            // The row under the expanded one moved down below its legs.
            verify(rows[2].y >= rows[1].y + findChild(rows[1], "SetRowButton").height + findChild(rows[1], "LegsPanel").height)

            mouseClick(findChild(rows[1], "SetRowButton"))
            verify(!legsOpen(setRows(log)[1]))
            // The clicked row has the keys: Space opens it again, Enter closes it.
            keyClick(Qt.Key_Space)
            verify(legsOpen(setRows(log)[1]))
            keyClick(Qt.Key_Return)
            verify(!legsOpen(setRows(log)[1]))
            compare(vm.ToggleRuns, 4)
        }

        function test_captionsAndCellsShareTheColumnGrid() {
            const vm = makeViewModel([set("SET-1"), set("SET-2")])
            const log = makeLog(vm)
            const captions = headerCells(log).sort(function(a, b) { return a.x - b.x })
            compare(captions.length, 9)
            const names = ["", "SET ID", "CREATED", "SYMBOL", "ACCOUNTS", "ORDERS", "LATENCY", "REALIZED P/L", "STATUS"]
            compare(captions.map(function(c) { return c.caption }), names)
            compare(captions.map(function(c) { return c.alignRight }),
                    [false, false, false, false, false, true, true, true, false])
            // What the fixed columns and the gaps leave goes to the id.
            const body = findChild(log, "HorizontalScroller")
            fuzzyCompare(captions[1].width, body.width - 28 - 630 - 8 * 8, 0.01)
            for (const row of setRows(log)) {
                const cells = cellsOf(row)
                compare(cells.length, 9)
                for (let i = 0; i < 9; ++i) {
                    fuzzyCompare(sceneX(cells[i]), sceneX(captions[i]), 0.01)
                    fuzzyCompare(cells[i].width, captions[i].width, 0.01)
                }
            }
        }

        // An engine's set id shows whole however narrow the panel: below the table's width the
        // body scrolls sideways, captions and rows together, and says so with its scroll bar.
        function test_anEnginesSetIdShowsWholeInANarrowPanel_data() {
            return [{ tag: "1060", width: 1060 }, { tag: "700", width: 700 }, { tag: "420", width: 420 }]
        }
        function test_anEnginesSetIdShowsWholeInANarrowPanel(data) {
            const id = "SI-261217-0001-set-1234"
            const log = makeLog(makeViewModel([set(id), set("SI-261217-0001-set-1")]))
            log.width = data.width
            const row = setRows(log)[0]
            const idText = findChild(row, "IdText")
            compare(idText.text, id)
            verify(!idText.truncated, "the id is cut at " + data.width)
            const scroller = findChild(log, "HorizontalScroller")
            const bar = findChild(log, "HorizontalScrollBar")
            const narrow = data.width < log.minimumBodyWidth
            compare(scroller.contentWidth > scroller.width, narrow)
            compare(bar.policy === B.ScrollBar.AlwaysOn, narrow)
            if (!narrow)
                return
            scroller.contentX = scroller.contentWidth - scroller.width
            fuzzyCompare(sceneX(findChild(row, "Cells")), sceneX(findChild(log, "HeaderCells")), 0.01)
            const captions = headerCells(log).sort(function(a, b) { return a.x - b.x })
            const cells = cellsOf(row)
            for (let i = 0; i < 9; ++i)
                fuzzyCompare(sceneX(cells[i]), sceneX(captions[i]), 0.01)
            const status = findChild(row, "StatusBadge")
            verify(sceneX(status) + status.width <= sceneX(log) + log.width, "the last column is reached")
        }

        function test_longIdIsCutWithAnEllipsis() {
            const longId = "SET-" + "0123456789abcdef".repeat(12)
            const log = makeLog(makeViewModel([set(longId, { Symbols: ["XAUUSD", "XAGUSD", "EURUSD", "GBPJPY"] })]))
            const row = setRows(log)[0]
            const id = findChild(row, "IdText")
            compare(id.text, longId)
            verify(id.truncated)
            compare(id.elide, Text.ElideRight)
            verify(id.width <= cellOf(row, "id").width)
            verify(findChild(row, "SymbolsText").truncated)
        }

        function test_legRows() {
            const vm = makeViewModel([set("SET-1", { Legs: [
                leg({ Status: "Pending", HasPnl: true, Pnl: "-2.5", Slip: "0.03", HasSlippage: true }),
                leg({ Role: 2, Side: "sell", Status: "Closed", Pnl: "4", Slip: "-0.02", HasSlippage: true }),
                leg({ Role: 0, Status: "OpenFailed", Pnl: "0", HasSlippage: false }) ] })])
            const log = makeLog(vm)
            mouseClick(findChild(setRows(log)[0], "SetRowButton"))
            const row = setRows(log)[0]
            const legs = legRowsOf(row)
            compare(legs.length, 3)

            // Not filled: "—" in the neutral colour, whatever loss it has stored.
            const unfilled = findChild(legs[0], "PnlText")
            compare(unfilled.text, "—")
            same(unfilled.color, Theme.NorvMutedBrush, "unfilled: neutral")
            compare(findChild(legs[0], "StatusBadge").kind, 9)
            same(findChild(legs[0], "SideLotText").color, Theme.NorvAccentBrush, "buy")
            same(findChild(legs[0], "SlipInlineText").color, Theme.NorvDangerBrush, "adverse slip")
            compare(findChild(legs[0], "SymbolPriceText").text, "XAUUSD @ 2351.42")
            // An account with no number or platform read gets no separators around nothing.
            verify(!findChild(legs[0], "AccountDetails").visible)
            compare(findChild(legs[0], "AccountPrimary").text, "ICMarkets-Live07")
            compare(findChild(findChild(legs[0], "LegTag"), "LegLetter").text, "A")
            same(findChild(legs[0], "LegTag").color, Theme.NorvAccentBrush, "leg A")

            compare(findChild(legs[1], "PnlText").text, "+$4.00")
            same(findChild(legs[1], "SideLotText").color, Theme.NorvDangerBrush, "sell")
            same(findChild(legs[1], "SlipInlineText").color, Theme.NorvAccentBrush, "improved slip")
            same(findChild(legs[1], "LegTag").color, Theme.NorvBlueBrush, "leg B")

            const none = findChild(legs[2], "LegTag")
            compare(findChild(none, "LegLetter").text, "—")
            compare(none.styleClasses, ["legRoleTag"])
            verify(Qt.colorEqual(none.color, "transparent"))
            compare(findChild(legs[2], "SlipInlineText").text, "—")
            same(findChild(legs[2], "SlipInlineText").color, Theme.NorvMutedBrush, "no slip")
            compare(findChild(legs[2], "StatusBadge").kind, 11)

            // The P/L and its badge stay clear of the fill latency, in both languages.
            for (const command of [AppSettings.UseEnglishCommand, AppSettings.UseChineseCommand]) {
                command.Execute(undefined)
                for (const l of legs) {
                    const fill = findChild(l, "FillText")
                    const pnl = findChild(l, "PnlText")
                    verify(sceneX(pnl) >= sceneX(fill) + fill.width,
                           "P/L at " + sceneX(pnl) + " overlaps the latency ending at " + (sceneX(fill) + fill.width))
                }
            }
        }

        function test_reloadCollapsesEveryRow() {
            const sets = [set("SET-1"), set("SET-2")]
            const vm = makeViewModel(sets)
            const log = makeLog(vm)
            mouseClick(findChild(setRows(log)[0], "SetRowButton"))
            mouseClick(findChild(setRows(log)[1], "SetRowButton"))
            verify(legsOpen(setRows(log)[0]))
            vm.reloadSets(sets)
            const rows = setRows(log)
            compare(rows.length, 2)
            for (const r of rows) {
                verify(!legsOpen(r))
                compare(findChild(r, "Chevron").rotation, 0)
            }
        }

        function test_viewModelOfAnotherKindIsInert() {
            const log = makeLog(makeViewModel([set("SET-1")]))
            log.viewModel = createTemporaryObject(viewModelComponent, scene)
            log.viewModel = null
            compare(log.toggleCommand, null)
            verify(!findChild(log, "SetList").visible)
            verify(!findChild(log, "EmptyState").visible)
            compare(findChild(log, "SetsCountPill").text, "")
        }
    }
}

