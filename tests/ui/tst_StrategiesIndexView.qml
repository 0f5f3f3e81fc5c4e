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
    height: 900

    Component { id: viewComponent; StrategiesIndexView { width: 1400; height: 900 } }
    Component { id: ownerComponent; QtObject {} }

    TestCase {
        id: testCase
        name: "StrategiesIndexView"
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
        }

        // Before its first load: nothing is read yet.
        function unreadFixture() { return StrategyTab.createUnread(createTemporaryObject(ownerComponent, scene)) }
        // As the tab shows it: its first load has answered.
        function fixture() {
            const f = StrategyTab.create(createTemporaryObject(ownerComponent, scene))
            tryVerify(() => f.model.HasInstances || f.model.HasNoInstances, 10000, "the list was read")
            return f
        }
        function makeView(vm, props) {
            view = createTemporaryObject(viewComponent, scene, Object.assign({ viewModel: vm }, props || {}))
            UiTest.render(view)
            return view
        }
        function child(name, from) { return findChild(from || view, name) }
        function clickItem(item) {
            verify(item, "item exists")
            tryVerify(() => item.visible && item.width > 0 && item.height > 0, 60000, item.objectName + " is shown")
            UiTest.render(view)
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function card(index) { return child("InstanceCell_" + index) }
        function layers() {
            return [child("IndexLayer").visible, child("WizardLayer").visible, child("InstanceLayer").visible]
        }

        function test_layersFollowTheFlags() {
            const f = fixture()
            f.addRow("SI-1", 3, false)
            makeView(f.model)
            compare(layers(), [true, false, false])

            // Configure opens the wizard layer.
            clickItem(child("ConfigureButton", child("CatalogCard_0")))
            compare(f.model.IsWizardOpen, true)
            compare(layers(), [false, true, false])

            // Open a card while the wizard is open: both flags, the instance drawn above.
            f.openInstance("SI-1")
            compare(layers(), [false, true, true])
            verify(child("InstanceLayer").z >= child("WizardLayer").z)
            const instanceLayer = child("InstanceLayer")
            const wizardLayer = child("WizardLayer")
            verify(instanceLayer.parent === wizardLayer.parent)
            const siblings = instanceLayer.parent.children
            verify(Array.prototype.indexOf.call(siblings, instanceLayer) > Array.prototype.indexOf.call(siblings, wizardLayer))

            f.closeInstance()
            compare(layers(), [false, true, false])
            clickItem(child("CancelButton", child("WizardShell")))
            compare(layers(), [true, false, false])

            clickItem(child("OpenButton", card(0)))
            compare(layers(), [false, false, true])
        }

        function test_anotherContextHidesBothLayers() {
            makeView(createTemporaryObject(ownerComponent, scene))
            compare(layers(), [true, false, false])
            const f = fixture()
            f.addRow("SI-1", 0)
            view.viewModel = f.model
            f.openInstance("SI-1")
            compare(layers(), [false, false, true])
            view.viewModel = createTemporaryObject(ownerComponent, scene)
            compare(layers(), [true, false, false])
            compare(child("InstanceList").count, 0)
        }

        function test_filterButtonsPassTheirStringsAndCarryOn() {
            const f = fixture()
            f.addRow("SI-1", 0)
            f.addRow("SI-2", 1)
            f.addRow("SI-3", 3)
            f.addRow("SI-4", 2)
            makeView(f.model)
            // What needs the user comes first.
            verify(child("Filter_needsAttention").x < child("Filter_all").x)
            compare(child("Count", child("Filter_needsAttention")).text, "1")
            compare(child("Label", child("Filter_needsAttention")).text, "Needs attention")
            const rows = [
                { key: "needsAttention", flag: "IsNeedsAttentionSelected", count: 1 },
                { key: "hedging", flag: "IsHedgingSelected", count: 1 },
                { key: "waiting", flag: "IsWaitingSelected", count: 1 },
                { key: "ended", flag: "IsEndedSelected", count: 1 },
                { key: "all", flag: "IsAllSelected", count: 4 }
            ]
            for (const row of rows) {
                clickItem(child("Filter_" + row.key))
                compare(f.model[row.flag], true, row.key)
                for (const other of ["needsAttention", "all", "hedging", "waiting", "ended"]) {
                    const on = child("Filter_" + other).styleClasses.indexOf("on") >= 0
                    compare(on, other === row.key, row.key + " / " + other)
                }
                compare(child("InstanceList").count, row.count, row.key)
            }
            compare(child("Count", child("Filter_all")).text, "4")
            compare(child("Label", child("Filter_hedging")).text, "Hedging")
        }

        function test_emptyStateShowsTheHintOfTheFilter() {
            const f = fixture()
            f.addRow("SI-1", 1)
            makeView(f.model)
            verify(!child("EmptyState").visible)
            verify(child("InstanceList").visible)
            const hints = [["waiting", f.model.Settings.Translate("IxEmptyWaiting")], ["ended", f.model.Settings.Translate("IxEmptyEnded")]]
            for (const [key, hint] of hints) {
                clickItem(child("Filter_" + key))
                verify(child("EmptyState").visible, key)
                verify(!child("InstanceList").visible, key)
                compare(child("EmptyHint").text, hint, key)
            }
            clickItem(child("Filter_hedging"))
            verify(!child("EmptyState").visible)
            f.setState("SI-1", 3)
            verify(child("EmptyState").visible)
            compare(child("EmptyHint").text, "No hedging instances.")
        }

        function test_cardsRunThePagesCommands() {
            const f = fixture()
            f.addRow("SI-1", 0)
            f.addRow("SI-2", 3, true)
            f.setCanResume("SI-1", true)
            makeView(f.model)
            // A waiting row is active, so the ended row cannot be restarted yet.
            verify(!child("RestartButton", card(1)).enabled)
            clickItem(child("ResumeParkedButton", card(0)))
            tryVerify(() => f.resumes() === 1, 60000)

            f.setState("SI-1", 3)
            f.setCanResume("SI-1", false)
            tryVerify(() => child("RestartButton", card(1)).enabled, 60000)
            clickItem(child("RestartButton", card(1)))
            compare(f.model.IsWizardOpen, true)
            compare(f.model.Wizard.Catalog.Id, "hedging")
        }

        function test_pauseAndStopReachTheHostedInstanceOnly() {
            const f = fixture()
            f.addRow("SI-1", 0)
            f.host("SI-1", 3)
            makeView(f.model)
            clickItem(child("PauseButton", card(0)))
            tryVerify(() => f.pauses() === 1, 60000)
            clickItem(child("StopButton", card(0)))
            tryVerify(() => f.stops() === 1, 60000)
        }

        function test_eightCardsAreAllReachable() {
            const f = fixture()
            for (let i = 0; i < 8; ++i)
                f.addRow("SI-" + i, 3)
            makeView(f.model)
            const list = child("InstanceList")
            verify(list.contentWidth > list.width, "the cards do not fit")
            const bar = child("InstanceScrollBar")
            verify(bar.visible)
            // Drag the scroll bar to its end.
            mousePress(bar, 10, bar.height / 2)
            mouseMove(bar, bar.width - 2, bar.height / 2)
            mouseRelease(bar, bar.width - 2, bar.height / 2)
            tryVerify(() => card(7) && card(7).mapToItem(list, 0, 0).x + 380 <= list.width + 1, 60000)
            clickItem(child("OpenButton", card(7)))
            compare(f.model.ActiveInstance.Id, "SI-7")
        }

        function test_catalogueWrapsAndWarnsWhileAnInstanceIsActive() {
            const f = fixture()
            makeView(f.model, { width: 800 })
            const first = child("CatalogCard_0")
            const last = child("CatalogCard_3")
            verify(last.mapToItem(view, 0, 0).y > first.mapToItem(view, 0, 0).y, "the catalogue did not wrap")
            verify(!child("SingleInstanceWarning").visible)
            f.addRow("SI-1", 0)
            verify(child("SingleInstanceWarning").visible)
            compare(child("WarningText").text, f.model.Settings.Translate("StrategySingleInstanceOnly"))
            verify(first.visible)
            verify(!child("ConfigureButton", first).enabled)
        }

        function test_textsFollowTheLanguage() {
            const f = fixture()
            f.addRow("SI-1", 0)
            makeView(f.model)
            compare(child("Title", child("RunningSection")).text, "Running Instances")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(child("Title", child("RunningSection")).text, f.model.Settings.Translate("IxRunningTitle"))
            verify(child("Title", child("RunningSection")).text !== "Running Instances")
        }

        // Until its first load answers the list is not read: no cards (though the service
        // lists one), no empty state, counts "—"; then the cards and counts come.
        function test_theListIsNotReadUntilItsFirstLoadAnswers() {
            const f = unreadFixture()
            f.addRow("SI-1", 1)
            makeView(f.model)
            verify(!child("InstanceList").visible)
            verify(!child("EmptyState").visible)
            verify(!child("ReadFailed").visible)
            compare(child("Count", child("Filter_all")).text, "\u2014")
            compare(child("Count", child("Filter_hedging")).text, "\u2014")
            f.load()
            tryVerify(() => child("InstanceList").visible, 10000)
            compare(child("Count", child("Filter_all")).text, "1")
            compare(child("Count", child("Filter_hedging")).text, "1")
        }

        // A load that fails as a damaged ledger does: the list says so in its place, the counts
        // read "—", and Retry (a real click) loads again and shows the cards.
        function test_aFailedLoadShowsRetryWhichLoadsAgain() {
            const f = fixture()
            f.addRow("SI-1", 1)
            f.failLoads(1)
            f.load()
            tryVerify(() => f.model.LedgerReadFailed, 10000)
            makeView(f.model)
            const failed = child("ReadFailed")
            verify(failed.visible)
            verify(!child("EmptyState").visible)
            verify(!child("InstanceList").visible)
            compare(child("Count", child("Filter_all")).text, "\u2014")
            compare(child("Count", child("Filter_hedging")).text, "\u2014")
            compare(child("LedgerReadFailedBanner", failed).title, "The ledger could not be read.")
            clickItem(child("LedgerRetryButton", failed))
            tryVerify(() => !f.model.LedgerReadFailed, 10000)
            verify(!failed.visible)
            tryVerify(() => child("InstanceList").visible)
            compare(child("Count", child("Filter_all")).text, "1")
        }
    }
}
