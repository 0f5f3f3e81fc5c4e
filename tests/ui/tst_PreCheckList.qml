import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 600
    height: 500

    StrategyRowFactory { id: factory }
    Component { id: listComponent; PreCheckList { x: 10; y: 10; width: 420 } }
    // The instance screen's view model as the list reads it.
    Component { id: viewModelComponent; PreChecksHost {} }

    TestCase {
        name: "PreCheckList"
        when: windowShown

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function colour(actual, expected) { verify(Qt.colorEqual(actual, expected), actual + " is not " + expected) }
        function makeList(checks) {
            const model = factory.makeCheckList(scene)
            for (const c of checks)
                factory.append(model, factory.makeCheck(scene, AppSettings, c.state, c))
            const vm = createTemporaryObject(viewModelComponent, scene, { PreChecks: model })
            const view = createTemporaryObject(listComponent, scene, { viewModel: vm })
            UiTest.render(view)
            return { model: model, view: view }
        }
        function rowAt(view, i) { return findChild(view, "CheckRepeater").itemAt(i) }
        function rowCount(view) { return findChild(view, "CheckRepeater").count }
        function part(row, name) { return findChild(row, name) }
        function glyphs(row) { return ["CheckGlyph", "WaitGlyph", "FailGlyph"].filter(n => part(row, n).visible) }

        function test_anEmptyListShowsOnlyItsMargins() {
            const c = makeList([])
            compare(rowCount(c.view), 0)
            compare(c.view.implicitHeight, 20)
            const none = createTemporaryObject(listComponent, scene, { viewModel: null })
            compare(rowCount(none), 0)
        }

        function test_eachStateLook_data() {
            return [
                { tag: "passed", state: 0, classes: ["ok"], glyphs: ["CheckGlyph"], fill: "NorvAccentBrush",
                  border: "#4D18A866", background: "NorvControlBgBrush", status: "passed" },
                { tag: "waiting", state: 1, classes: ["wait"], glyphs: ["WaitGlyph"], fill: "NorvAmberBrush",
                  border: "#4DD28E2D", background: "NorvControlBgBrush", status: "checking…" },
                { tag: "failed", state: 2, classes: ["fail"], glyphs: ["FailGlyph"], fill: "NorvDangerBrush",
                  border: "#4DD8534A", background: "NorvDangerSoftBrush", status: "failed" },
            ]
        }
        function test_eachStateLook(data) {
            const c = makeList([{ state: data.state, Label: "Spread guard" }])
            const row = rowAt(c.view, 0)
            compare(row.styleClasses, data.classes)
            compare(part(row, "CheckMark").styleClasses, data.classes)
            compare(glyphs(row), data.glyphs)
            colour(part(row, "CheckMark").color, Theme[data.fill])
            colour(row.border.color, data.border)
            colour(row.color, Theme[data.background])
            compare(part(row, "CheckLabel").text, "Spread guard")
            compare(part(row, "CheckStatus").text, data.status)
            compare(part(row, "CheckStatus").font.family, ControlFonts.monoFamily)
        }

        function test_theStatusTextJoinsValueAndThreshold() {
            const c = makeList([
                { state: 2, Label: "Quote freshness", CurrentValueText: "120 ms", ThresholdText: "500 ms" },
                { state: 0, Label: "Quote freshness", CurrentValueText: "120 ms" },
                { state: 1, Label: "Quote freshness", ThresholdText: "500 ms" },
            ])
            compare([0, 1, 2].map(i => part(rowAt(c.view, i), "CheckStatus").text), ["120 ms / 500 ms", "120 ms", "checking…"])
        }

        function test_aWaitingCheckTurnsPassedInPlace() {
            const c = makeList([{ state: 1, Label: "Margin" }, { state: 1, Label: "Spread guard" }])
            const row = rowAt(c.view, 1), other = rowAt(c.view, 0)
            const check = row.row
            factory.setCheckState(check, 0)
            compare(rowAt(c.view, 1), row)
            compare(rowAt(c.view, 0), other)
            compare(glyphs(row), ["CheckGlyph"])
            colour(part(row, "CheckMark").color, Theme.NorvAccentBrush)
            colour(row.border.color, "#4D18A866")
            compare(part(row, "CheckStatus").text, "passed")
            compare(glyphs(other), ["WaitGlyph"])
            factory.setCheckValues(check, "1.2", "3.0")
            compare(part(row, "CheckStatus").text, "1.2 / 3.0")
        }

        function test_movesAndRemovalsLeaveTheOtherRows() {
            const c = makeList([{ state: 0, Label: "A" }, { state: 1, Label: "B" }, { state: 2, Label: "C" }])
            const a = rowAt(c.view, 0), b = rowAt(c.view, 1), cRow = rowAt(c.view, 2)
            factory.move(c.model, 2, 0)
            compare([0, 1, 2].map(i => part(rowAt(c.view, i), "CheckLabel").text), ["C", "A", "B"])
            compare(rowAt(c.view, 1), a)
            compare(rowAt(c.view, 2), b)
            factory.removeAt(c.model, 1)
            compare(rowCount(c.view), 2)
            compare(rowAt(c.view, 1), b)
            UiTest.render(c.view)
            verify(rowAt(c.view, 1).y > rowAt(c.view, 0).y)
            compare(rowAt(c.view, 1).y, rowAt(c.view, 0).height + 6)
        }

        function test_aLanguageSwitchChangesNamesAndWords() {
            const c = makeList([{ state: 0, Label: AppSettings.Translate("PcLabelSpreadGuard") }, { state: 1, Label: AppSettings.Translate("PcLabelMargin") }])
            const keys = ["PcLabelSpreadGuard", "PcLabelMargin"]
            // As the instance screen does on each switch: the names again, then the words.
            const relabel = function() {
                for (let i = 0; i < keys.length; ++i) {
                    const check = rowAt(c.view, i).row
                    check.Label = AppSettings.Translate(keys[i])
                    factory.refreshCheck(check)
                }
            }
            AppSettings.LanguageChanged.connect(relabel)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(part(rowAt(c.view, 0), "CheckStatus").text, "已通过")
            compare(part(rowAt(c.view, 0), "CheckLabel").text, "点差保护")
            compare(part(rowAt(c.view, 1), "CheckStatus").text, "检查中…")
            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(part(rowAt(c.view, 0), "CheckStatus").text, "passed")
            AppSettings.LanguageChanged.disconnect(relabel)
        }

        function test_aThemeSwitchRecolours() {
            const c = makeList([{ state: 2, Label: "Margin" }])
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            colour(rowAt(c.view, 0).color, Theme.NorvDangerSoftBrush)
            colour(part(rowAt(c.view, 0), "CheckMark").color, Theme.NorvDangerBrush)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
    }
}
