import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

// The running and ended summaries of the instance screen over one view model: their texts,
// the P/L colour through P/L changes and theme switches, the floating line, the end chip and
// the account line.
Item {
    id: scene
    width: 1100
    height: 400

    Component { id: viewModelComponent; FakeInstancePanelsViewModel {} }
    Component { id: foreignComponent; QtObject { property string label: "not a view model" } }
    Component { id: summaryComponent; InstanceSummary { width: 1000 } }
    Component { id: endedComponent; EndedSummary { width: 760 } }
    InstanceRowBuilder { id: rows }

    TestCase {
        name: "InstanceSummaries"
        when: windowShown

        property var shown: []

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            for (const c of shown)
                c.viewModel = null
            shown = []
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function kids(item, name) {
            const out = []
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === name)
                    out.push(item.children[i])
            return out
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        // A running instance 12.50 up, nothing floating, unless told otherwise.
        function makeViewModel(values) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            const base = {
                Settings: AppSettings, Symbol: "XAUUSD", ThresholdText: "20–35 points", ExitText: "≥5 min hold",
                LotAText: "0.10", LotBText: "0.20", ModeText: "Auto", FilledText: "4",
                RealizedPnlText: "+$12.50", PnlText: "+$12.50", FloatingPnlSubLine: "floating —",
                HasFloatingPnl: false, PnlIsPositive: true, PnlIsNegative: false,
                RealizedPnlIsPositive: true, RealizedPnlIsNegative: false,
                EndedChipText: "Ended", CreatedAt: "2025-03-01 09:30:00", EndedAt: "2025-03-01 17:45:10",
                Runtime: "8h 15m"
            }
            for (const k in values)
                base[k] = values[k]
            for (const k in base)
                vm.set(k, base[k])
            return vm
        }
        // Sets the P/L as the view model announces it: the total's sign, the realised figure's
        // own sign (read from its text) and the two texts.
        function setPnl(vm, sign, realized, floating) {
            vm.set("PnlIsPositive", sign > 0)
            vm.set("PnlIsNegative", sign < 0)
            vm.set("RealizedPnlIsPositive", realized.startsWith("+"))
            vm.set("RealizedPnlIsNegative", realized.startsWith("-"))
            vm.set("RealizedPnlText", realized)
            vm.set("PnlText", realized)
            vm.set("HasFloatingPnl", floating !== "")
            vm.set("FloatingPnlSubLine", floating === "" ? "floating —" : "floating " + floating)
        }
        function makeSummary(vm) {
            const s = createTemporaryObject(summaryComponent, scene, { viewModel: vm })
            shown.push(s)
            return s
        }
        function makeEnded(vm) {
            const s = createTemporaryObject(endedComponent, scene, { y: 120, viewModel: vm })
            shown.push(s)
            return s
        }
        function cellText(control, cell, part) { return findChild(findChild(control, cell), part || "Value").text }

        function test_runningCellsShowTheViewModelsTexts() {
            const s = makeSummary(makeViewModel({}))
            const expected = [["SymbolCell", "SYMBOL", "XAUUSD"], ["EntryBandCell", "ENTRY BAND", "20–35 points"],
                              ["ExitCell", "EXIT", "≥5 min hold"], ["ModeCell", "EXECUTION", "Auto"],
                              ["FilledCell", "SETS FILLED", "4"]]
            for (const e of expected) {
                compare(cellText(s, e[0], "Caption"), e[1])
                compare(cellText(s, e[0]), e[2])
            }
            compare(findChild(findChild(s, "LegA"), "LotText").text, "0.10")
            compare(findChild(findChild(s, "LegB"), "LotText").text, "0.20")
            compare(findChild(findChild(s, "LegA"), "LegLetter").text, "A")
            same(findChild(findChild(s, "LegB"), "LegBadge").color, Theme.NorvBlueBrush, "leg B badge")
            compare(cellText(s, "PnlCell", "PnlValue"), "+$12.50")
            // Seven cells of one width side by side.
            const cells = ["SymbolCell", "EntryBandCell", "ExitCell", "LotCell", "ModeCell", "FilledCell", "PnlCell"]
            const width = findChild(s, "SymbolCell").width
            fuzzyCompare(width, (1000 - 36) / 7, 0.01)
            for (let i = 0; i < cells.length; ++i)
                fuzzyCompare(findChild(s, cells[i]).x, i * width, 0.01)
        }

        // Plus, minus, zero and back, on one view model that both summaries show: each colour
        // follows at once, and a theme switch recolours it.
        function test_pnlColourFollowsEverySignChange() {
            const vm = makeViewModel({})
            const running = makeSummary(vm)
            const ended = makeEnded(vm)
            const steps = [
                { sign: 1, text: "+$12.50", colour: "NorvAccentBrush" },
                { sign: -1, text: "-$3.00", colour: "NorvDangerBrush" },
                { sign: 0, text: "—", colour: "NorvMutedBrush" },
                { sign: 1, text: "+$0.01", colour: "NorvAccentBrush" },
            ]
            for (const step of steps) {
                setPnl(vm, step.sign, step.text, "")
                for (const c of [running, ended]) {
                    const value = findChild(c, "PnlValue")
                    compare(value.text, step.text)
                    same(value.color, Theme[step.colour], step.text)
                }
            }
            setPnl(vm, -1, "-$3.00", "")
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(findChild(running, "PnlValue").color, Theme.NorvDangerBrush, "dark running")
            same(findChild(ended, "PnlValue").color, Theme.NorvDangerBrush, "dark ended")
        }

        // A realised loss under a larger floating profit: the running figure keeps its "-$" and
        // its own colour, the ended summary's total its own, and the floating line shows the profit.
        function test_floatingLineExplainsTheTotalsColour() {
            const vm = makeViewModel({})
            const s = makeSummary(vm)
            const line = findChild(s, "FloatingLine")
            verify(!line.visible)
            setPnl(vm, 1, "-$3.00", "+$10.00")
            compare(findChild(s, "PnlValue").text, "-$3.00")
            same(findChild(s, "PnlValue").color, Theme.NorvDangerBrush, "realised down while the total is up")
            verify(line.visible)
            compare(line.text, "floating +$10.00")
            setPnl(vm, -1, "-$3.00", "")
            verify(!line.visible)
        }

        // Both summaries' "REALIZED P/L" is the realized figure, not the total with the floating
        // part (an ended instance whose total differs would otherwise show two figures).
        function test_bothSummariesShowTheRealizedFigureUnderItsCaption() {
            const vm = makeViewModel({})
            setPnl(vm, 1, "-$3.00", "+$10.00")
            vm.set("PnlText", "+$7.00")
            for (const c of [makeSummary(vm), makeEnded(vm)]) {
                compare(findChild(c, "PnlValue").text, "-$3.00")
                same(findChild(c, "PnlValue").color, Theme.NorvDangerBrush)
            }
        }

        function test_viewModelOfAnotherKindLeavesTheStripEmpty() {
            const s = makeSummary(createTemporaryObject(foreignComponent, scene))
            compare(findChild(s, "PnlValue").text, "")
            same(findChild(s, "PnlValue").color, Theme.NorvTextBrush, "no sign")
            const vm = makeViewModel({ PnlIsPositive: false, PnlIsNegative: true, RealizedPnlText: "-$1.00",
                                       RealizedPnlIsPositive: false, RealizedPnlIsNegative: true })
            s.viewModel = vm
            same(findChild(s, "PnlValue").color, Theme.NorvDangerBrush, "new view model")
        }

        function test_endChipWithAndWithoutReason_data() {
            return [
                { tag: "no reason", chip: "Ended" },
                { tag: "with a reason", chip: "Ended · user stop" },
            ]
        }
        function test_endChipWithAndWithoutReason(data) {
            const e = makeEnded(makeViewModel({ EndedChipText: data.chip }))
            const chip = findChild(e, "EndChip")
            compare(chip.text, data.chip)
            compare(chip.kind, 2)
            compare(findChild(e, "Title").text, "Run summary")
        }

        function test_endedFiguresAndAnEmptyEndTime() {
            const e = makeEnded(makeViewModel({ EndedAt: "" }))
            compare(cellText(e, "StartedCell"), "2025-03-01 09:30:00")
            compare(cellText(e, "EndedCell", "Caption"), "ENDED")
            compare(cellText(e, "EndedCell"), "")
            compare(cellText(e, "RuntimeCell"), "8h 15m")
            compare(cellText(e, "FilledCell"), "4")
            compare(cellText(e, "PnlCell", "Caption"), "REALIZED P/L")
            compare(findChild(e, "PnlValue").text, "+$12.50")
            // Three columns of one width.
            const w = findChild(e, "StartedCell").width
            // (the layout rounds each column to whole pixels)
            fuzzyCompare(findChild(e, "EndedCell").width, w, 1)
            fuzzyCompare(findChild(e, "RuntimeCell").width, w, 1)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(e, "Title").text, AppSettings.InRunSummary)
            compare(cellText(e, "StartedCell", "Caption"), AppSettings.InStarted)
        }

        function test_accountLineTagsEachLeg() {
            const row = rows.make({
                Id: "inst-1", Symbol: "XAUUSD", Settings: AppSettings,
                Accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1, login: "5512093" },
                           { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2, login: "880214" },
                           { broker: "Exness", color: "#B97800", leg: 3, login: "3090771" }]
            })
            const e = makeEnded(makeViewModel({ Accounts: row.Accounts }))
            const entries = kids(findChild(e, "AccountList"), "AccountEntry")
            compare(entries.length, 3)
            const expected = [["A", "legA", "NorvAccentBrush", "ICMarkets-Live07", "I"],
                              ["B", "legB", "NorvBlueBrush", "Pepperstone-Edge", "P"],
                              ["C", "legC", "NorvAmberBrush", "Exness", "E"]]
            for (let i = 0; i < 3; ++i) {
                const tag = findChild(entries[i], "LegTag")
                compare(findChild(tag, "LegLetter").text, expected[i][0])
                compare(tag.styleClasses, ["legRoleTag", expected[i][1]])
                same(tag.color, Theme[expected[i][2]], expected[i][0])
                const chip = findChild(entries[i], "AccountChip")
                compare(chip.broker, expected[i][3])
                compare(chip.initial, expected[i][4])
                verify(!chip.compact)
            }
            // Without accounts only the caption is left.
            const bare = makeEnded(makeViewModel({}))
            compare(kids(findChild(bare, "AccountList"), "AccountEntry").length, 0)
            compare(findChild(bare, "LegsCaption").text, "Legs")
        }
    }
}
