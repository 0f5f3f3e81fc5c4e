import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Ui

Item {
    id: scene
    width: 1320
    height: 1000

    Component { id: vmComponent; FakeTerminalViewModel {} }
    Component { id: setComponent; FakeExecutionSetItem {} }
    Component { id: legComponent; FakeOrderLeg {} }
    Component { id: detailComponent; SetDetail { width: 560; height: 460 } }
    Component { id: tableComponent; SetTable { x: 0; y: 480; width: 1300; height: 400 } }

    TestCase {
        name: "SetDetail"
        when: windowShown

        property var controls: []
        // Any QML warning of the view under test (a binding that reads a gone row, a binding
        // loop) fails the test.
        function init() {
            failOnWarning(/./)
            AppSettings.UseEnglishCommand.Execute(undefined)
        }
        function cleanup() {
            for (const c of controls)
                c.viewModel = null
            controls = []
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
            const orders = legs === undefined ? [makeLeg(), makeLeg({ RoleLabel: "B", IsLegA: false, IsLegB: true })] : legs
            set.fill(Object.assign({
                Id: id, Strategy: "inst-7f3a21", StrategyKindDisplay: "Hedging strategy", Created: "May 18 · 14:02:11",
                SymbolsText: "XAUUSD", Orders: orders, AccountChips: orders, LegCountText: orders.length + " legs",
                OrderCountText: "" + orders.length, LatencyMs: 80, LatencyText: "80ms", PnlText: "+$2.00",
                PnlIsUp: true, SlippageSummaryText: "—", StatusText: "completed", StatusKind: 2
            }, values || {}))
            return set
        }
        function make(component, vm) {
            const control = createTemporaryObject(component, scene, { viewModel: vm })
            controls.push(control)
            return control
        }
        function showing(set) {
            const vm = createTemporaryObject(vmComponent, scene)
            vm.setAccountSets([set])
            return { vm: vm, detail: make(detailComponent, vm) }
        }
        function detailLegs(detail) {
            const legs = []
            const column = findChild(detail, "DetailLegs")
            for (const child of kids(column)) {
                if (child.objectName === "DetailLeg")
                    legs.push(child)
            }
            return legs
        }
        function summaryValue(detail, name) { return findChild(findChild(detail, name), "SummaryValue") }
        // A list property as an array (list properties cannot be iterated with for...of).
        function kids(item) {
            const all = []
            for (let i = 0; item && i < item.children.length; ++i)
                all.push(item.children[i])
            return all
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function test_withoutASelectionOnlyTheHint() {
            const vm = createTemporaryObject(vmComponent, scene)
            const detail = make(detailComponent, vm)
            compare(findChild(detail, "PanelTitle").text, "Set Detail")
            verify(findChild(detail, "EmptyHint").visible)
            compare(findChild(detail, "EmptyHintText").text, "Select an execution set to inspect its orders.")
            verify(!findChild(detail, "HeaderSet").visible)
            compare(findChild(detail, "Detail").item, null, "no set content is built")
        }

        function test_rowClicksSelectAndClearingReturnsTheHint() {
            const vm = createTemporaryObject(vmComponent, scene)
            const sets = [makeSet("SET-1"), makeSet("SET-2", { PnlText: "-$4.00", PnlIsUp: false })]
            vm.setAccountSets(sets)
            const detail = make(detailComponent, vm)
            const table = make(tableComponent, vm)
            waitForItemPolished(findChild(table, "SetList"))
            compare(findChild(detail, "HeaderSetId").text, "SET-1")

            const list = findChild(table, "SetList")
            let second = null
            for (const child of kids(list.contentItem)) {
                if (child.objectName === "SetRow" && child.row === sets[1])
                    second = child
            }
            mouseClick(findChild(second, "SetRowButton"))
            verify(findChild(detail, "HeaderSet").visible)
            compare(findChild(detail, "HeaderSetId").text, "SET-2")
            verify(findChild(detail, "CopyButton").visible, "the copy glyph shows beside the id")
            compare(summaryValue(detail, "PnlSummary").text, "-$4.00")
            verify(!findChild(detail, "EmptyHint").visible)

            vm.SelectedSet = null
            verify(findChild(detail, "EmptyHint").visible)
            verify(!findChild(detail, "HeaderSet").visible)
            compare(findChild(detail, "Detail").item, null)
        }

        function test_summaryColoursAndLatency_data() {
            return [
                { tag: "zero profit counts as up", values: { PnlText: "+$0.00", PnlIsUp: true }, cell: "PnlSummary",
                  classes: ["sumValue", "pos"], colour: "NorvAccentBrush" },
                { tag: "loss", values: { PnlText: "-$12.30", PnlIsUp: false }, cell: "PnlSummary",
                  classes: ["sumValue", "neg"], colour: "NorvDangerBrush" },
                { tag: "no slippage data", values: { SlippageSummaryText: "—" }, cell: "SlippageSummary",
                  classes: ["sumValue"], colour: "NorvTextBrush" },
                { tag: "slippage improvement", values: { SlippageSummaryText: "improved 0.4 pts", NetSlippageIsImprovement: true },
                  cell: "SlippageSummary", classes: ["sumValue", "pos"], colour: "NorvAccentBrush" },
                { tag: "adverse slippage", values: { SlippageSummaryText: "worse 0.6 pts", NetSlippageIsAdverse: true },
                  cell: "SlippageSummary", classes: ["sumValue", "neg"], colour: "NorvDangerBrush" },
            ]
        }
        function test_summaryColoursAndLatency(data) {
            const c = showing(makeSet("SET-1", data.values))
            const value = summaryValue(c.detail, data.cell)
            compare(value.styleClasses, data.classes)
            same(value.color, Theme[data.colour])
        }

        // No leg's open confirmed: the latency was not read, so no "0" and no unit.
        function test_aLatencyNotReadShowsADashWithoutTheUnit() {
            const c = showing(makeSet("SET-1", { LatencyMs: null, LatencyText: "\u2014", StatusText: "failed", StatusKind: 4 }))
            const cell = findChild(c.detail, "LatencySummary")
            compare(findChild(cell, "SummaryValue").text, "\u2014")
            verify(!findChild(cell, "SummaryUnit").visible)
        }

        function test_aLatencyOfZeroShowsTheDigitAndTheUnit() {
            const c = showing(makeSet("SET-1", { LatencyMs: 0, LatencyText: "0ms" }))
            const cell = findChild(c.detail, "LatencySummary")
            compare(findChild(cell, "SummaryValue").text, "0")
            compare(findChild(cell, "SummaryUnit").text, "ms")
            verify(findChild(cell, "SummaryUnit").visible)
            compare(findChild(cell, "SummaryLabel").text, "LATENCY")
            compare(summaryValue(c.detail, "OrdersSummary").text, "2")
            compare(findChild(c.detail, "KindText").text, "Hedging strategy")
            compare(findChild(c.detail, "CreatedText").text, "May 18 · 14:02:11")
            compare(findChild(findChild(c.detail, "StatusBadge"), "Label").text, "completed")
        }

        function test_legs() {
            const longName = makeLeg({ AccountPrimaryDisplay: "A broker with a very long account name that cannot fit the panel at all, not even a wide one",
                                   PnlText: "-$3.10", PnlIsUp: false, SlippageText: "worse 0.6 pts", SlippageIsAdverse: true })
            const noRole = makeLeg({ RoleLabel: "—", IsLegA: false, SlippageText: "improved 0.4 pts", SlippageIsImprovement: true })
            const c = showing(makeSet("SET-1", {}, [longName, noRole]))
            const legs = detailLegs(c.detail)
            compare(legs.length, 2)

            const title = findChild(legs[0], "AccountTitleRun")
            verify(title.truncated, "a long account name ends in an ellipsis")
            compare(title.lineCount, 1)
            const pnl = findChild(legs[0], "LegPnl")
            fuzzyCompare(pnl.width, pnl.implicitWidth, 1, "the profit column keeps its width")
            compare(pnl.styleClasses, ["neg"])
            same(pnl.color, Theme.NorvDangerBrush)
            same(findChild(legs[0], "LegSlippage").color, Theme.NorvDangerBrush)
            compare(findChild(legs[0], "LegPrice").text, "@ 2351.42")

            const subtitle = findChild(legs[1], "AccountSubtitleRun")
            verify(subtitle.visible)
            compare(subtitle.text, "5512093 · MT4")
            compare(findChild(legs[1], "LegTag").styleClasses, ["legRoleTag"])
            compare(findChild(findChild(legs[1], "LegTag"), "LegLetter").text, "—")
            same(findChild(legs[1], "LegSlippage").color, Theme.NorvAccentBrush)
            compare(findChild(legs[1], "LegPnl").styleClasses, ["pos"])
            compare(findChild(legs[1], "SideBadge").text, "Buy")
        }

        function test_aSetWithoutOrdersShowsItsSummaryAndNoLegs() {
            const c = showing(makeSet("SET-1", { OrderCountText: "0", LegCountText: "0 legs" }, []))
            verify(findChild(c.detail, "Summary").visible)
            compare(summaryValue(c.detail, "OrdersSummary").text, "0")
            compare(detailLegs(c.detail).length, 0)
        }

        function test_theCopyButtonDoesNothing() {
            const c = showing(makeSet("SET-1"))
            const selected = c.vm.SelectedSet
            mouseClick(findChild(c.detail, "CopyButton"))
            compare(c.vm.SelectedSet, selected)
            verify(findChild(c.detail, "HeaderSet").visible)
        }

        function test_aLanguageSwitchChangesTheCaptionsWithoutRebuildingLegs() {
            const c = showing(makeSet("SET-1"))
            const names = ["realizedPnlLabel", "slippageLabel", "ordersLabel", "latencyLabel", "latencyUnitLabel"]
            compare(names.map(function(n) { return c.detail[n] }), ["REALIZED P/L", "Slippage", "ORDERS", "LATENCY", "ms"])
            const leg = detailLegs(c.detail)[0]
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(names.map(function(n) { return c.detail[n] }),
                    [AppSettings.ExecLogColRealizedPnl, AppSettings.ExecLogKvSlippage, AppSettings.ExecLogColOrders,
                     AppSettings.ExecLogColLatency, AppSettings.TerminalLatencyMs])
            compare(findChild(findChild(c.detail, "PnlSummary"), "SummaryLabel").text, AppSettings.ExecLogColRealizedPnl)
            compare(findChild(c.detail, "PanelTitle").text, AppSettings.TerminalSetDetailTitle)
            compare(detailLegs(c.detail)[0], leg, "the legs are not rebuilt")
        }

        function test_withoutAHomeViewModelTheFallbackCaptionsAndNothingElse() {
            const detail = make(detailComponent, null)
            compare(detail.settings, FallbackSettings)
            compare(detail.realizedPnlLabel, FallbackSettings.ExecLogColRealizedPnl)
            compare(findChild(detail, "PanelTitle").text, "")
            compare(findChild(detail, "EmptyHintText").text, "")
            compare(findChild(detail, "Detail").item, null)
        }
    }
}
