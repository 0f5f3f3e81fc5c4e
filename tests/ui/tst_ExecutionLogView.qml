import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing
import Norv.Testing.Tabs

Item {
    id: scene
    width: 1600
    height: 900

    Component { id: viewComponent; ExecutionLogView { width: 1600; height: 900 } }
    Component { id: ownerComponent; QtObject {} }
    SignalSpy { id: settled; signalName: "LoadsSettled" }

    TestCase {
        id: testCase
        name: "ExecutionLogView"
        when: windowShown

        property var view: null
        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            if (view)
                view.viewModel = null
            view = null
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function owner() { return createTemporaryObject(ownerComponent, scene) }
        function makeView(vm, props) {
            view = createTemporaryObject(viewComponent, scene, Object.assign({ viewModel: vm }, props || {}))
            UiTest.render(view)
            return view
        }
        function sampleView(props) { return makeView(TabModels.history(owner(), false), props) }
        function table(name) { return findChild(view, name) }
        function rowsOf(tableName, rowName) {
            const list = table(tableName).list
            waitForItemPolished(list)
            UiTest.render(view)
            const rows = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const child = list.contentItem.children[i]
                // Rows on screen only: the list also keeps some made ahead, below the fold.
                const top = child.mapToItem(view, 0, 0).y
                if (child.objectName === rowName && child.visible && top >= 0 && top + 60 < view.height)
                    rows.push(child)
            }
            rows.sort((a, b) => a.y - b.y)
            return rows
        }
        function header(tableName) { return findChild(table(tableName), "HeaderCells") }
        // A row's or header's column cells, without the repeater that makes them.
        function columnsOf(item) {
            const cells = []
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].delegate === undefined)
                    cells.push(item.children[i])
            }
            return cells
        }
        function clickItem(item) {
            verify(item.visible, item.objectName + " is shown")
            // A row just made is laid out on the next polish.
            tryVerify(() => item.width > 0 && item.height > 0, 60000)
            UiTest.render(view)
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function hasClass(item, name) { return item.styleClasses.indexOf(name) >= 0 }
        function activeOf(names) { return names.filter(n => hasClass(findChild(view, n), "active")) }
        function xIn(item) { return item.mapToItem(view, 0, 0).x }

        // At the minimum window and the default one, in both languages, a row's P/L and status
        // are inside the table's view and nothing scrolls sideways.
        function test_pnlAndStatusFitTheWindowWithoutScrollingSideways_data() {
            const cases = []
            for (const width of [960, 1280])
                for (const lang of ["en", "zh"])
                    for (const tab of ["sets", "orders"])
                        cases.push({ tag: width + " " + lang + " " + tab, width: width, lang: lang, tab: tab })
            return cases
        }
        function test_pnlAndStatusFitTheWindowWithoutScrollingSideways(data) {
            if (data.lang === "zh")
                AppSettings.UseChineseCommand.Execute(undefined)
            const vm = TabModels.history(owner(), false)
            settled.target = vm
            settled.clear()
            makeView(vm, { width: data.width, height: 640 })
            if (data.tab === "orders")
                vm.SelectOrdersTabCommand.Execute(undefined)
            const tableName = data.tab === "sets" ? "SetsTable" : "OrdersTable"
            const rowName = data.tab === "sets" ? "SetRow" : "OrderRow"
            tryVerify(() => rowsOf(tableName, rowName).length > 0, 60000)
            const scroller = table(tableName).scroller
            verify(scroller.contentWidth <= scroller.width + 0.5, scroller.contentWidth + " in " + scroller.width)
            const row = rowsOf(tableName, rowName)[0]
            for (const name of ["PnlText", "StatusBadge"]) {
                const item = findChild(row, name)
                const x = item.mapToItem(scroller, 0, 0).x
                verify(x >= 0 && x + item.width <= scroller.width + 0.5, name + " at " + x + "+" + item.width + " in " + scroller.width)
            }
        }

        // An open set's legs at the window's sizes, in both languages, one leg's close refused
        // by its broker: every leg row has the same columns, and every text of a leg lies inside
        // its own column (the account's column too, which takes what the others leave; the
        // refusal ends in an ellipsis in the status column), so none runs over its neighbour.
        function test_legTextsStayInTheirColumns_data() {
            const cases = []
            for (const width of [960, 1280])
                for (const lang of ["en", "zh"])
                    cases.push({ tag: width + " " + lang, width: width, lang: lang })
            return cases
        }
        function test_legTextsStayInTheirColumns(data) {
            if (data.lang === "zh")
                AppSettings.UseChineseCommand.Execute(undefined)
            makeView(TabModels.historyCloseRefused(owner()), { width: data.width, height: 900 })
            const open = rowsOf("SetsTable", "SetRow").find(r => r.expanded)
            verify(open)
            const refused = open.row.Legs[1].StatusText
            verify(refused.indexOf("Market is closed") >= 0, refused)
            UiTest.render(view)
            const legs = []
            const collect = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === "LegRow")
                        legs.push(child)
                    else
                        collect(child)
                }
            }
            collect(findChild(open, "LegsFrame"))
            verify(legs.length >= 2)
            compare(findChild(legs[1], "StatusBadge").text, refused)
            // At the default window the refusal is shown whole.
            if (data.width === 1280 && data.lang === "en")
                verify(!findChild(legs[1], "StatusBadge").truncated, refused)
            const cellsOf = leg => columnsOf(findChild(leg, "LegCells"))
            const first = cellsOf(legs[0])
            // The status column is as wide as the widest status needs (or its least), no wider:
            // the rest is the account's.
            const need = Math.ceil(Math.max(...legs.map(leg => findChild(leg, "StatusBadge").implicitWidth)))
            verify(first[first.length - 1].width <= Math.max(110, need), first[first.length - 1].width + " for " + need)
            for (const leg of legs) {
                const cells = cellsOf(leg)
                compare(cells.length, first.length)
                for (let i = 0; i < cells.length; ++i) {
                    compare(xIn(cells[i]), xIn(first[i]), "column " + i)
                    compare(cells[i].width, first[i].width, "width " + i)
                    verify(cells[i].width > 0, "column " + i + " has room")
                    const left = xIn(cells[i])
                    const right = left + cells[i].width
                    const texts = item => {
                        if (!item.visible)
                            return
                        if (item.contentWidth !== undefined && item.truncated !== undefined && item.text !== "") {
                            const align = item.horizontalAlignment
                            const offset = align === Text.AlignRight ? item.width - item.contentWidth : 0
                            const x = xIn(item) + offset
                            verify(x >= left - 0.5 && x + item.contentWidth <= right + 0.5,
                                   item.objectName + " \"" + item.text + "\" at " + x + "+" + item.contentWidth
                                   + " in column " + i + " " + left + ".." + right)
                        }
                        for (let k = 0; k < item.children.length; ++k)
                            texts(item.children[k])
                    }
                    texts(cells[i])
                }
            }
        }

        // At the default window, in both languages, every caption of either table's header is
        // whole (broken over lines if need be, never cut) and inside its own column, so no two run
        // into each other.
        function test_captionsAreWholeInTheirColumnsAt1280_data() {
            const cases = []
            for (const lang of ["en", "zh"])
                for (const tab of ["sets", "orders"])
                    cases.push({ tag: lang + " " + tab, lang: lang, tab: tab })
            return cases
        }
        function test_captionsAreWholeInTheirColumnsAt1280(data) {
            if (data.lang === "zh")
                AppSettings.UseChineseCommand.Execute(undefined)
            const vm = TabModels.history(owner(), false)
            makeView(vm, { width: 1280, height: 820 })
            if (data.tab === "orders")
                vm.SelectOrdersTabCommand.Execute(undefined)
            const tableName = data.tab === "sets" ? "SetsTable" : "OrdersTable"
            tryVerify(() => rowsOf(tableName, data.tab === "sets" ? "SetRow" : "OrderRow").length > 0, 60000)
            UiTest.render(view)
            const cells = columnsOf(header(tableName))
            let shown = 0
            for (let i = 0; i < cells.length; ++i) {
                const left = xIn(cells[i])
                const right = left + cells[i].width
                const texts = item => {
                    if (!item.visible)
                        return
                    if (item.truncated !== undefined && item.text !== "") {
                        ++shown
                        verify(!item.truncated, "\"" + item.text + "\" is cut in column " + i + " of " + cells[i].width)
                        const offset = item.horizontalAlignment === Text.AlignRight ? item.width - item.contentWidth : 0
                        const x = xIn(item) + offset
                        verify(x >= left - 0.5 && x + item.contentWidth <= right + 0.5,
                               "\"" + item.text + "\" at " + x + "+" + item.contentWidth + " in column " + i + " "
                               + left + ".." + right)
                    }
                    for (let k = 0; k < item.children.length; ++k)
                        texts(item.children[k])
                }
                texts(cells[i])
            }
            verify(shown >= 10, shown + " captions")
        }

        // The lifecycle's last step of a set as the ledger holds it, in both languages: a set
        // left to the user after its broker refused a close says its close was refused (no time,
        // a failure's dot), a closed one that its close was confirmed and when; each in the
        // language table's words, never a code, and never the open's step in the close's place.
        function test_theLifecycleEndsAsTheLedgerHoldsTheSet_data() {
            return [{ tag: "en", lang: "en" }, { tag: "zh", lang: "zh" }]
        }
        function test_theLifecycleEndsAsTheLedgerHoldsTheSet(data) {
            if (data.lang === "zh")
                AppSettings.UseChineseCommand.Execute(undefined)
            makeView(TabModels.historyEnded(owner()), { width: 1280, height: 900 })
            tryVerify(() => rowsOf("SetsTable", "SetRow").length === 2, 60000)
            const rows = rowsOf("SetsTable", "SetRow")
            const refused = rows.find(r => r.row.Id === "SI-1-set-2")
            const closed = rows.find(r => r.row.Id === "SI-1-set-1")
            verify(refused && closed)
            if (!closed.expanded)
                clickItem(findChild(closed, "SetRowButton"))
            tryVerify(() => refused.expanded && closed.expanded && !!findChild(closed, "Timeline"), 60000)
            UiTest.render(view)
            const s = AppSettings
            const upper = key => s.Translate(key).toLocaleUpperCase()
            // What the closing card shows, as drawn.
            const shownIn = item => {
                const texts = []
                const visit = node => {
                    if (!node || node.visible === false)
                        return
                    if (node.text !== undefined && node.contentWidth !== undefined && node.text !== "")
                        texts.push(node.text)
                    for (let i = 0; i < node.children.length; ++i)
                        visit(node.children[i])
                }
                visit(item)
                return texts
            }
            const cases = [
                { row: refused, last: upper("ExecLogStepCloseRefused"), failure: true, timed: false },
                { row: closed, last: upper("ExecLogStepCloseConfirmed"), failure: false, timed: true },
            ]
            for (const c of cases) {
                const timeline = findChild(c.row, "Timeline")
                const tag = c.row.row.Id + ": "
                compare(timeline.step3Label, s.ExecLogStepCloseSubmittedUpper, tag + "its close was sent")
                verify(timeline.step3Time !== "\u2014", tag + "with the time it was sent")
                compare(timeline.step4Label, c.last, tag + "the last step")
                compare(timeline.isStep4Failure, c.failure, tag + "a failure's dot")
                compare(timeline.step4Time !== "\u2014", c.timed, tag + timeline.step4Time)
                const closing = shownIn(findChild(timeline, "ClosingCard"))
                verify(closing.indexOf(c.last) >= 0, tag + JSON.stringify(closing))
                for (const wrong of [s.ExecLogStepOpenConfirmedUpper, upper("ExecLogStepFailed"), upper("ExecLogStepInFlight")])
                    verify(closing.indexOf(wrong) < 0, tag + "\"" + wrong + "\" in the close's card")
                for (const text of shownIn(timeline))
                    verify(!/[A-Za-z]+_[A-Za-z]+|ExecLog/.test(text), tag + "a code shown: " + text)
            }
            // The refused leg says so with its broker's words; the set is not shown failed.
            const refusedLeg = refused.row.Legs.find(leg => leg.Ticket === "82749801")
            verify(refusedLeg.StatusText.indexOf("Market is closed") >= 0, refusedLeg.StatusText)
            verify(findChild(refused, "Timeline").step2Time !== "\u2014", "its open was confirmed")
        }

        function test_exactlyOneActiveTabAndRangeButton() {
            const vm = TabModels.history(owner(), false)
            settled.target = vm
            settled.clear()
            makeView(vm)
            const tabs = ["SetsTab", "OrdersTab"]
            const ranges = ["Range1H", "Range24H", "Range7D", "RangeAll"]
            compare(activeOf(tabs), ["SetsTab"])
            compare(activeOf(ranges), ["Range7D"])
            verify(hasClass(findChild(findChild(view, "SetsTab"), "TabCount"), "active"))

            clickItem(findChild(view, "OrdersTab"))
            verify(vm.IsOrdersTab)
            compare(activeOf(tabs), ["OrdersTab"])
            verify(!hasClass(findChild(findChild(view, "SetsTab"), "TabCount"), "active"))
            verify(hasClass(findChild(findChild(view, "OrdersTab"), "TabCount"), "active"))

            for (const name of ["Range1H", "RangeAll", "Range24H"]) {
                const before = settled.count
                clickItem(findChild(view, name))
                compare(activeOf(ranges), [name])
                // Each range starts a load of its own; let it land before the next.
                tryVerify(() => settled.count > before, 60000)
                compare(activeOf(ranges), [name])
            }
        }

        function test_tabCountsAndFixedCaptionsAcrossLanguages() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            compare(findChild(findChild(view, "SetsTab"), "TabCountText").text, "" + vm.TotalSetCount)
            compare(findChild(findChild(view, "OrdersTab"), "TabCountText").text, "" + vm.TotalOrderCount)
            const units = () => [0, 1, 2, 3, 4].map(i => findChild(view, "KpiTile" + i).unit)
            // The sets figure carries no unit: its caption says what it counts.
            compare(units(), ["", "", "%", "MS", ""])
            compare(findChild(view, "KpiTile4").delta, "")
            const captions = () => ["Range1H", "Range24H", "Range7D", "RangeAll"].map(n => findChild(view, n).text)
            compare(captions(), ["1H", "24H", "7D", "All"])

            AppSettings.UseChineseCommand.Execute(undefined)
            compare(captions().slice(0, 3), ["1H", "24H", "7D"])
            verify(captions()[3] !== "All")
            compare(units(), ["", "", "%", "MS", ""])
            compare(findChild(findChild(view, "SetsTab"), "TabCaption").text, AppSettings.ExecLogTabSets)
        }

        function test_sortHeadersCycleGlyphsAndAnEmptyIndicatorKeepsItsPlace() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            const orders = findChild(header("SetsTable"), "SortOrders")
            const basis = findChild(header("SetsTable"), "SortCandidateBasis")
            const glyph = b => findChild(b, "SortGlyph")
            const caption = b => findChild(b, "SortCaption")
            // No sort column yet: every indicator is empty and still 8 wide.
            compare(glyph(orders).text, "")
            compare(glyph(orders).width, 8)
            const basisX = xIn(caption(basis))

            clickItem(orders)
            compare(glyph(orders).text, "↓")
            compare(glyph(basis).text, "")
            compare(glyph(basis).width, 8)
            compare(xIn(caption(basis)), basisX, "an unsorted caption stays put")
            clickItem(orders)
            compare(glyph(orders).text, "↑")
            clickItem(basis)
            compare(glyph(orders).text, "")
            compare(glyph(basis).text, "↓")
            compare(glyph(orders).width, 8)
        }

        function test_typingFiltersAndAnEmptyResultShowsTheEmptyText() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            const all = vm.Sets.Count
            verify(all > 1)
            const box = findChild(view, "SearchBox")
            mouseClick(box, 10, box.height / 2)
            verify(box.activeFocus)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_U)
            compare(vm.Query, "xau")
            verify(vm.Sets.Count > 0 && vm.Sets.Count < all, "filtered to the gold sets")
            verify(findChild(table("SetsTable"), "HorizontalScroller").visible)

            keyClick(Qt.Key_Q)
            keyClick(Qt.Key_Q)
            compare(vm.Sets.Count, 0)
            const empty = findChild(table("SetsTable"), "EmptyState")
            verify(empty.visible)
            compare(findChild(empty, "EmptyText").text, "No execution sets match the current filters.")
            verify(!findChild(table("SetsTable"), "HorizontalScroller").visible, "header and rows hidden")

            for (let i = 0; i < 5; ++i)
                keyClick(Qt.Key_Backspace)
            compare(vm.Query, "")
            compare(vm.Sets.Count, all)
            verify(!empty.visible)
        }

        function test_aKeystrokeThatKeepsTheOpenSetKeepsItsRowAndDetail() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            const open = rowsOf("SetsTable", "SetRow").find(r => r.expanded)
            verify(open)
            const detail = findChild(open, "Detail")
            const leg = findChild(open, "LegRow")
            verify(detail && leg)
            const all = vm.Sets.Count
            const box = findChild(view, "SearchBox")
            mouseClick(box, 10, box.height / 2)
            // The open set's number, typed digit by digit, narrows the list around it.
            const digits = open.row.Id.split("-").pop()
            for (const digit of digits) {
                keyClick(digit)
                const shown = rowsOf("SetsTable", "SetRow").find(r => r.expanded)
                verify(shown === open, "the same row after " + vm.Query)
                verify(findChild(shown, "Detail") === detail && findChild(shown, "LegRow") === leg)
            }
            verify(vm.Sets.Count < all)
            for (let i = 0; i < digits.length; ++i)
                keyClick(Qt.Key_Backspace)
            compare(vm.Sets.Count, all)
            const back = rowsOf("SetsTable", "SetRow").find(r => r.expanded)
            verify(back === open && findChild(back, "Detail") === detail)
            verify(detail.visible)
        }

        function test_rowsLeftByAKeystrokeComeBackShowingTheirOwnRows() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            const box = findChild(view, "SearchBox")
            mouseClick(box, 10, box.height / 2)
            const showsItsOwn = (tableName, rowName, idText, id) => {
                const rows = rowsOf(tableName, rowName)
                verify(rows.length > 0)
                for (const r of rows) {
                    compare(findChild(r, idText).text, r.row[id])
                    // An order's badge carries its short status; a set's its status.
                    compare(findChild(r, "StatusBadge").text,
                            r.row.StatusBadgeText !== undefined ? r.row.StatusBadgeText : r.row.StatusText)
                    compare(findChild(r, "DetailLoader").visible, r.row.IsExpanded === true, r.row[id])
                }
            }
            // Gold first, then back to all, on both tabs: rows leave and others take their place.
            for (const [tab, tableName, rowName, idText, id] of [["SetsTab", "SetsTable", "SetRow", "IdText", "Id"],
                                                                   ["OrdersTab", "OrdersTable", "OrderRow", "TicketText", "TicketLabel"]]) {
                clickItem(findChild(view, tab))
                mouseClick(box, 10, box.height / 2)
                showsItsOwn(tableName, rowName, idText, id)
                for (const key of [Qt.Key_X, Qt.Key_A, Qt.Key_G]) {
                    keyClick(key)
                    showsItsOwn(tableName, rowName, idText, id)
                }
                for (let i = 0; i < 3; ++i)
                    keyClick(Qt.Key_Backspace)
                compare(vm.Query, "")
                showsItsOwn(tableName, rowName, idText, id)
            }
        }

        function test_emptyLogShowsEachTabsEmptyText() {
            makeView(TabModels.history(owner(), true))
            const sets = findChild(table("SetsTable"), "EmptyState")
            verify(sets.visible)
            compare(findChild(sets, "EmptyText").text, "No execution sets match the current filters.")
            verify(!findChild(table("SetsTable"), "HorizontalScroller").visible)
            clickItem(findChild(view, "OrdersTab"))
            verify(!table("SetsTable").visible)
            const orders = findChild(table("OrdersTable"), "EmptyState")
            verify(orders.visible)
            compare(findChild(orders, "EmptyText").text, "No orders match the current filters.")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(orders, "EmptyText").text, AppSettings.ExecLogNoOrdersMatch)
            verify(findChild(orders, "EmptyText").text !== "No orders match the current filters.")
        }

        function test_selectsSwapByTabAndKeepTheirValues() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            const setStatus = findChild(view, "SetStatusSelect")
            const strategy = findChild(view, "StrategySelect")
            const orderStatus = findChild(view, "OrderStatusSelect")
            const side = findChild(view, "SideSelect")
            verify(setStatus.visible && strategy.visible && !orderStatus.visible && !side.visible)
            verify(findChild(view, "AccountSelect").visible)

            // Choose the second set status with the mouse.
            clickItem(setStatus)
            tryVerify(() => setStatus.popup.opened, 60000)
            const wanted = vm.SetStatusFilters[1]
            const popupList = setStatus.popup.contentItem
            waitForItemPolished(popupList)
            const item = popupList.itemAtIndex(1)
            mouseClick(item, item.width / 2, item.height / 2)
            compare(vm.SetStatusFilter, wanted.Value)
            compare(setStatus.currentText, wanted.Label)

            clickItem(findChild(view, "OrdersTab"))
            verify(!setStatus.visible && !strategy.visible && orderStatus.visible && side.visible)
            compare(xIn(orderStatus), xIn(setStatus))
            compare(xIn(side), xIn(strategy))
            clickItem(findChild(view, "SetsTab"))
            verify(setStatus.visible && strategy.visible)
            compare(vm.SetStatusFilter, wanted.Value)
            compare(setStatus.currentText, wanted.Label)
        }

        function test_aClickExpandsARowAndASecondCollapsesIt() {
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            const rows = rowsOf("SetsTable", "SetRow")
            verify(rows.length > 2)
            // The load opened one set (its first); the others are closed.
            compare(rows.filter(r => r.expanded).length, 1)
            const other = rows.find(r => r.expanded)
            const row = rows.find(r => !r.expanded)
            const button = findChild(row, "SetRowButton")
            const chevron = findChild(row, "Chevron")
            // The summary holds the two-line time cell once laid out.
            tryVerify(() => button.height > 30, 60000)
            compare(findChild(row, "DetailLoader").visible, false)
            tryCompare(row, "height", button.height, 60000, "a closed detail takes no space")

            clickItem(button)
            verify(row.row.IsExpanded)
            verify(hasClass(button, "expanded"))
            verify(hasClass(chevron, "chevOpen"))
            compare(chevron.rotation, 90)
            const detail = findChild(row, "Detail")
            verify(detail && detail.visible)
            tryVerify(() => row.height > button.height, 60000)
            verify(other.expanded, "opening one leaves the others as they are")

            clickItem(button)
            verify(!row.row.IsExpanded)
            verify(!hasClass(button, "expanded"))
            verify(!hasClass(chevron, "chevOpen"))
            compare(chevron.rotation, 0)
            verify(!findChild(row, "DetailLoader").visible)

            // The orders table's rows toggle the same way.
            clickItem(findChild(view, "OrdersTab"))
            const order = rowsOf("OrdersTable", "OrderRow")[0]
            verify(!order.expanded)
            clickItem(findChild(order, "SummaryButton"))
            verify(order.row.IsExpanded)
            verify(findChild(order, "Detail").visible)
            verify(hasClass(findChild(order, "SummaryButton"), "expanded"))
            clickItem(findChild(order, "SummaryButton"))
            verify(!order.row.IsExpanded)
        }

        function test_headerAndRowCellsLineUpAlsoAfterHorizontalScrolling() {
            sampleView({ width: 900 })
            for (const [tableName, rowName, tab] of [["SetsTable", "SetRow", "SetsTab"], ["OrdersTable", "OrderRow", "OrdersTab"]]) {
                clickItem(findChild(view, tab))
                const scroller = findChild(table(tableName), "HorizontalScroller")
                verify(scroller.contentWidth > scroller.width, tableName + " is wider than the page")
                const heads = header(tableName)
                const cells = findChild(rowsOf(tableName, rowName)[0], "Cells")
                UiTest.render(view)
                const lineUp = () => {
                    const headCells = columnsOf(heads)
                    const rowCells = columnsOf(cells)
                    compare(headCells.length, 13)
                    compare(rowCells.length, 13)
                    for (let i = 0; i < 13; ++i) {
                        compare(xIn(headCells[i]), xIn(rowCells[i]), tableName + " column " + i)
                        compare(headCells[i].width, rowCells[i].width, tableName + " width " + i)
                    }
                }
                lineUp()
                const before = xIn(columnsOf(heads)[1])
                // Scroll the table sideways with the wheel, as a user would.
                mouseWheel(scroller, scroller.width / 2, 60, -480, 0)
                UiTest.advanceAnimations(2000)
                tryVerify(() => scroller.contentX > 0 && !scroller.moving, 60000)
                verify(xIn(columnsOf(heads)[1]) < before, "the header moved with the rows")
                lineUp()
                scroller.contentX = 0
            }
        }

        function test_aLanguageSwitchReTextsAnOpenRow() {
            makeView(TabModels.history(owner(), false))
            clickItem(findChild(view, "OrdersTab"))
            const order = rowsOf("OrdersTable", "OrderRow")[0]
            clickItem(findChild(order, "SummaryButton"))
            const card = findChild(order, "OrderCard")
            compare(findChild(card, "Heading").text, "ORDER")
            const side = findChild(order, "SideText")
            const englishSide = side.text
            verify(englishSide === "Buy" || englishSide === "Sell")

            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(card, "Heading").text, "订单")
            compare(side.text, englishSide === "Buy" ? "买入" : "卖出")
            compare(findChild(order, "Timeline").step1Offset, "+0ms")
            verify(order.row.IsExpanded, "still open")
        }

        function test_tonesWinOverValueAndOwnColoursAndFollowTheTheme() {
            makeView(TabModels.history(owner(), false))
            const open = rowsOf("SetsTable", "SetRow").find(r => r.expanded)
            verify(open)
            // Let the detail's layouts settle before reading colours.
            UiTest.render(open)
            const pnl = findChild(open, "PnlValue")
            verify(hasClass(pnl, "execKvV"))
            const tone = open.row.PnlIsPositive ? "pnlPos" : "pnlNeg"
            verify(hasClass(pnl, tone))
            const brush = () => tone === "pnlPos" ? Theme.NorvAccentBrush : Theme.NorvDangerBrush
            compare(pnl.color, brush())
            // A running set has no close basis: "—" in the value colour, no tone.
            const exit = findChild(open, "ExitBasisValue")
            if (!open.row.ExitBasisIsPositive && !open.row.ExitBasisIsNegative) {
                verify(!hasClass(exit, "pnlPos") && !hasClass(exit, "pnlNeg"))
                compare(exit.color, Theme.NorvTextBrush)
            }
            // A leg's side and lot carry the side's tone over their own text colour.
            const leg = findChild(open, "LegRow")
            const sideLot = findChild(leg, "SideLotText")
            compare(sideLot.color, leg.leg.SideIsBuy ? Theme.NorvAccentBrush : Theme.NorvDangerBrush)
            // The trigger is not recorded, so it shows a dash; the time in force stays "IOC".
            compare(findChild(open, "TriggerValue").text, "—")
            compare(findChild(open, "TifValue").text, "IOC")

            const light = Qt.color(pnl.color)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            verify(findChild(open, "PnlValue") === pnl, "recoloured in place")
            compare(pnl.color, brush())
            compare(sideLot.color, leg.leg.SideIsBuy ? Theme.NorvAccentBrush : Theme.NorvDangerBrush)
            verify(!Qt.colorEqual(pnl.color, light) || !Qt.colorEqual(Theme.NorvTextBrush, "#000000"))
        }

        function test_anotherContextShowsNoData() {
            makeView(createTemporaryObject(ownerComponent, scene))
            verify(view.vm === null)
            verify(findChild(table("SetsTable"), "EmptyState").visible)
            // Without a model the sets table stands with its empty text.
            compare(activeOf(["SetsTab", "OrdersTab"]), ["SetsTab"])
            clickItem(findChild(view, "RangeAll"))
            compare(activeOf(["Range1H", "Range24H", "Range7D", "RangeAll"]), [])
        }

        function test_disposingTheModelUnderItsShownOrdersLeavesAnEmptyPage() {
            // The model holds the only reference to its settings; the page flips back to the
            // sets tab once it hears the model went, and must find nothing left to draw. Deleted
            // from C++ as its owner does: a destroy() from QML would hide its lists from the page.
            const vm = TabModels.history(owner(), false)
            makeView(vm)
            clickItem(findChild(view, "OrdersTab"))
            verify(rowsOf("OrdersTable", "OrderRow").length > 0)
            TabModels.deleteNow(vm)
            tryVerify(() => view.vm === null, 60000)
            UiTest.render(view)
            verify(table("SetsTable").visible)
            verify(findChild(table("SetsTable"), "EmptyState").visible)
            compare(rowsOf("SetsTable", "SetRow").length, 0)
        }
    

        // A read that fails says so in the tables' place, counts nothing, and Retry (a real
        // click) reads again and shows the log.
        function test_aFailedReadShowsRetryWhichReadsAgain() {
            const vm = TabModels.historyFailing(owner(), 1)
            tryVerify(() => vm.LedgerReadFailed, 10000)
            makeView(vm)
            const failed = findChild(view, "ReadFailed")
            verify(failed.visible)
            verify(!table("SetsTable").visible)
            for (let i = 0; i < 5; ++i)
                compare(findChild(findChild(view, "KpiTile" + i), "ValueText").text, "\u2014")
            compare(vm.KpiPnlValue, "\u2014")
            compare(findChild(findChild(view, "SetsTab"), "TabCountText").text, "\u2014")
            const retry = findChild(failed, "LedgerRetryButton")
            verify(retry.visible && retry.width > 0)
            mouseClick(retry, retry.width / 2, retry.height / 2)
            tryVerify(() => !vm.LedgerReadFailed && vm.Sets.Count > 0, 10000)
            verify(!failed.visible)
            verify(table("SetsTable").visible)
            verify(findChild(findChild(view, "SetsTab"), "TabCountText").text !== "\u2014")
        }
    }
}
