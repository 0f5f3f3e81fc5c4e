import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing
import Norv.Testing.Tabs
import Norv.Testing.Strategies

// The Home, Strategy and History tabs at the sizes the main window gives them (its default
// 1280x820 and its minimum width, less the 57 px header): no text holding a figure (money,
// an id, a time, a count) is cut short. Labels may shorten; figures never.
Item {
    id: scene
    width: 1280
    height: 820

    Component { id: homeComponent; VorerevTerminalPreview {} }
    Component { id: strategiesComponent; StrategiesIndexView {} }
    Component { id: historyComponent; ExecutionLogView {} }
    Component { id: ownerComponent; QtObject {} }

    TestCase {
        id: testCase
        name: "WindowFigures"
        when: windowShown

        readonly property int tabHeight: 820 - 57

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            AppSettings.UseEnglishCommand.Execute(undefined)
        }

        // Every shown text under `item` that is cut and holds a digit.
        function cutFigures(item, found) {
            if (!item || !item.visible)
                return found
            if (item.truncated === true && /[0-9]/.test(item.text))
                found.push((item.objectName || "text") + ": " + item.text)
            for (let i = 0; i < item.children.length; ++i)
                cutFigures(item.children[i], found)
            return found
        }

        function chinese(zh, settings) {
            const target = settings || AppSettings
            if (zh)
                target.UseChineseCommand.Execute(undefined)
            else
                target.UseEnglishCommand.Execute(undefined)
        }

        function makeScreen(screen, width, zh) {
            const owner = createTemporaryObject(ownerComponent, scene)
            chinese(zh)
            if (screen === "home") {
                const home = TabModels.home(owner)
                chinese(zh, home.Settings)
                return createTemporaryObject(homeComponent, scene, { width: width, height: tabHeight, viewModel: home })
            }
            if (screen === "history")
                return createTemporaryObject(historyComponent, scene,
                                             { width: width, height: tabHeight, viewModel: TabModels.history(owner, false) })
            const tab = StrategyTab.create(owner)
            if (screen === "cards") {
                const states = [1, 0, 3, 2]
                for (let i = 0; i < states.length; ++i)
                    tab.addRow("SI-261216-000" + (i + 1), states[i], states[i] === 3)
            } else {
                tab.addRow("SI-261216-0001", 1, true)
                tab.openInstance("SI-261216-0001")
                tab.model.ActiveInstance.HasOrphanLegs = false
            }
            return createTemporaryObject(strategiesComponent, scene, { width: width, height: tabHeight, viewModel: tab.model })
        }

        function test_noFigureIsCutAtTheWindowsSizes_data() {
            const rows = []
            for (const screen of ["home", "cards", "instance", "history"])
                for (const width of [1280, 960])
                    for (const zh of [false, true])
                        rows.push({ tag: screen + " " + width + (zh ? " zh" : " en"), screen: screen, width: width, zh: zh })
            return rows
        }
        function test_noFigureIsCutAtTheWindowsSizes(data) {
            const view = makeScreen(data.screen, data.width, data.zh)
            verify(view)
            waitForRendering(view)
            compare(cutFigures(view, []), [])
        }
    }
}
