import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Ui

Item {
    id: scene
    width: 400
    height: 900

    Component { id: vmComponent; FakeTerminalViewModel {} }
    Component { id: consoleComponent; StrategyConsole { width: 360; height: 860 } }

    TestCase {
        name: "StrategyConsole"
        when: windowShown

        readonly property var labelNames: ["titleLabel", "emptyLabel", "runtimeLabel", "startedLabel", "setsFilledLabel",
            "pnlLabel", "basisLabel", "brokersLabel", "detailButtonLabel", "pauseButtonLabel", "resumeButtonLabel",
            "stopButtonLabel"]
        readonly property var labelKeys: ["StrConsTitle", "StrConsEmpty", "StrConsRuntime", "StrConsStarted",
            "StrConsSetsFilled", "StrConsPnl", "StrConsBasis", "StrConsBrokers", "StrConsBtnDetail", "StrConsBtnPause",
            "StrConsBtnResume", "StrConsBtnStop"]

        property var consoles: []
        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        function cleanup() {
            for (const c of consoles)
                c.viewModel = null
            consoles = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function instanceValues(id, values) {
            return Object.assign({
                Id: id, BrokerLine: "IC Markets ↔ Pepperstone", Symbol: "XAUUSD", Legs: 2, State: 1,
                Runtime: "2h 05m", StartedAt: "2024-05-18 14:02:11", Filled: 3, RealizedPnl: "10.00",
                FloatingPnl: "2.50", BasisALong: "12", BasisAShort: "3"
            }, values || {})
        }
        function makeConsole(vm) {
            const console_ = createTemporaryObject(consoleComponent, scene, { viewModel: vm })
            consoles.push(console_)
            // The list makes its cards when it is polished, once the console has its size.
            waitForItemPolished(findChild(console_, "StrategyList"))
            return console_
        }
        function withInstances(ids) {
            const vm = createTemporaryObject(vmComponent, scene)
            for (const id of ids)
                vm.addInstance(instanceValues(id))
            vm.activeInstanceId = ids.length > 0 ? ids[0] : ""
            return { vm: vm, console: makeConsole(vm) }
        }
        function cards(console_) {
            const list = findChild(console_, "StrategyList")
            const found = []
            for (const child of kids(list.contentItem)) {
                if (child.objectName === "StrategyCard")
                    found.push(child)
            }
            found.sort(function(a, b) { return a.y - b.y })
            return found
        }
        function cardOf(console_, id) {
            for (const card of cards(console_)) {
                if (card.instanceId === id)
                    return card
            }
            return null
        }
        function metric(card, name) { return findChild(findChild(card, name), "MetricValue").text }
        function settle() { UiTest.advanceAnimations(300) }
        // A list property as an array (list properties cannot be iterated with for...of).
        function kids(item) {
            const all = []
            for (let i = 0; item && i < item.children.length; ++i)
                all.push(item.children[i])
            return all
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function test_theEmptyTextAndTheListSwap() {
            const c = withInstances([])
            verify(findChild(c.console, "EmptyState").visible)
            verify(!findChild(c.console, "StrategyList").visible)
            const empty = findChild(c.console, "EmptyText")
            compare(empty.text, "No active strategies. Configure one from the Strategies tab.")
            compare(empty.wrapMode, Text.WordWrap)
            compare(empty.width, c.console.width - 28)
            verify(empty.contentWidth <= empty.width, "the text wraps within the column")
            compare(empty.horizontalAlignment, Text.AlignHCenter)
            compare(empty.verticalAlignment, Text.AlignVCenter)
            same(empty.color, Theme.NorvMutedBrush)

            c.vm.addInstance(instanceValues("inst-1"))
            verify(!findChild(c.console, "EmptyState").visible)
            verify(findChild(c.console, "StrategyList").visible)
            compare(cards(c.console).length, 1)

            c.vm.setInstanceValue("inst-1", "State", 3)
            verify(findChild(c.console, "EmptyState").visible, "the last instance ended")
            verify(!findChild(c.console, "StrategyList").visible)
        }

        function test_aCardShowsTheInstance() {
            const c = withInstances(["inst-1"])
            const card = cardOf(c.console, "inst-1")
            compare(findChild(card, "StrategyName").text, "Hedging strategy")
            compare(findChild(card, "InstanceId").text, "inst-1")
            compare(findChild(card, "BrokerLine").text, "IC Markets ↔ Pepperstone")
            verify(findChild(card, "BrokerLine").visible)
            compare(findChild(card, "SymbolText").text, "XAUUSD")
            compare(findChild(findChild(card, "StateBadge"), "Label").text, "Hedging")

            // Made in the design's order; the left column reads Runtime, P/L, Basis.
            const order = ["RuntimeMetric", "StartedMetric", "SetsFilledMetric", "PnlMetric", "BasisMetric", "LegsMetric"]
            const made = []
            for (const child of kids(findChild(card, "Metrics")))
                made.push(child.objectName)
            compare(made, order)
            const x = function(name) { return findChild(card, name).x }
            const y = function(name) { return findChild(card, name).y }
            compare(x("PnlMetric"), x("RuntimeMetric"))
            compare(x("BasisMetric"), x("RuntimeMetric"))
            verify(x("StartedMetric") > x("RuntimeMetric"))
            compare(x("SetsFilledMetric"), x("StartedMetric"))
            verify(y("RuntimeMetric") < y("PnlMetric") && y("PnlMetric") < y("BasisMetric"))
            compare(y("SetsFilledMetric"), y("PnlMetric"))
            compare(findChild(findChild(card, "RuntimeMetric"), "MetricKey").text, "Runtime")
            compare(metric(card, "RuntimeMetric"), "2h 05m")
            compare(metric(card, "StartedMetric"), "2024-05-18 14:02:11")
            compare(metric(card, "SetsFilledMetric"), "3")
            compare(metric(card, "PnlMetric"), "+$12.50")
            compare(metric(card, "BasisMetric"), "A↑B↓ 12 pts")
            compare(metric(card, "LegsMetric"), "2 legs · XAUUSD")
            same(findChild(findChild(card, "PnlMetric"), "MetricValue").color, Theme.NorvTextBrush)
        }

        function test_cardEdgeCases() {
            const c = withInstances([])
            c.vm.addInstance(instanceValues("inst-1", { BrokerLine: "", RealizedPnl: "0", FloatingPnl: "0" }))
            c.vm.addInstance(instanceValues("inst-2", { RealizedPnl: "-15.00", FloatingPnl: "2.50",
                Name: "x", TypeCode: "a strategy kind with a name far too long to fit on one line of the card" }))
            const flat = cardOf(c.console, "inst-1")
            verify(!findChild(flat, "BrokerLine").visible, "no broker line, two lines")
            compare(metric(flat, "PnlMetric"), "+$0.00", "a zero read is a figure")
            const loss = cardOf(c.console, "inst-2")
            compare(metric(loss, "PnlMetric"), "-$12.50")
            same(findChild(findChild(loss, "PnlMetric"), "MetricValue").color, Theme.NorvTextBrush, "a loss is not coloured")
            // A name too long for the line breaks onto more; none of it is cut.
            const name = findChild(loss, "StrategyName")
            verify(!name.truncated)
            verify(name.lineCount > 1)
            verify(!findChild(loss, "InstanceId").truncated)
        }

        function test_stateBadgeTones_data() {
            return [
                { tag: "waiting", state: 0, tone: "NorvAmberBrush", pulse: true },
                { tag: "hedging", state: 1, tone: "NorvBlueBrush", pulse: true },
                { tag: "needs attention", state: 2, tone: "NorvDangerBrush", pulse: false },
            ]
        }
        function test_stateBadgeTones(data) {
            const c = withInstances([])
            c.vm.addInstance(instanceValues("inst-1", { State: data.state }))
            const badge = findChild(cardOf(c.console, "inst-1"), "StateBadge")
            same(badge.tone, Theme[data.tone])
            compare(findChild(badge, "Dot").styleClasses.indexOf("bdgPulse") >= 0, data.pulse)
        }

        function test_pauseAndResumeSwapOnThePausedFlag() {
            const c = withInstances(["inst-1"])
            const card = cardOf(c.console, "inst-1")
            const visibleButtons = function() {
                return ["DetailButton", "PauseButton", "ResumeButton", "StopButton"].filter(function(n) {
                    return findChild(card, n).visible
                })
            }
            compare(visibleButtons(), ["DetailButton", "PauseButton", "StopButton"])
            c.vm.setInstanceValue("inst-1", "IsPaused", true)
            compare(cardOf(c.console, "inst-1"), card, "the card swaps in place")
            compare(visibleButtons(), ["DetailButton", "ResumeButton", "StopButton"])
            c.vm.setInstanceValue("inst-1", "IsPaused", false)
            compare(visibleButtons(), ["DetailButton", "PauseButton", "StopButton"])

            // The three share the width.
            const detail = findChild(card, "DetailButton")
            const pause = findChild(card, "PauseButton")
            const stop = findChild(card, "StopButton")
            const bar = findChild(card, "ActionBar")
            fuzzyCompare(detail.width, pause.width + 3, 0.01)
            fuzzyCompare(stop.width, detail.width, 0.01)
            fuzzyCompare(pause.x - (detail.x + detail.width), 6, 0.01)
            fuzzyCompare(stop.x + stop.width, bar.width, 0.01)
        }

        // A parked row, or a set left to the user, offers its card's Resume (where the gate
        // allows it) and End, not pause and stop.
        function test_aParkedRowOffersTheCardsResumeAndEnd_data() {
            return [
                { tag: "parked, resumable", values: { IsParked: true, NeedsAttention: true, CanResume: true },
                  shown: ["DetailButton", "ResumeParkedButton", "EndButton"] },
                { tag: "parked", values: { IsParked: true, NeedsAttention: true },
                  shown: ["DetailButton", "EndButton"] },
                { tag: "set left to the user", values: { IsRuntimeManualIntervention: true, NeedsAttention: true },
                  shown: ["DetailButton", "EndButton"] },
                { tag: "running", values: {}, shown: ["DetailButton", "PauseButton", "StopButton"] },
            ]
        }
        function test_aParkedRowOffersTheCardsResumeAndEnd(data) {
            const c = withInstances(["inst-1"])
            for (const name in data.values)
                c.vm.setInstanceValue("inst-1", name, data.values[name])
            const card = cardOf(c.console, "inst-1")
            const names = ["DetailButton", "PauseButton", "ResumeButton", "StopButton", "ResumeParkedButton", "EndButton"]
            compare(names.filter(function(n) { return findChild(card, n).visible }), data.shown)
            if (data.shown.indexOf("EndButton") >= 0)
                compare(findChild(card, "EndButton").caption, "End")
        }

        function test_pauseIsDisabledUntilItsRunEnds() {
            const c = withInstances(["inst-1"])
            const pause = findChild(cardOf(c.console, "inst-1"), "PauseButton")
            verify(pause.enabled)
            mouseClick(pause)
            compare(c.vm.PauseStrategyCommand.runs, 1)
            compare(c.vm.PauseStrategyCommand.parameters, ["inst-1"])
            verify(!pause.enabled, "disabled while its run lasts")
            settle()
            compare(pause.opacity, 0.45)
            mouseClick(pause)
            mouseDoubleClickSequence(pause)
            compare(c.vm.PauseStrategyCommand.runs, 1, "no second run while the first lasts")

            c.vm.PauseStrategyCommand.finish()
            verify(pause.enabled)
            settle()
            compare(pause.opacity, 1)
            c.vm.setInstanceValue("inst-1", "IsPaused", true)
            const resume = findChild(cardOf(c.console, "inst-1"), "ResumeButton")
            mouseClick(resume)
            compare(c.vm.ResumeStrategyCommand.parameters, ["inst-1"])
        }

        function test_stopIsDisabledOnEveryCardDuringManualIntervention() {
            const c = withInstances(["inst-1", "inst-2"])
            const stop = findChild(cardOf(c.console, "inst-1"), "StopButton")
            const detail = findChild(cardOf(c.console, "inst-1"), "DetailButton")
            verify(stop.enabled)
            c.vm.setInstanceValue("inst-2", "IsRuntimeManualIntervention", true)
            verify(!stop.enabled, "another row needing intervention blocks Stop")
            verify(detail.enabled)
            settle()
            compare(stop.opacity, 0.45)
            mouseClick(stop)
            compare(c.vm.StopStrategyCommand.runs, 0)
            c.vm.setInstanceValue("inst-2", "IsRuntimeManualIntervention", false)
            verify(stop.enabled)
            mouseClick(stop)
            compare(c.vm.StopStrategyCommand.parameters, ["inst-1"])
        }

        function test_onlyTheActiveInstancesCardActs() {
            const c = withInstances(["inst-1", "inst-2"])
            const active = cardOf(c.console, "inst-1")
            const other = cardOf(c.console, "inst-2")
            verify(findChild(active, "PauseButton").enabled && findChild(active, "StopButton").enabled)
            verify(!findChild(other, "PauseButton").enabled, "another instance's card has no live pause")
            verify(!findChild(other, "StopButton").enabled, "nor stop")
            verify(findChild(other, "DetailButton").enabled)
            mouseClick(findChild(other, "PauseButton"))
            mouseClick(findChild(other, "StopButton"))
            compare(c.vm.PauseStrategyCommand.runs, 0)
            compare(c.vm.StopStrategyCommand.runs, 0)

            mouseClick(findChild(other, "DetailButton"))
            compare(c.vm.OpenInstanceDetailCommand.parameters, ["inst-2"])

            c.vm.activeInstanceId = "inst-2"
            verify(findChild(other, "PauseButton").enabled)
            verify(!findChild(active, "PauseButton").enabled)
            mouseClick(findChild(other, "StopButton"))
            compare(c.vm.StopStrategyCommand.parameters, ["inst-2"])
        }

        function test_aLanguageSwitchChangesEveryCaptionWithoutRebuildingCards() {
            const c = withInstances(["inst-1"])
            const card = cardOf(c.console, "inst-1")
            compare(labelNames.map(function(n) { return c.console[n] }),
                    ["Active Strategies", "No active strategies. Configure one from the Strategies tab.", "Runtime", "Started",
                     "Sets filled", "P/L", "Basis", "Legs", "Detail", "Pause", "Resume", "Stop"])
            AppSettings.UseChineseCommand.Execute(undefined)
            for (let i = 0; i < labelNames.length; ++i)
                compare(c.console[labelNames[i]], AppSettings.Translate(labelKeys[i]), labelNames[i])
            compare(cardOf(c.console, "inst-1"), card, "the card is not rebuilt")
            compare(findChild(c.console, "PanelTitle").text, "活跃策略")
            compare(findChild(findChild(card, "BasisMetric"), "MetricKey").text, "基差")
            compare(findChild(findChild(card, "StopButton"), "ButtonCaption").text, "停止")
            compare(metric(card, "LegsMetric"), "2 条腿 · XAUUSD")
            compare(metric(card, "BasisMetric"), "A 多 B 空 12 点")
            compare(findChild(findChild(card, "StateBadge"), "Label").text, "对冲中")
            compare(findChild(card, "StrategyName").text, "对冲策略")
        }

        // Each figure cell shows its caption and value whole, neither over the other nor beyond
        // the cell, however narrow the console; the cells of a row are equally high.
        function test_figureCellsKeepCaptionAndValueApart_data() {
            const rows = []
            for (const width of [360, 300, 240, 520])
                for (const zh of [false, true])
                    rows.push({ tag: width + (zh ? " zh" : " en"), width: width, zh: zh })
            return rows
        }
        function test_figureCellsKeepCaptionAndValueApart(data) {
            if (data.zh)
                AppSettings.UseChineseCommand.Execute(undefined)
            const c = withInstances(["inst-1"])
            c.console.width = data.width
            const card = cardOf(c.console, "inst-1")
            UiTest.render(c.console)
            // Where a text's glyphs lie in the card.
            const rect = (item) => {
                const p = item.mapToItem(card, 0, 0)
                const left = item.horizontalAlignment === Text.AlignRight ? p.x + item.width - item.contentWidth : p.x
                return { left: left, right: left + item.contentWidth, top: p.y, bottom: p.y + item.contentHeight }
            }
            const names = ["RuntimeMetric", "StartedMetric", "PnlMetric", "SetsFilledMetric", "BasisMetric", "LegsMetric"]
            for (const name of names) {
                const cell = findChild(card, name)
                const key = findChild(cell, "MetricKey")
                const value = findChild(cell, "MetricValue")
                verify(!key.truncated && !value.truncated, name + " cut")
                const k = rect(key)
                const v = rect(value)
                const apart = k.right <= v.left || v.right <= k.left || k.bottom <= v.top || v.bottom <= k.top
                verify(apart, name + ": caption " + JSON.stringify(k) + " over value " + JSON.stringify(v))
                const c0 = cell.mapToItem(card, 0, 0)
                for (const r of [k, v])
                    verify(r.left >= c0.x && r.right <= c0.x + cell.width + 0.5 && r.top >= c0.y
                           && r.bottom <= c0.y + cell.height + 0.5, name + " leaves its cell: " + JSON.stringify(r))
            }
            for (let i = 0; i < names.length; i += 2)
                compare(findChild(card, names[i]).height, findChild(card, names[i + 1]).height, names[i] + " row")
        }

        function test_withoutAHomeViewModelTheFallbackLabelsAndTheEmptyText() {
            const console_ = makeConsole(null)
            compare(console_.settings, FallbackSettings)
            compare(console_.titleLabel, FallbackSettings.StrConsTitle)
            compare(findChild(console_, "EmptyText").text, FallbackSettings.StrConsEmpty)
            verify(findChild(console_, "EmptyState").visible)
            verify(!findChild(console_, "StrategyList").visible)
        }
    }
}
