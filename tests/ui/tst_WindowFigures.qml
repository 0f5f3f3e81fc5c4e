import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing
import Norv.Testing.Tabs
import Norv.Testing.Strategies

// The Home account panel, running strategies, sets table and set detail, the Strategy tab's
// cards and instance view (running, and ended with its set log, both over sets in the ledger)
// and the History tab at the sizes the main window gives them (its
// default 1280x820 and its minimum 960x640, less the 57 px header): no text holding a figure
// (money, an id, a time, a count) is cut short, nor a filter's caption. Labels may shorten;
// figures never.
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

        // The tab's height under the 57 px header: the default window is 1280x820, the
        // smallest 960x640.
        function tabHeight(width) { return (width === 960 ? 640 : 820) - 57 }

        // Any QML warning of the view under test (a binding that reads a gone row, a binding
        // loop) fails the test.
        function init() {
            failOnWarning(/./)
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        property var view: null
        function cleanup() {
            if (view)
                view.viewModel = null
            view = null
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        // Every shown text under `item` that holds a digit and is cut: elided, or wider than
        // what a clipping item around it shows. A scroll area's content counts as shown as far
        // as it scrolls. Only the horizontal extent is looked at.
        // The instance card's name line is a label (name and id); the id stands whole in its
        // own cell beside it.
        readonly property var shortenable: ["InstanceName"]
        // Texts without a digit that are shown whole all the same: a filter cut short is not
        // one a user can tell apart.
        // The cards' titles are named whole too: a cut "Hedging s…" beside a badge names nothing.
        readonly property var whole: ["FilterCaption", "DisplayName", "StrategyName"]
        function cutFigures(view, part) {
            const found = []
            const span = (item, width) => {
                const left = item.mapToItem(view, 0, 0).x
                return { left: left, right: left + width }
            }
            const within = (a, b) => ({ left: Math.max(a.left, b.left), right: Math.min(a.right, b.right) })
            const scan = (item, shown) => {
                if (!item || !item.visible)
                    return
                if (item.clip === true)
                    shown = within(shown, span(item, item.width))
                if (item.truncated !== undefined && item.contentWidth !== undefined
                        && (/[0-9]/.test(item.text) || whole.indexOf(item.objectName) >= 0)
                        && shortenable.indexOf(item.objectName) < 0) {
                    const align = item.horizontalAlignment
                    const offset = align === Text.AlignRight ? item.width - item.contentWidth
                                 : align === Text.AlignHCenter ? (item.width - item.contentWidth) / 2 : 0
                    const drawn = span(item, item.contentWidth)
                    drawn.left += offset
                    drawn.right += offset
                    const name = (item.objectName || "text") + " \"" + item.text + "\""
                    if (item.truncated)
                        found.push(name + " elided")
                    else if (drawn.left < shown.left - 0.5 || drawn.right > shown.right + 0.5)
                        found.push(name + " cut at " + Math.round(shown.left) + ".." + Math.round(shown.right)
                                   + ", drawn " + Math.round(drawn.left) + ".." + Math.round(drawn.right))
                }
                const scroller = item.flickableDirection !== undefined && item.contentItem ? item.contentItem : null
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    scan(child, child === scroller ? span(scroller, Math.max(item.contentWidth, scroller.width)) : shown)
                }
            }
            // A part's text shows within the part: beyond it, it lies over its neighbour.
            const root = part || view
            scan(root, span(root, root.width))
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
                return createTemporaryObject(homeComponent, scene, { width: width, height: tabHeight(width), viewModel: home })
            }
            if (screen === "history")
                return createTemporaryObject(historyComponent, scene,
                                             { width: width, height: tabHeight(width), viewModel: TabModels.history(owner, false) })
            const tab = StrategyTab.create(owner)
            if (screen === "cards") {
                const states = [1, 0, 3, 2]
                for (let i = 0; i < states.length; ++i)
                    tab.addRow("SI-261216-000" + (i + 1), states[i], states[i] === 3)
            } else {
                tab.addRow("SI-261216-0001", screen === "ended" ? 3 : 1, true)
                tab.addSets("SI-261216-0001", 12)
                tab.openInstance("SI-261216-0001")
                tab.model.ActiveInstance.HasOrphanLegs = false
            }
            return createTemporaryObject(strategiesComponent, scene, { width: width, height: tabHeight(width), viewModel: tab.model })
        }

        // The ended instance's set log: in the default window every column, status included,
        // fits its width; where it scrolls sideways, the column scrolled to its end shows the
        // whole log, so its sideways bar is in view, not below the column's foot.
        function setLogInView(view, width) {
            const surface = findChild(view, "ExecutionSetsSurface")
            const column = findChild(view, "LeftColumn")
            const sideways = findChild(surface, "HorizontalScroller")
            verify(surface && column && sideways)
            tryVerify(() => sideways.visible, 60000, "the set log shows its table")
            verify(surface.height <= column.availableHeight + 0.5,
                   "the set log is " + surface.height + " tall, the column shows " + column.availableHeight)
            const wider = sideways.contentWidth > sideways.width + 0.5
            if (width === 1280)
                verify(!wider, "the set log scrolls sideways at 1280: " + sideways.contentWidth + " > " + sideways.width)
            if (!wider)
                return
            const bar = findChild(surface, "HorizontalScrollBar")
            verify(bar.visible, "a sideways bar shows where the columns do not fit")
            const flick = column.contentItem
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
            UiTest.render(view)
            const top = bar.mapToItem(column, 0, 0).y
            verify(top >= -0.5 && top + bar.height <= column.height + 0.5,
                   "the sideways bar lies at " + top + ".." + (top + bar.height) + ", the column shows 0.." + column.height)
            flick.contentY = 0
        }

        // Home also in the dark theme: its sets and the selected set are the ones of the
        // design-time model, the newest set open in both.
        function test_noFigureIsCutAtTheWindowsSizes_data() {
            const rows = []
            for (const screen of ["home", "cards", "instance", "ended", "history"])
                for (const dark of screen === "home" ? [false, true] : [false])
                    for (const width of [1280, 960])
                        for (const zh of [false, true])
                            rows.push({ tag: screen + " " + width + (zh ? " zh" : " en") + (dark ? " dark" : ""),
                                        screen: screen, width: width, zh: zh, dark: dark })
            return rows
        }
        function test_noFigureIsCutAtTheWindowsSizes(data) {
            if (data.dark)
                AppSettings.UseDarkThemeCommand.Execute(undefined)
            view = makeScreen(data.screen, data.width, data.zh)
            verify(view)
            UiTest.render(view)
            const parts = data.screen === "home"
                        ? ["AccountPanel", "StrategyConsole", "ExecutionSetsTable", "SetDetail"].map(name => findChild(view, name))
                        : [view]
            if (data.screen === "home") {
                verify(findChild(parts[2], "LegRow"), "the newest set shows its legs")
                verify(findChild(parts[3], "DetailLeg"), "the selected set shows its legs")
            }
            // The instance's sets come from the ledger through a worker.
            if (data.screen === "instance" || data.screen === "ended")
                tryVerify(() => findChild(view, "PastSetRow") !== null, 60000, "the past sets are listed")
            if (data.screen === "ended")
                tryVerify(() => findChild(findChild(view, "ExecutionSetsSurface"), "SetRow") !== null, 60000,
                          "the set log lists the sets")
            if (data.screen === "ended")
                setLogInView(view, data.width)
            // A row whose layout has not settled yet clips to nothing for a frame; a figure cut
            // for good stays cut, and the list names it.
            for (const part of parts) {
                verify(part)
                tryVerify(() => cutFigures(view, part).length === 0, 60000,
                          JSON.stringify(cutFigures(view, part)))
            }
        }
    }
}
