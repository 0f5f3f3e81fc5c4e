import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing
import Norv.Testing.Strategies

Item {
    id: scene
    width: 1400
    height: 1000

    Component { id: viewComponent; InstanceView { width: 1400; height: 1000 } }
    Component { id: ownerComponent; QtObject {} }

    TestCase {
        id: testCase
        name: "InstanceView"
        when: windowShown

        property var view: null
        // Any QML warning of the view under test (a binding that reads a gone row, a binding
        // loop) fails the test.
        function init() {
            failOnWarning(/./)
            AppSettings.UseEnglishCommand.Execute(undefined)
        }
        function cleanup() {
            if (view)
                view.viewModel = null
            view = null
        }

        // The real instance view model, opened by the tab over one row of that state.
        function instance(state, orphans, recoverable) {
            const f = StrategyTab.create(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", state, true)
            f.setRecoverable("SI-1", recoverable)
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            vm.HasOrphanLegs = orphans
            return vm
        }
        function makeView(vm) {
            view = createTemporaryObject(viewComponent, scene, { viewModel: vm })
            UiTest.render(view)
            return view
        }
        function shown(name) {
            const item = findChild(view, name)
            verify(item, name)
            // Shown when it and every ancestor up to the page is visible.
            for (let it = item; it && it !== view; it = it.parent) {
                if (!it.visible)
                    return false
            }
            return true
        }

        function test_regionsByStateOrphanLegsAndRecoverable_data() {
            const rows = []
            const names = ["waiting", "hedging", "attention", "ended"]
            for (let state = 0; state < 4; ++state) {
                for (const orphans of [false, true]) {
                    for (const recoverable of [false, true]) {
                        const extra = orphans || recoverable
                        const stateCols = state !== 3 || (state === 3 && (orphans || recoverable))
                        const positions = state === 1 || extra
                        rows.push({
                            tag: names[state] + (orphans ? " +orphans" : "") + (recoverable ? " +recoverable" : ""),
                            state: state, orphans: orphans, recoverable: recoverable,
                            banner: orphans, stateCols: stateCols, positions: stateCols && positions,
                            // Positions win the shared place over the pre-trade checks.
                            preTrade: state === 0 && !positions,
                            ended: state === 3
                        })
                    }
                }
            }
            return rows
        }
        function test_regionsByStateOrphanLegsAndRecoverable(data) {
            const vm = instance(data.state, data.orphans, data.recoverable)
            makeView(vm)
            compare(shown("OrphanLegsBanner"), data.banner, "banner")
            // The notice's words are the view model's, whatever they say.
            verify(vm.OrphanLegsBannerText.length > 0)
            compare(findChild(view, "OrphanLegsBannerHint").text, vm.OrphanLegsBannerText, "banner text")
            compare(shown("HeaderSurface"), true, "header")
            compare(shown("SummarySurface"), true, "summary")
            compare(shown("PastSetsSurface"), true, "past sets")
            compare(shown("StateCols"), data.stateCols, "state columns")
            compare(shown("ActionBlock"), data.stateCols, "action block")
            compare(shown("PositionsHeader"), data.positions, "positions header")
            compare(shown("PositionsTable"), data.positions, "positions table")
            compare(shown("PreTradeHeader"), data.stateCols && data.preTrade, "pre-trade header")
            compare(shown("PreCheckList"), data.stateCols && data.preTrade, "pre-trade list")
            compare(shown("EndedSummarySurface"), data.ended, "ended summary")
            compare(shown("ExecutionSetsSurface"), data.ended, "set log")
            // Never two panels in one place.
            verify(!(shown("PositionsTable") && shown("PreCheckList")))
        }

        function test_chartAndPillsTakeTheViewModelsValues() {
            const vm = instance(1, false, false)
            makeView(vm)
            const chart = findChild(view, "BasisChart")
            compare(chart.entryMin, vm.EntryMinDouble)
            compare(chart.entrySide, vm.BasisChartEntrySide)
            compare(chart.isHedging, true)
            compare(chart.seed, vm.Filled)
            compare(chart.legend, vm.BasisChartLegendText)
            compare(chart.labelLong, vm.Settings.Translate("IxRunningCardBasisALong"))
            compare(chart.labelShort, vm.Settings.Translate("IxRunningCardBasisAShort"))
            compare(chart.waitingText, vm.Settings.Translate("InBasisChartWaiting"))
            compare(chart.pointUnitLabel, vm.Settings.Translate("InPointUnit"))
            compare(chart.entryLabelTemplate, vm.Settings.Translate("InBasisChartEntry"))
            compare(findChild(view, "OpenLegsPill").text, vm.OpenLegsText)
            compare(findChild(view, "PanelTitle").text, vm.PanelTitle)
            compare(findChild(view, "FeedsText").text, vm.FeedsText)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(chart.waitingText, vm.Settings.Translate("InBasisChartWaiting"))
            compare(findChild(view, "PanelTitle").text, vm.PanelTitle)
        }

        // Parked with its legs open: the header offers what the card offers, Resume where the
        // gate allows it and End, in place of pause and stop; each runs the list's command once.
        function test_aParkedInstanceOffersTheCardsResumeAndEndAndRunsEachOnce_data() {
            return [
                { tag: "resumable", canResume: true, shown: ["ResumeParkedButton", "EndButton"] },
                { tag: "not resumable", canResume: false, shown: ["EndButton"] },
            ]
        }
        function test_aParkedInstanceOffersTheCardsResumeAndEndAndRunsEachOnce(data) {
            const f = StrategyTab.create(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 2, true)
            f.setParked("SI-1", true)
            f.setCanResume("SI-1", data.canResume)
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            for (const name of ["PauseButton", "ResumeButton", "StopButton", "RestartButton", "ResumeParkedButton",
                                "EndButton"])
                compare(shown(name), data.shown.indexOf(name) >= 0, name)
            compare(findChild(findChild(view, "EndButton"), "Caption").text, "End")
            // A double click ends once.
            const end = findChild(view, "EndButton")
            verify(end.enabled)
            mouseClick(end)
            mouseClick(end)
            tryVerify(function() { return f.ends() === 1 })
            wait(0)
            compare(f.ends(), 1)
            if (data.canResume) {
                mouseClick(findChild(view, "ResumeParkedButton"))
                tryVerify(function() { return f.resumes() === 1 })
            }
            compare(f.pauses(), 0)
            compare(f.stops(), 0)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(findChild(view, "EndButton"), "Caption").text, "终止")
        }

        // Read back after a restart while it waited for its entry (live in the ledger, no engine,
        // nothing open): never ended, no entry promised; Resume and End as the card offers them.
        function test_aWaitingInstanceReadBackAfterARestartOffersResumeAndEnd() {
            const f = StrategyTab.create(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 0, true)
            f.readBackWaiting("SI-1", true)
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            verify(!vm.IsEnded)
            compare(vm.StateLabel, "Needs attention · No position opened")
            for (const name of ["PauseButton", "StopButton", "RestartButton"])
                verify(!shown(name), name)
            verify(shown("ResumeParkedButton"))
            verify(shown("EndButton"))
            for (const name of ["ExecutionHeading", "AutoBanner", "ManualGroup", "ForceCloseGroup"])
                verify(!shown(name), name)
            verify(!shown("EndedSummarySurface"))
            verify(!shown("PositionsTable"), "nothing open to list")
            const end = findChild(view, "EndButton")
            mouseClick(end)
            mouseClick(end)
            tryVerify(function() { return f.ends() === 1 })
            wait(0)
            compare(f.ends(), 1)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(vm.StateLabel, "需关注 · 尚未开仓")
        }

        // Paused by the engine with its set open (an account lost): one state, the open legs
        // listed with their profit "—" until a broker's figure is read, the checks hidden behind
        // them and the active-set check counting them, manual entry off.
        function test_aPausedInstanceWithItsSetOpenKeepsTheLegsInView() {
            const f = StrategyTab.createWithOrders(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 0, true)
            f.addOpenSet("SI-1")
            f.host("SI-1", 8)
            f.connectBrokers()
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            tryCompare(vm, "OpenLegsText", "2 legs")
            verify(vm.IsPaused)
            verify(shown("PositionsTable"))
            verify(!shown("PreCheckList"))
            compare(findChild(view, "OpenLegsPill").text, "2 legs")
            compare(vm.PositionsNetText, "\u2014")
            compare(vm.Positions.Count, 2)
            const cards = function() {
                return Array.prototype.filter.call(findChild(view, "PositionsList").children, function(c) { return c.objectName === "PositionCard" })
            }
            tryVerify(function() { return cards().length === 2 })
            for (const card of cards())
                compare(findChild(card, "PnlText").text, "\u2014")
            compare(findChild(view, "NetValue").text, "\u2014")
            verify(!vm.CanManualEntryOpen)
            verify(shown("ResumeButton"))
            verify(shown("StopButton"))
            verify(!shown("EndButton"))
            // The action block holds the hedge: EXIT and the exit rule, never the automatic
            // entry's promise; its legs have tickets, so "Close hedge set" closes them at their
            // brokers while the engine is paused.
            verify(vm.AutoExecute)
            compare(findChild(view, "PanelTitle").text, "Live quotes · monitoring exit")
            verify(!shown("AutoBanner"))
            verify(!shown("ExecutionHeading"))
            verify(shown("ExitHeading"))
            verify(shown("ForceCloseGroup"))
            const forceClose = findChild(view, "ForceCloseButton")
            tryVerify(function() { return forceClose.enabled }, 5000, "open legs greyed out of their close")
            compare(findChild(forceClose, "Caption").text, "Close hedge set")

            // A paused engine values nothing: the brokers' own figures, read at the view's next
            // read, are shown.
            f.readBrokerProfits("17.90", "-22.50")
            vm.RetryLedgerReadCommand.Execute(undefined)
            tryCompare(findChild(view, "NetValue"), "text", "-$4.60")
            const texts = cards().map(function(card) { return findChild(card, "PnlText").text })
            compare(texts, ["+$17.90", "-$22.50"])
        }

        // Both closes of a set refused (the market closed), no engine running it: each leg says so
        // with the broker's words, its own Close is offered and sends, and "Close hedge set" is
        // offered as the retry and closes every open leg at its broker.
        function test_aCloseFailedLegCanBeClosedAgainFromItsRow() {
            const f = StrategyTab.createWithOrders(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 2, true)
            f.setParked("SI-1", true)
            f.addOpenSet("SI-1", "CloseFailed", "Market is closed")
            f.connectBrokers()
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            tryCompare(vm.Positions, "Count", 2)
            const cards = function() {
                return Array.prototype.filter.call(findChild(view, "PositionsList").children, function(c) { return c.objectName === "PositionCard" })
            }
            tryVerify(function() { return cards().length === 2 })
            for (const card of cards()) {
                compare(findChild(card, "StatusText").text, "open · close refused · Market is closed")
                verify(findChild(card, "StatusText").visible)
                verify(findChild(card, "CloseButton").visible, "a refused close is offered again")
            }

            // The row's Close: the first click arms, a later one sends one close to its broker.
            const rowClose = findChild(cards()[0], "CloseButton")
            mouseClick(rowClose)
            verify(findChild(rowClose, "ConfirmCaption").visible)
            f.advance(1000)
            mouseClick(rowClose)
            tryVerify(function() { return f.closeRequests(1) === 1 }, 5000, "the row's close was not sent")
            compare(f.closeRequests(2), 0)

            // "Close hedge set": shown and enabled while a leg is open, two clicks send it.
            verify(shown("ForceCloseGroup"))
            const forceClose = findChild(view, "ForceCloseButton")
            tryVerify(function() { return forceClose.enabled }, 5000, "Close hedge set greyed with open legs")
            mouseClick(forceClose)
            f.advance(1000)
            mouseClick(forceClose)
            tryVerify(function() { return f.closeRequests(2) === 1 }, 5000, "the set's close did not reach B")
        }

        // Read back after a restart with its set open and no engine running it: each quote values
        // the legs at once, the figure beside the price it is of, its sign turning with the quote.
        function test_aRestartedInstancesLegsAreValuedLiveFromTheirQuotes() {
            const f = StrategyTab.createWithOrders(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 2, true)
            f.setParked("SI-1", true)
            f.addOpenSet("SI-1")
            f.connectBrokers()
            f.valueAtQuotes(100)
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            tryCompare(vm.Positions, "Count", 2)
            const cards = function() {
                return Array.prototype.filter.call(findChild(view, "PositionsList").children, function(c) { return c.objectName === "PositionCard" })
            }
            tryVerify(function() { return cards().length === 2 })
            // A bought 0.10 at 2351.42 (marked at the bid), B sold 0.10 at 2353.87 (at the ask).
            const cases = [
                { tag: "both against", a: ["2350.42", "2350.52"], b: ["2354.77", "2354.87"], pnl: ["-$10.00", "-$10.00"], net: "-$20.00" },
                { tag: "both for", a: ["2352.42", "2352.52"], b: ["2352.77", "2352.87"], pnl: ["+$10.00", "+$10.00"], net: "+$20.00" },
                { tag: "A for, B against", a: ["2351.92", "2352.02"], b: ["2354.27", "2354.37"], pnl: ["+$5.00", "-$5.00"], net: "+$0.00" },
            ]
            for (const c of cases) {
                f.advance(100)
                f.tick(0, c.a[0], c.a[1])
                f.tick(1, c.b[0], c.b[1])
                tryVerify(function() {
                    const shown = cards().map(function(card) { return findChild(card, "PnlText").text })
                    return shown[0] === c.pnl[0] && shown[1] === c.pnl[1]
                }, 5000, c.tag + ": " + cards().map(function(card) { return findChild(card, "PnlText").text }))
                compare(findChild(cards()[0], "CurrentText").text, c.a[0], c.tag + ": A beside its bid")
                compare(findChild(cards()[1], "CurrentText").text, c.b[1], c.tag + ": B beside its ask")
                compare(findChild(view, "NetValue").text, c.net, c.tag)
            }
        }

        // A double click never sends a second close: on a Close not armed it only arms (the row's
        // and "Close hedge set" alike), and on an armed one it sends exactly one close.
        function test_aDoubleClickOnACloseSendsOneCloseAtMost() {
            const f = StrategyTab.createWithOrders(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 2, true)
            f.setParked("SI-1", true)
            f.addOpenSet("SI-1", "CloseFailed", "Market is closed")
            f.connectBrokers()
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            tryCompare(vm.Positions, "Count", 2)
            const cards = function() {
                return Array.prototype.filter.call(findChild(view, "PositionsList").children, function(c) { return c.objectName === "PositionCard" })
            }
            tryVerify(function() { return cards().length === 2 })

            const rowClose = findChild(cards()[0], "CloseButton")
            mouseDoubleClickSequence(rowClose)
            verify(findChild(rowClose, "ConfirmCaption").visible, "a double click on the row's Close only arms it")
            wait(0)
            compare(f.closeRequests(1), 0)
            f.advance(1000)
            mouseDoubleClickSequence(rowClose)
            tryVerify(function() { return f.closeRequests(1) === 1 }, 5000, "the armed row's close was not sent")
            wait(0)
            compare(f.closeRequests(1), 1, "the double click sent one close")
            compare(f.closeRequests(2), 0)

            const forceClose = findChild(view, "ForceCloseButton")
            tryVerify(function() { return forceClose.enabled }, 5000, "Close hedge set greyed with a leg open")
            mouseDoubleClickSequence(forceClose)
            wait(0)
            compare(f.closeRequests(2), 0, "a double click on Close hedge set only arms it")
            f.advance(1000)
            mouseDoubleClickSequence(forceClose)
            tryVerify(function() { return f.closeRequests(2) === 1 }, 5000, "the set's close did not reach B")
            wait(0)
            compare(f.closeRequests(2), 1, "the double click sent one close")
        }

        // The real view over the real view model on the tab's manual clock: a feed that goes quiet
        // past the configuration's quote age limit (1 s, the one the engine decides on) is marked
        // on the clock's beat, with no new quote (no live dot, the leg's age in the header and on
        // its card, its prices muted), and the next quotes make it live again.
        function test_aQuietFeedIsMarkedStaleUntilItsQuotesArriveAgain() {
            const f = StrategyTab.create(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 0, true)
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            makeView(vm)
            const dot = findChild(view, "FeedsDot")
            const age = findChild(view, "FeedsAgeText")
            const list = findChild(view, "QuoteList")
            const cards = []
            for (let i = 0; i < list.children.length; ++i)
                if (list.children[i].objectName === "QuoteCard")
                    cards.push(list.children[i])
            compare(cards.length, 2)
            const cardAge = findChild(cards[0], "AgeText")
            const bid = findChild(findChild(cards[0], "BidBox"), "Value")
            compare(dot.live, false, "no quote yet")

            f.tick(0, "2315.40", "2315.52")
            f.tick(1, "2315.65", "2315.80")
            tryCompare(dot, "live", true)
            verify(!age.visible)
            verify(!cardAge.visible)
            const liveColour = String(bid.color)  // a copy: the property is a live value type
            compare(findChild(dot, "Inner").styleClasses, ["pulseInner"])

            f.advance(1000)
            wait(0)
            compare(dot.live, true, "exactly the limit is still fresh")
            f.advance(1)
            tryCompare(dot, "live", false)
            tryCompare(age, "text", "A · 1 s old")
            verify(age.visible)
            verify(cardAge.visible)
            compare(cardAge.text, "1 s old")
            compare(bid.text, "2315.40", "the price stays, marked")
            verify(!Qt.colorEqual(bid.color, liveColour), "a stale price is muted")
            compare(findChild(dot, "Inner").styleClasses, ["pulseInnerStill"])
            f.advance(7000)
            tryCompare(age, "text", "A · 8 s old")
            AppSettings.UseChineseCommand.Execute(undefined)
            tryCompare(age, "text", "A · 8 秒前")
            compare(cardAge.text, "8 秒前")
            AppSettings.UseEnglishCommand.Execute(undefined)

            f.tick(0, "2315.50", "2315.62")
            tryCompare(age, "text", "B · 8 s old")
            verify(!cardAge.visible)
            compare(dot.live, false, "B is still quiet")
            f.tick(1, "2315.70", "2315.85")
            tryCompare(dot, "live", true)
            verify(!age.visible)
            verify(Qt.colorEqual(bid.color, liveColour))
        }

        // The ended instance's set log is the set table over the real view model's sets: a click
        // on a set opens its legs, and the keys of the clicked row close it and open it again.
        function test_anEndedInstancesSetOpensToItsLegsByClickAndKeys() {
            const f = StrategyTab.create(createTemporaryObject(ownerComponent, scene))
            f.addRow("SI-1", 3, true)
            f.addSets("SI-1", 2)
            f.openInstance("SI-1")
            const vm = f.model.ActiveInstance
            vm.HasOrphanLegs = false
            makeView(vm)
            const log = findChild(view, "ExecutionSetsLog")
            verify(log)
            // The sets come from the ledger through a worker.
            tryVerify(() => findChild(log, "SetRow") !== null, 60000, "the log lists the sets")
            compare(findChild(log, "SetsCountPill").text, "2 sets")
            compare(findChild(log, "OrdersCountPill").text, "4 orders")
            const rowNamed = id => {
                const list = findChild(log, "SetList")
                list.forceLayout()
                for (let i = 0; i < list.contentItem.children.length; ++i) {
                    const r = list.contentItem.children[i]
                    if (r.objectName === "SetRow" && r.row && r.row.Id === id)
                        return r
                }
                return null
            }
            const open = () => findChild(rowNamed("SI-1-set-1"), "DetailLoader").visible
            const button = findChild(rowNamed("SI-1-set-1"), "SetRowButton")
            verify(!open())
            mouseClick(button)
            verify(open())
            const legs = findChild(rowNamed("SI-1-set-1"), "LegsBox").children[0]
            let legRows = 0
            for (let i = 0; i < legs.children.length; ++i)
                legRows += legs.children[i].objectName === "LegRow" ? 1 : 0
            compare(legRows, 2, "both legs shown")
            verify(!findChild(rowNamed("SI-1-set-2"), "DetailLoader").visible, "the other set stays shut")
            keyClick(Qt.Key_Space)
            verify(!open())
            keyClick(Qt.Key_Enter)
            verify(open())
        }

        function test_noViewModelShowsNoStateRegions() {
            makeView(null)
            verify(!shown("StateCols"))
            verify(!shown("OrphanLegsBanner"))
            verify(!shown("EndedSummarySurface"))
        }
    }
}
