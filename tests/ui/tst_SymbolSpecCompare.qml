import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 600
    height: 400

    StrategyRowFactory { id: factory }
    Component { id: compareComponent; SymbolSpecCompare { x: 10; y: 10; width: 480 } }

    TestCase {
        name: "SymbolSpecCompare"
        when: windowShown

        readonly property var eurusd: ({ Digits: 5, Point: "0.00001", ContractSize: "100000", ProfitCurrency: "USD", MarginCurrency: "EUR" })
        readonly property var values: ["DigitsPointValue", "ContractSizeValue", "CurrencyValue"]
        readonly property var hints: ["DigitsHint", "ContractSizeHint", "CurrencyHint"]

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function symbolOf(changes) {
            const s = {}
            for (const k in eurusd)
                s[k] = eurusd[k]
            for (const k in changes)
                s[k] = changes[k]
            return s
        }
        function make() {
            const vm = factory.makeSpecCompare(scene, AppSettings)
            const view = createTemporaryObject(compareComponent, scene, { viewModel: vm })
            return { vm: vm, view: view }
        }
        function part(view, name) { return findChild(view, name) }
        function texts(view) { return values.map(n => part(view, n).text) }
        function warned(view) { return values.filter(n => part(view, n).styleClasses.indexOf("warn") >= 0) }
        function shownHints(view) { return hints.filter(n => part(view, n).visible) }
        function colour(actual, expected) { verify(Qt.colorEqual(actual, expected), actual + " is not " + expected) }

        function test_hiddenWithNothingToShow() {
            const c = make()
            verify(!c.view.visible)
            factory.applySymbols(c.vm, null, "", null, "")
            verify(!c.view.visible)
            factory.applySymbols(c.vm, null, "", null, "Loading")
            verify(c.view.visible)
        }

        function test_withoutSpecificationsEveryCellShowsTheStatusUnmarked() {
            const c = make()
            factory.applySymbols(c.vm, null, "No account selected", null, "Loading")
            compare(texts(c.view), ["No account selected", "No account selected", "No account selected"])
            compare(warned(c.view), [])
            verify(!part(c.view, "HintBlock").visible)
            colour(part(c.view, "CurrencyValue").color, Theme.NorvTextBrush)
        }

        function test_oneKnownLegShowsItsValuesUnmarked() {
            const c = make()
            factory.applySymbols(c.vm, null, "Loading", eurusd, "")
            compare(texts(c.view), ["5 · 0.00001", "100000", "USD / EUR"])
            compare(warned(c.view), [])
            verify(!part(c.view, "HintBlock").visible)
            compare(part(c.view, "DigitsPointLabel").text, "Digits / point")
            compare(part(c.view, "DigitsPointLabel").styleClasses, ["specRowLabel"])
            compare(part(c.view, "DigitsPointValue").styleClasses, ["specCell"])
        }

        function test_marksAndHintsByWhatDiffers_data() {
            return [
                { tag: "contract size only", b: { ContractSize: "1000" }, warned: ["ContractSizeValue"], hints: ["ContractSizeHint"] },
                { tag: "lower-case currencies", b: { ProfitCurrency: "usd", MarginCurrency: "eur" }, warned: [], hints: [] },
                { tag: "margin currency only", b: { MarginCurrency: "GBP" }, warned: ["CurrencyValue"], hints: ["CurrencyHint"] },
                { tag: "everything", b: { Digits: 3, Point: "0.001", ContractSize: "1000", ProfitCurrency: "JPY", MarginCurrency: "JPY" },
                  warned: ["DigitsPointValue", "ContractSizeValue", "CurrencyValue"], hints: ["DigitsHint", "ContractSizeHint", "CurrencyHint"] },
            ]
        }
        function test_marksAndHintsByWhatDiffers(data) {
            const c = make()
            factory.applySymbols(c.vm, eurusd, "", symbolOf(data.b), "")
            compare(warned(c.view), data.warned)
            compare(shownHints(c.view), data.hints)
            compare(part(c.view, "HintBlock").visible, data.hints.length > 0)
            for (const n of values) {
                const on = data.warned.indexOf(n) >= 0
                colour(part(c.view, n).color, on ? Theme.NorvAmberBrush : Theme.NorvTextBrush)
                compare(part(c.view, n).font.weight, on ? Font.Bold : Font.Normal)
            }
            for (const n of data.hints)
                colour(part(c.view, n).color, Theme.NorvAmberBrush)
        }

        function test_theHintsAreInOrderAndFollowALanguageRefresh() {
            const c = make()
            factory.applySymbols(c.vm, eurusd, "", symbolOf({ Digits: 3, Point: "0.001", ContractSize: "1000", ProfitCurrency: "JPY", MarginCurrency: "JPY" }), "")
            const block = part(c.view, "HintBlock")
            UiTest.render(c.view)
            const ys = hints.map(n => part(c.view, n).mapToItem(block, 0, 0).y)
            verify(ys[0] < ys[1] && ys[1] < ys[2], ys)
            compare(part(c.view, "DigitsHint").text,
                    "Leg A: 5 · 0.00001, Leg B: 3 · 0.001 — precisions differ; engine runs at the finer precision (5 digits).")

            AppSettings.UseChineseCommand.Execute(undefined)
            factory.refreshSpecs(c.vm)
            compare(part(c.view, "ContractSizeLabel").text, "合约规模")
            compare(part(c.view, "DigitsHint").text, "A 腿：5 · 0.00001，B 腿：3 · 0.001 —— 精度不一致，引擎按更高精度生效（5 位）。")
            AppSettings.UseEnglishCommand.Execute(undefined)
        }

        function test_aViewModelOfAnotherKindShowsNothing() {
            const view = createTemporaryObject(compareComponent, scene, { viewModel: { label: "not a comparison" } })
            verify(!view.visible)
            compare(part(view, "CurrencyValue").text, "")
        }
    }
}
