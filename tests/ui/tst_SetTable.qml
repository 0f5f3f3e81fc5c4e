import QtQuick
import QtTest
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Ui
import Norv.Testing.Home
import Norv.Testing.Controls
import Norv.Testing.Tabs

Item {
    id: scene
    width: 1320
    height: 640

    Component { id: vmComponent; FakeTerminalViewModel {} }
    Component { id: setComponent; FakeExecutionSetItem {} }
    Component { id: legComponent; FakeOrderLeg {} }
    Component { id: tableComponent; SetTable { width: 1300; height: 600 } }
    Component { id: ownerComponent; QtObject {} }
    Component { id: foreignComponent; ScreenViewModel { Component.onCompleted: Settings = AppSettings } }

    TestCase {
        id: testCase
        name: "SetTable"
        when: windowShown

        property var tables: []
        // Any QML warning of the view under test (a binding that reads a gone row, a binding
        // loop) fails the test.
        function init() {
            failOnWarning(/./)
            AppSettings.UseEnglishCommand.Execute(undefined)
        }
        function cleanup() {
            for (const t of tables)
                t.viewModel = null
            tables = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function makeLeg(values) {
            const leg = createTemporaryObject(legComponent, scene)
            leg.fill(Object.assign({
                TicketText: "#82749301", RoleLabel: "A", IsLegA: true, AccountPrimaryDisplay: "IC Markets",
                Initial: "I", AccountSubtitle: "5512093 · MT4", ColorBrush: "#2f6fdf", SideText: "Buy", PosSide: 0,
                Symbol: "XAUUSD", LotUnitText: "0.10 lot", PriceText: "2351.42", SlippageText: "—",
                FillMsText: "80ms", PnlText: "+$1.00", PnlIsUp: true
            }, values || {}))
            return leg
        }
        function makeSet(id, values, legs) {
            const set = createTemporaryObject(setComponent, scene)
            const orders = legs || [makeLeg(), makeLeg({ RoleLabel: "B", IsLegA: false, IsLegB: true, SideText: "Sell",
                                                         PosSide: 1, AccountPrimaryDisplay: "Pepperstone", Initial: "P" })]
            set.fill(Object.assign({
                Id: id, Strategy: "inst-7f3a21", StrategyKindDisplay: "Hedging strategy", Created: "May 18 · 14:02:11",
                SymbolsText: "XAUUSD", Orders: orders, AccountChips: orders, LegCountText: orders.length + " legs",
                OrderCountText: "" + orders.length, LatencyMs: 80, LatencyText: "80ms", PnlText: "+$2.00",
                PnlIsUp: true, SlippageSummaryText: "—", StatusText: "completed", StatusKind: 2
            }, values || {}))
            return set
        }
        function makeTable(vm, props) {
            const table = createTemporaryObject(tableComponent, scene, Object.assign({ viewModel: vm }, props || {}))
            tables.push(table)
            // The list makes its rows when it is polished, once the table has its size.
            waitForItemPolished(findChild(table, "SetList"))
            return table
        }
        // The set rows the list has built and shows, in list order: the view's own items. Its
        // content also holds delegates it has let go of, hidden in the reuse pool or culled but
        // still "visible" with the text of a row that is gone, so its children are not the rows.
        function shownRows(table) {
            const list = findChild(table, "SetList")
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item)
                    rows.push(item)
            }
            return rows
        }
        function firstShown(table) {
            const rows = shownRows(table)
            return rows.length > 0 ? rows[0] : null
        }
        function rowOf(table, set) {
            for (const r of shownRows(table)) {
                if (r.row === set)
                    return r
            }
            return null
        }
        function cellText(row, name) { return findChild(row, name) }
        function legRows(row) {
            const rows = []
            for (const child of kids(findChild(row, "LegList"))) {
                if (child.objectName === "LegRow")
                    rows.push(child)
            }
            return rows
        }
        function standard() {
            const vm = createTemporaryObject(vmComponent, scene)
            const sets = [
                makeSet("SET-1", { StatusText: "completed", StatusKind: 2 }),
                makeSet("SET-2", { StatusText: "running", StatusKind: 1 }),
                makeSet("SET-3", { StatusText: "failed", StatusKind: 4 }),
                makeSet("SET-4", { StatusText: "partial", StatusKind: 3 }),
            ]
            vm.setAccountSets(sets)
            return { vm: vm, sets: sets, table: makeTable(vm) }
        }
        // A list property as an array (list properties cannot be iterated with for...of).
        function kids(item) {
            const all = []
            for (let i = 0; item && i < item.children.length; ++i)
                all.push(item.children[i])
            return all
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function test_filterPillsRunTheFilterAndTheCurrentOneAgainChangesNothing() {
            const c = standard()
            const all = findChild(c.table, "FilterAll")
            const failed = findChild(c.table, "FilterFailed")
            const active = findChild(c.table, "FilterActive")
            compare(all.styleClasses, ["filtPill", "filtPillOn"])
            compare(failed.styleClasses, ["filtPill"])
            same(all.presenterBackground, Theme.NorvTextBrush, "the pill in force is filled")
            same(findChild(all, "FilterCaption").color, Theme.NorvPrimaryFgBrush)
            same(findChild(failed, "FilterCaption").color, Theme.NorvMutedBrush)
            compare(shownRows(c.table).length, 4)
            compare(findChild(findChild(c.table, "SetsCountPill"), "PillText").text, "4 sets")
            compare(findChild(findChild(c.table, "OrdersCountPill"), "PillText").text, "8 orders")

            mouseClick(failed)
            compare(c.vm.SetStatusFilter, "failed")
            compare(shownRows(c.table).map(function(r) { return r.row.Id }), ["SET-3"])
            compare(failed.styleClasses, ["filtPill", "filtPillOn"])
            compare(all.styleClasses, ["filtPill"])
            compare(findChild(findChild(c.table, "SetsCountPill"), "PillText").text, "1 set")

            const runs = c.vm.filterRuns
            const shown = shownRows(c.table)[0]
            mouseClick(failed)
            compare(c.vm.filterRuns, runs, "the filter in force is not applied again")
            compare(shownRows(c.table)[0], shown, "the row is not rebuilt")
            compare(failed.styleClasses, ["filtPill", "filtPillOn"])

            mouseClick(active)
            compare(shownRows(c.table).map(function(r) { return r.row.Id }), ["SET-2", "SET-4"])
            compare(active.styleClasses, ["filtPill", "filtPillOn"])
            compare(failed.styleClasses, ["filtPill"])
        }

        function test_aClickExpandsAndSelectsAndASecondCollapsesKeepingTheSelection() {
            const c = standard()
            // The view model selects and expands the first set when it fills the list.
            compare(c.vm.SelectedSet, c.sets[0])
            const row = rowOf(c.table, c.sets[1])
            verify(!findChild(row, "LegList").visible)
            compare(findChild(row, "Chevron").rotation, 0)

            mouseClick(findChild(row, "SetRowButton"))
            verify(c.sets[1].IsExpanded)
            compare(c.vm.SelectedSet, c.sets[1])
            verify(c.sets[1].IsSelected && !c.sets[0].IsSelected)
            verify(findChild(row, "LegList").visible)
            compare(legRows(row).length, 2)
            compare(findChild(row, "Chevron").styleClasses, ["chevOpen"])
            compare(findChild(row, "Chevron").rotation, 90)

            mouseClick(findChild(row, "SetRowButton"))
            verify(!c.sets[1].IsExpanded)
            compare(c.vm.SelectedSet, c.sets[1], "collapsing keeps the selection")
            verify(!findChild(row, "LegList").visible)
            compare(legRows(row).length, 0)
            compare(findChild(row, "Chevron").rotation, 0)
        }

        function test_setRowCells() {
            const vm = createTemporaryObject(vmComponent, scene)
            const zero = makeSet("SET-Z", { PnlText: "+$0.00", PnlIsUp: true })
            const loss = makeSet("SET-L", { PnlText: "-$12.30", PnlIsUp: false })
            const unknown = makeSet("SET-U", { StatusText: "settling", StatusKind: 0 })
            const empty = makeSet("SET-E", { LegCountText: "0 legs" }, [])
            vm.setAccountSets([zero, loss, unknown, empty])
            const table = makeTable(vm)

            const zeroPnl = findChild(rowOf(table, zero), "PnlText")
            compare(zeroPnl.styleClasses, ["pos"], "zero counts as up")
            same(zeroPnl.color, Theme.NorvAccentBrush)
            compare(cellText(rowOf(table, zero), "PnlText").text, "+$0.00")
            const lossPnl = findChild(rowOf(table, loss), "PnlText")
            compare(lossPnl.styleClasses, ["neg"])
            same(lossPnl.color, Theme.NorvDangerBrush)

            const badge = findChild(rowOf(table, unknown), "StatusBadge")
            compare(badge.kind, 0)
            verify(badge.isNeutral, "an unknown status takes the neutral badge")
            compare(findChild(badge, "Label").text, "settling")

            const emptyRow = rowOf(table, empty)
            compare(findChild(emptyRow, "LegCount").text, "0 legs")
            let chips = 0
            for (const child of kids(findChild(emptyRow, "AccountsCell").children[0]))
                chips += child.objectName === "AccountChip" ? 1 : 0
            compare(chips, 0, "a set without orders shows no chips")
            mouseClick(findChild(emptyRow, "SetRowButton"))
            verify(findChild(emptyRow, "LegList").visible)
            compare(legRows(emptyRow).length, 0)

            const first = rowOf(table, zero)
            compare(cellText(first, "IdText").text, "SET-Z")
            compare(findChild(first, "StrategyKind").text, "Hedging strategy")
            compare(findChild(first, "StrategyId").text, "inst-7f3a21")
            compare(cellText(first, "OrderCountText").text, "2")
            compare(cellText(first, "LatencyText").text, "80ms")
        }

        function test_chipsShowTheAccountTitleAsPlainTooltipAndALegOfNoRoleHasNoFill() {
            const vm = createTemporaryObject(vmComponent, scene)
            const odd = makeLeg({ RoleLabel: "—", IsLegA: false, AccountPrimaryDisplay: "<b>x</b>" })
            const set = makeSet("SET-1", {}, [odd])
            vm.setAccountSets([set])
            const table = makeTable(vm)
            const row = rowOf(table, set)
            const chip = findChild(row, "AccountChip")
            const tag = findChild(chip, "LegTag")
            compare(tag.styleClasses, ["legRoleTag"])
            same(tag.color, "transparent")
            compare(findChild(tag, "LegLetter").text, "—")

            mouseMove(chip, chip.width / 2, chip.height / 2)
            const tip = findChild(table, "ChipToolTip")
            tryCompare(tip, "target", chip, 60000)
            compare(tip.text, "<b>x</b>")
            compare(tip.contentItem.textFormat, Text.PlainText)
            mouseMove(table, 5, 5)
            tryCompare(tip, "target", null, 60000)

            const legTag = findChild(legRows(row)[0], "LegTag")
            compare(legTag.styleClasses, ["legRoleTag"])
            const a = makeSet("SET-A", {}, [makeLeg(), makeLeg({ RoleLabel: "C", IsLegA: false, IsLegC: true })])
            vm.setAccountSets([a])
            const legs = legRows(rowOf(table, a))
            compare(findChild(legs[0], "LegTag").styleClasses, ["legRoleTag", "legA"])
            same(findChild(legs[0], "LegTag").color, Theme.NorvAccentBrush)
            compare(findChild(legs[1], "LegTag").styleClasses, ["legRoleTag", "legC"])
            same(findChild(legs[1], "LegTag").color, Theme.NorvAmberBrush)
        }

        function test_legRows() {
            const vm = createTemporaryObject(vmComponent, scene)
            const improved = makeLeg({ SlippageText: "improved 0.4 pts", SlippageIsImprovement: true, StatusText: "filled" })
            const worse = makeLeg({ SlippageText: "worse 0.6 pts", SlippageIsAdverse: true, PnlText: "-$3.10", PnlIsUp: false,
                                    StatusText: "rejected", SideText: "Sell", PosSide: 1 })
            const plain = makeLeg({ SlippageText: "—" })
            const set = makeSet("SET-1", {}, [improved, worse, plain])
            vm.setAccountSets([set])
            const table = makeTable(vm)
            const legs = legRows(rowOf(table, set))
            compare(legs.length, 3)

            // Slippage takes the P/L colours: accent for an improvement, danger for an adverse slip.
            compare(findChild(legs[0], "SlippageCell").styleClasses, ["pos"])
            same(findChild(legs[0], "SlippageCell").color, Theme.NorvAccentBrush)
            compare(findChild(legs[1], "SlippageCell").styleClasses, ["neg"])
            same(findChild(legs[1], "SlippageCell").color, Theme.NorvDangerBrush)
            compare(findChild(legs[2], "SlippageCell").styleClasses, [])
            same(findChild(legs[2], "SlippageCell").color, Theme.NorvMutedBrush)

            compare(findChild(legs[1], "PnlText").styleClasses, ["neg"])
            compare(findChild(legs[1], "SideBadge").text, "Sell")
            compare(findChild(legs[1], "SideBadge").side, 1)
            compare(findChild(legs[1], "SideBadge").width, 44)
            compare(cellText(legs[0], "TicketCell").text, "#82749301")
            compare(findChild(legs[0], "PriceText").text, "2351.42")
            compare(findChild(legs[0], "LotText").text, "0.10 lot")

            // Each leg shows its own order status; a leg without one is "—", never a status it
            // may not have.
            compare(cellText(legs[1], "LegStatusCell").text, "rejected")
            compare(cellText(legs[2], "LegStatusCell").text, "—")
        }

        // Every leg row of a set keeps the same columns whatever its texts: a long status (the
        // broker's refusal) breaks over lines inside its own column and moves no other cell, on
        // the set's columns and on leg columns of their own with one taking what is left.
        function test_aLongStatusStaysInItsColumnAndMovesNoOtherCell_data() {
            return [
                { tag: "on the set's columns", widths: null },
                { tag: "on leg columns of their own", widths: [20, 90, -1, 80, 90, 130, 90, 70, 90, 96] },
            ]
        }
        function test_aLongStatusStaysInItsColumnAndMovesNoOtherCell(data) {
            const vm = createTemporaryObject(vmComponent, scene)
            const brief = makeLeg({ StatusText: "open" })
            const refused = makeLeg({ StatusText: "open · close refused · Market is closed", AccountPrimaryDisplay: "Pepperstone",
                                   SlippageText: "worse 12.6 pts", SlippageIsAdverse: true })
            const set = makeSet("SET-1", {}, [brief, refused])
            vm.setAccountSets([set])
            const table = makeTable(vm, data.widths ? { legColumnWidths: data.widths } : {})
            const legs = legRows(rowOf(table, set))
            compare(legs.length, 2)
            const cells = leg => kids(findChild(leg, "LegCells")).filter(c => c.column !== undefined)
            const [a, b] = [cells(legs[0]), cells(legs[1])]
            compare(a.length, 10)
            for (let i = 0; i < a.length; ++i) {
                compare(a[i].mapToItem(table, 0, 0).x, b[i].mapToItem(table, 0, 0).x, "column " + i)
                compare(a[i].width, b[i].width, "width " + i)
            }
            if (!data.widths) {
                const header = kids(findChild(table, "HeaderCells")).filter(c => c.column !== undefined)
                for (let i = 0; i < a.length; ++i)
                    compare(a[i].mapToItem(table, 0, 0).x, header[i].mapToItem(table, 0, 0).x, "under caption " + i)
            }
            const status = findChild(legs[1], "LegStatusCell")
            compare(status.text, "open · close refused · Market is closed")
            verify(status.lineCount > 1, "the long status breaks over lines")
            verify(!status.truncated)
            verify(status.contentWidth <= status.width + 0.5, status.contentWidth + " in " + status.width)
            verify(legs[1].height >= status.height, "the row is as tall as its status")
        }

        // The summary is a button for the keyboard too: Tab reaches it, Space and Enter open and
        // close the set as a click does.
        function test_spaceAndEnterOnAFocusedRowOpenAndCloseItsSet() {
            const c = standard()
            const row = rowOf(c.table, c.sets[1])
            const button = findChild(row, "SetRowButton")
            verify(!c.sets[1].IsExpanded)
            button.forceActiveFocus()
            verify(button.activeFocus)
            keyClick(Qt.Key_Space)
            verify(c.sets[1].IsExpanded)
            compare(c.vm.SelectedSet, c.sets[1])
            compare(legRows(row).length, 2)
            keyClick(Qt.Key_Return)
            verify(!c.sets[1].IsExpanded)
            keyClick(Qt.Key_Enter)
            verify(c.sets[1].IsExpanded)
            keyClick(Qt.Key_Tab)
            verify(!button.activeFocus, "Tab moves on")
        }

        // Choosing another account or instance replaces the sets and deletes the old ones (and their
        // legs) while a set is open: no binding of a going row may read a gone leg.
        function test_replacingTheSetsUnderAnOpenSetLogsNoWarning_data() {
            return [
                { tag: "legs go first", legsFirst: true },
                { tag: "list replaced first", legsFirst: false },
            ]
        }
        function test_replacingTheSetsUnderAnOpenSetLogsNoWarning(data) {
            const vm = createTemporaryObject(vmComponent, scene)
            const legs = [makeLeg(), makeLeg({ RoleLabel: "B", IsLegA: false, IsLegB: true, SideText: "Sell", PosSide: 1 })]
            const open = makeSet("SET-1", {}, legs)
            vm.setAccountSets([open, makeSet("SET-2")])
            const table = makeTable(vm)
            // The first set is open as the list is filled.
            verify(open.IsExpanded)
            compare(legRows(rowOf(table, open)).length, 2)

            const next = [makeSet("SET-9")]
            if (data.legsFirst) {
                for (const leg of legs)
                    leg.destroy()
                wait(0)
                vm.setAccountSets(next)
            } else {
                vm.setAccountSets(next)
                for (const leg of legs)
                    leg.destroy()
            }
            open.destroy()
            wait(0)
            waitForItemPolished(findChild(table, "SetList"))
            compare(shownRows(table).length, 1)
            compare(shownRows(table)[0].row, next[0])
        }

        function test_theHomeTabsOwnLegShowsItsStatusInEitherLanguage() {
            const vm = createTemporaryObject(vmComponent, scene)
            const set = makeSet("SET-1", {}, [])
            const rejected = HomeRows.makeOrderLeg(set, 8, AppSettings)
            const filled = HomeRows.makeOrderLeg(set, 5, AppSettings)
            set.fill({ Orders: [rejected, filled], AccountChips: [rejected] })
            vm.setAccountSets([set])
            const table = makeTable(vm)
            const legs = legRows(rowOf(table, set))
            compare(cellText(legs[0], "LegStatusCell").text, "rejected")
            compare(cellText(legs[1], "LegStatusCell").text, "closed")
            compare(findChild(legs[0], "SideBadge").text, "Buy")

            AppSettings.UseChineseCommand.Execute(undefined)
            compare(legRows(rowOf(table, set))[0], legs[0], "the leg row is not rebuilt")
            compare(cellText(legs[0], "LegStatusCell").text, "已拒绝")
            compare(cellText(legs[1], "LegStatusCell").text, "已平仓")
            compare(findChild(legs[0], "SideBadge").text, "买入")
        }

        function test_aLanguageSwitchChangesEveryCaptionWithoutRebuildingRows() {
            const c = standard()
            const headers = findChild(c.table, "ColumnHeader")
            // The captions of the columns that have one, in column order.
            const headerTexts = function() {
                const texts = []
                for (const cell of kids(findChild(headers, "HeaderCells"))) {
                    const caption = findChild(cell, "HeaderText")
                    if (caption && caption.text !== "")
                        texts.push(caption.text)
                }
                return texts
            }
            compare(findChild(c.table, "Title").text, "Execution Sets")
            compare(headerTexts(), ["SET ID", "STRATEGY", "CREATED", "SYMBOL", "ACCOUNTS", "ORDERS", "LATENCY",
                                    "REALIZED P/L", "STATUS"])
            compare(findChild(findChild(c.table, "FilterActive"), "FilterCaption").text, "Active")
            const rowBefore = rowOf(c.table, c.sets[0])
            const legBefore = legRows(rowBefore)[0]
            compare(cellText(legBefore, "LegStatusCell").text, "—")

            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(c.table, "Title").text, AppSettings.ExecLogTabSets)
            verify(AppSettings.ExecLogTabSets !== "Execution Sets")
            compare(headerTexts(), [AppSettings.ExecLogColSetId, AppSettings.ExecLogColStrategy, AppSettings.ExecLogColCreated,
                                    AppSettings.ExecLogColSymbol, AppSettings.ExecLogColAccounts, AppSettings.ExecLogColOrders,
                                    AppSettings.ExecLogColLatency, AppSettings.ExecLogColRealizedPnl, AppSettings.ExecLogColStatus])
            compare(findChild(findChild(c.table, "FilterAll"), "FilterCaption").text, AppSettings.TerminalFilterAll)
            compare(findChild(findChild(c.table, "FilterActive"), "FilterCaption").text, AppSettings.TerminalFilterActive)
            compare(findChild(findChild(c.table, "FilterFailed"), "FilterCaption").text, AppSettings.TerminalFilterFailed)
            compare(findChild(findChild(c.table, "SetsCountPill"), "PillText").text, "4 个集合")
            compare(rowOf(c.table, c.sets[0]), rowBefore, "the set row is not rebuilt")
            compare(legRows(rowBefore)[0], legBefore, "nor its leg rows")
            compare(cellText(legBefore, "LegStatusCell").text, "—", "a leg without a status of its own")
        }

        // The sample rows the gallery shows change language in place, in time for the leg rows,
        // which read their texts again when the language code is announced.
        function test_sampleLegsFollowALanguageSwitchInPlace() {
            const vm = createTemporaryObject(vmComponent, scene)
            vm.fillSampleSets(7)
            const table = makeTable(vm)
            const failed = vm.setAt(6)
            mouseClick(findChild(rowOf(table, failed), "SetRowButton"))
            const legs = legRows(rowOf(table, failed))
            compare(findChild(legs[0], "SideBadge").text, "Buy")
            compare(cellText(legs[1], "LegStatusCell").text, "rejected")
            compare(cellText(legs[0], "SlippageCell").text, "improved 0.6 pts")

            AppSettings.UseChineseCommand.Execute(undefined)
            compare(legRows(rowOf(table, failed))[0], legs[0], "the leg row is not rebuilt")
            compare(findChild(legs[0], "SideBadge").text, AppSettings.Translate("OrderSideBuy"))
            compare(findChild(legs[1], "SideBadge").text, AppSettings.Translate("OrderSideSell"))
            compare(cellText(legs[1], "LegStatusCell").text, "已拒绝")
            compare(cellText(legs[0], "SlippageCell").text,
                    AppSettings.Translate("ExecLogSlipImprovementFmt").replace("{0}", "0.6 pts"))
            verify(cellText(legs[0], "SlippageCell").text !== "improved 0.6 pts")

            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(findChild(legs[0], "SideBadge").text, "Buy")
            compare(cellText(legs[1], "LegStatusCell").text, "rejected")
        }

        function test_withoutAHomeViewModelOnlyTheFallbackLabel_data() {
            return [
                { tag: "missing", make: function() { return null } },
                { tag: "foreign", make: function() { return createTemporaryObject(foreignComponent, scene) } },
            ]
        }
        function test_withoutAHomeViewModelOnlyTheFallbackLabel(data) {
            const table = makeTable(data.make())
            compare(table.settings, FallbackSettings)
            compare(findChild(table, "Title").text, "")
            compare(findChild(findChild(table, "FilterAll"), "FilterCaption").text, "")
            compare(shownRows(table).length, 0)
            mouseClick(findChild(table, "FilterFailed"))
        }

        function test_aNarrowTableScrollsSidewaysUnderAFixedTitle() {
            const vm = createTemporaryObject(vmComponent, scene)
            vm.fillSampleSets(60)
            const table = makeTable(vm, { width: 700, height: 400 })
            const scroller = findChild(table, "HorizontalScroller")
            compare(scroller.contentWidth, 1280)
            verify(findChild(table, "HorizontalScrollBar").size < 1, "the sideways bar has something to scroll")
            compare(findChild(table, "HorizontalScrollBar").policy, B.ScrollBar.AlwaysOn, "the sideways bar shows before any scroll")
            const header = findChild(table, "ColumnHeader")
            const title = findChild(table, "Title")
            const titleX = title.mapToItem(table, 0, 0).x
            const headerX = header.mapToItem(table, 0, 0).x
            const firstRow = shownRows(table)[0]
            const rowX = firstRow.mapToItem(table, 0, 0).x

            scroller.contentX = 200
            compare(header.mapToItem(table, 0, 0).x, headerX - 200)
            compare(firstRow.mapToItem(table, 0, 0).x, rowX - 200, "the rows scroll sideways with the header")
            compare(title.mapToItem(table, 0, 0).x, titleX, "the title does not scroll")

            const list = findChild(table, "SetList")
            const headerY = header.mapToItem(table, 0, 0).y
            list.contentY = 500
            compare(header.mapToItem(table, 0, 0).y, headerY, "the column header stays above the list")
            verify(findChild(table, "VerticalScrollBar").position > 0)

            const wide = makeTable(vm, { width: 1300 })
            verify(findChild(wide, "HorizontalScrollBar").size >= 1, "a wide table has nothing to scroll sideways")
            compare(findChild(wide, "HorizontalScrollBar").policy, B.ScrollBar.AsNeeded)
        }

        function test_tenThousandSetsBuildAboutTwoScreensOfRows() {
            const vm = createTemporaryObject(vmComponent, scene)
            vm.fillSampleSets(10000)
            const table = makeTable(vm)
            const list = findChild(table, "SetList")
            compare(list.count, 10000)
            const perScreen = list.height / 38
            // Rows in use lie within the view and its cache; the rest wait in the pool for reuse.
            const inUse = function() {
                let n = 0
                for (const child of kids(list.contentItem)) {
                    if (child.objectName === "SetRow" && child.y + child.height > list.contentY - list.cacheBuffer
                            && child.y < list.contentY + list.height + list.cacheBuffer)
                        ++n
                }
                return n
            }
            verify(inUse() <= 1.6 * perScreen, inUse() + " rows at the top for " + perScreen + " a screen")
            for (let page = 1; page <= 2; ++page) {
                list.contentY = 5000 * 38 + page * list.height
                waitForItemPolished(list)
            }
            verify(inUse() <= 2.3 * perScreen, inUse() + " rows for " + perScreen + " a screen")
            // The list fills its cache once it is idle for a moment.
            tryVerify(function() { return inUse() >= 1.7 * perScreen }, 60000, "the cache above and below fills")
            verify(inUse() <= 2.3 * perScreen, inUse() + " rows for " + perScreen + " a screen")
            verify(list.contentItem.children.length <= 3.5 * perScreen, list.contentItem.children.length + " rows in all")
        }

        // Over the real Home model whose ledger read fails as a damaged one does: the list says
        // so, counts nothing, and Retry (a real click) reads again and shows the sets.
        // The real Home model: a running set whose legs' profits are not read shows "—" in the
        // neutral colour for the set and each leg, never +$0.00; read again once closed, the
        // brokers' figures in their colours.
        function test_aRunningSetsUnreadProfitsAreDashesUntilRead() {
            const vm = TabModels.homeReading(createTemporaryObject(ownerComponent, scene), 1)
            tryVerify(() => vm.Sets.Count === 1, 10000)
            const table = makeTable(vm)
            let row = firstShown(table)
            verify(row)
            compare(cellText(row, "PnlText").text, "\u2014")
            same(findChild(row, "PnlText").color, Theme.NorvMutedBrush)
            // The newest set comes selected and expanded; a click opens it where it did not.
            UiTest.render(table)
            if (legRows(row).length !== 2)
                mouseClick(findChild(row, "SetRowButton"))
            tryVerify(() => firstShown(table) && legRows(firstShown(table)).length === 2, 5000)
            let legs = legRows(firstShown(table))
            for (const leg of legs)
                compare(findChild(leg, "PnlText").text, "\u2014")
        }

        // Read again once closed, the brokers' figures in their colours.
        function test_aRunningSetReadAgainOnceClosedShowsTheBrokersFigures() {
            const vm = TabModels.homeReading(createTemporaryObject(ownerComponent, scene), 1)
            tryVerify(() => vm.Sets.Count === 1, 10000)
            const table = makeTable(vm)
            let row = firstShown(table)
            verify(row)
            let legs
            vm.RetryLedgerReadCommand.Execute(undefined)
            tryVerify(() => {
                const shown = firstShown(table)
                return shown && cellText(shown, "PnlText").text === "-$4.60"
            }, 10000)
            row = firstShown(table)
            same(findChild(row, "PnlText").color, Theme.NorvDangerBrush)
            // The set read again comes back as a new row, collapsed or as the selection left it.
            if (legRows(row).length !== 2) {
                UiTest.render(table)
                mouseClick(findChild(row, "SetRowButton"))
            }
            tryVerify(() => firstShown(table) && legRows(firstShown(table)).length === 2, 5000)
            legs = legRows(firstShown(table))
            compare(legs.map(leg => findChild(leg, "PnlText").text), ["+$17.90", "-$22.50"])
        }

        function test_aFailedReadShowsRetryWhichReadsAgain() {
            const vm = TabModels.homeFailing(createTemporaryObject(ownerComponent, scene), 1)
            tryVerify(() => vm.LedgerReadFailed, 10000)
            const table = makeTable(vm)
            const failed = findChild(table, "ReadFailed")
            verify(failed.visible)
            verify(!findChild(table, "SetList").visible)
            compare(findChild(table, "SetsCountPill").text, "\u2014 sets")
            compare(findChild(table, "OrdersCountPill").text, "\u2014 orders")
            compare(findChild(failed, "LedgerReadFailedBanner").title, "The ledger could not be read.")
            const retry = findChild(failed, "LedgerRetryButton")
            verify(retry.visible && retry.width > 0)
            UiTest.render(table)
            mouseClick(retry, retry.width / 2, retry.height / 2)
            tryVerify(() => !vm.LedgerReadFailed && vm.Sets.Count > 0, 10000)
            verify(!failed.visible)
            verify(findChild(table, "SetList").visible)
            compare(findChild(table, "SetsCountPill").text, vm.Sets.Count + " sets")
        }
    }
}
