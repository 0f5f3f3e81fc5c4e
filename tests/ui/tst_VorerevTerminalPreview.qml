import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing
import Norv.Testing.Ui
import Norv.Testing.Tabs

Item {
    id: scene
    width: 1400
    height: 900

    Component { id: viewComponent; VorerevTerminalPreview { width: 1400; height: 900 } }
    Component { id: standInComponent; FakeTerminalViewModel {} }
    Component { id: ownerComponent; QtObject {} }

    TestCase {
        id: testCase
        name: "VorerevTerminalPreview"
        when: windowShown

        property var view: null
        function cleanup() {
            if (view)
                view.viewModel = null
            view = null
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function makeView(vm) {
            view = createTemporaryObject(viewComponent, scene, { viewModel: vm })
            UiTest.render(view)
            return view
        }
        function homeModel() {
            return TabModels.home(createTemporaryObject(ownerComponent, scene))
        }
        function modal() { return findChild(view, "BindModal") }
        function clickItem(item) {
            verify(item.visible, item.objectName + " is shown")
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function test_layoutColumnsAndRows() {
            makeView(homeModel())
            const accounts = findChild(view, "BoundAccountsPanel")
            const console_ = findChild(view, "StrategyConsole")
            const sets = findChild(view, "ExecutionSetsTable")
            const detail = findChild(view, "SetDetail")
            const card = findChild(view, "AccountPanel")
            const origin = accounts.mapToItem(view, 0, 0)
            compare(origin.x, 8)
            compare(origin.y, 8)
            compare(accounts.width, 280)
            compare(console_.width, 360)
            // 8 between the columns, and the console ends 8 before the right edge.
            compare(card.mapToItem(view, 0, 0).x, 8 + 280 + 8)
            compare(console_.mapToItem(view, 0, 0).x + 360, view.width - 8)
            compare(card.mapToItem(view, 0, 0).x + card.width + 8, console_.mapToItem(view, 0, 0).x)
            // The bottom row: two equal columns 8 apart, 8 under the top row.
            fuzzyCompare(sets.width, detail.width, 1)
            compare(sets.mapToItem(view, 0, 0).x + sets.width + 8, detail.mapToItem(view, 0, 0).x)
            const topBottom = Math.max(card.mapToItem(view, 0, card.height).y, console_.mapToItem(view, 0, console_.height).y)
            compare(sets.mapToItem(view, 0, 0).y, topBottom + 8)
        }

        function test_bindButtonOpensAndCloseRequestAndCancelCloseTheModal() {
            const vm = TabModels.homeWithBindForm(createTemporaryObject(ownerComponent, scene))
            makeView(vm)
            verify(!modal().isOpen)
            verify(!modal().visible)

            clickItem(findChild(view, "BindButton"))
            verify(vm.IsBindModalOpen)
            tryVerify(() => modal().visible, 60000)
            verify(vm.BindForm !== null)
            verify(modal().viewModel === vm.BindForm)

            // A press on the backdrop is the modal's close request.
            mouseClick(findChild(modal(), "Backdrop"), 5, 5)
            verify(!vm.IsBindModalOpen)
            verify(!modal().visible)

            // Reopened, the dialog's own Cancel closes it through its view model.
            clickItem(findChild(view, "BindButton"))
            verify(modal().isOpen)
            UiTest.render(view)
            clickItem(findChild(modal(), "CancelButton"))
            tryVerify(() => !vm.IsBindModalOpen, 60000)
            verify(!modal().isOpen)
        }

        function test_anotherContextKeepsTheModalShut() {
            const standIn = createTemporaryObject(standInComponent, scene)
            makeView(standIn)
            verify(view.vm === null)
            verify(!modal().isOpen)
            // Even a stand-in that says its modal is open is not the Home tab's model.
            if (standIn.OpenBindModalCommand)
                standIn.OpenBindModalCommand.Execute(undefined)
            verify(!modal().isOpen)
            // The close request does nothing without the Home tab's model.
            modal().closeRequested()
            verify(!modal().isOpen)

            // Handing in the real model, then taking it away again.
            const vm = homeModel()
            view.viewModel = vm
            vm.OpenBindModalCommand.Execute(undefined)
            verify(modal().isOpen)
            view.viewModel = standIn
            verify(!modal().isOpen)
            view.viewModel = vm
            verify(modal().isOpen)
            vm.CloseBindModalCommand.Execute(undefined)
            verify(!modal().isOpen)
        }

        function test_leavingAndReenteringTheWindowKeepsFollowing() {
            const vm = homeModel()
            makeView(vm)
            view.parent = null
            view.parent = scene
            vm.OpenBindModalCommand.Execute(undefined)
            verify(modal().isOpen)
            vm.CloseBindModalCommand.Execute(undefined)
            verify(!modal().isOpen)
        }

        function test_themeSwitchRecoloursTheBackgroundInPlace() {
            makeView(homeModel())
            const background = findChild(view, "Background")
            AppSettings.UseLightThemeCommand.Execute(undefined)
            const light = Qt.color(background.color)
            compare(background.color, Theme.NorvAppBgBrush)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            verify(findChild(view, "Background") === background, "the same item")
            compare(background.color, Theme.NorvAppBgBrush)
            verify(!Qt.colorEqual(background.color, light))
        }

        function test_glowsTakeNoInput() {
            makeView(homeModel())
            for (const name of ["GlowTopRight", "GlowBottomLeft"]) {
                const glow = findChild(view, name)
                verify(!glow.enabled, name)
                compare(glow.width, view.width)
            }
        }

        // Every item under `item` of the given name that is shown.
        function shownNamed(item, name) {
            const found = []
            const seen = new Set()
            const visit = node => {
                if (!node || seen.has(node) || node.visible === false)
                    return
                seen.add(node)
                if (node.objectName === name)
                    found.push(node)
                const children = node.children
                for (let i = 0; children && i < children.length; ++i)
                    visit(children[i])
                if (node.contentItem)
                    visit(node.contentItem)
            }
            visit(item)
            return found
        }
        // The real Home model over a set whose A leg's close its broker refused: that leg's row
        // offers its Close (the closed B leg's does not), one click sends one close, a double
        // click too, and the row read again offers it again.
        function test_aCloseFailedLegCanBeClosedAgainFromItsRow() {
            const vm = TabModels.homeCloseRefused(createTemporaryObject(ownerComponent, scene))
            tryVerify(() => vm.Sets.Count === 1, 10000)
            makeView(vm)
            const sets = findChild(view, "ExecutionSetsTable")
            if (shownNamed(sets, "LegRow").length !== 2)
                clickItem(shownNamed(sets, "SetRowButton")[0])
            tryVerify(() => shownNamed(sets, "LegRow").length === 2, 5000)
            let buttons = shownNamed(sets, "LegCloseButton")
            compare(buttons.length, 1, "only the leg still open at its broker offers its Close")
            verify(buttons[0].width > 0 && buttons[0].height > 0)
            verify(findChild(buttons[0], "LegCloseCaption").text !== "")
            let row = buttons[0]
            while (row && row.objectName !== "LegRow")
                row = row.parent
            verify(findChild(row, "LegStatusCell").text.indexOf("Market is closed") >= 0, findChild(row, "LegStatusCell").text)

            // A double click while the close is out sends one close.
            UiTest.render(view)
            // Where the table opens, unscrolled: the Close is in sight.
            const at = buttons[0].mapToItem(view, 0, 0)
            verify(at.x >= 0 && at.x + buttons[0].width <= sets.mapToItem(view, sets.width, 0).x, "at " + at.x)
            mouseDoubleClickSequence(buttons[0], buttons[0].width / 2, buttons[0].height / 2)
            tryVerify(() => TabModels.legClosesSent() === 1, 5000)
            verify(vm.CloseLegCommand.IsRunning, "its close is still out")
            TabModels.releaseLegCloses()
            tryVerify(() => !vm.CloseLegCommand.IsRunning, 5000)
            compare(TabModels.legClosesSent(), 1)

            // The refusal leaves the leg open as the ledger holds it: its Close is offered again.
            tryVerify(() => shownNamed(sets, "LegRow").length === 2 || shownNamed(sets, "SetRowButton").length === 1, 5000)
            if (shownNamed(sets, "LegRow").length !== 2)
                clickItem(shownNamed(sets, "SetRowButton")[0])
            tryVerify(() => shownNamed(sets, "LegCloseButton").length === 1, 5000)
            buttons = shownNamed(sets, "LegCloseButton")
            tryVerify(() => vm.CloseLegCommand.CanExecute(buttons[0].commandParameter), 5000)
            UiTest.render(view)
            clickItem(buttons[0])
            tryVerify(() => TabModels.legClosesSent() === 2, 5000)
        }

        // The same set in the Set Detail pane beside the table: its refused leg offers the same
        // Close there (the closed leg none), a double click sends one close, and the pane read
        // again offers it again.
        function test_aCloseFailedLegCanBeClosedFromTheSetDetail() {
            const vm = TabModels.homeCloseRefused(createTemporaryObject(ownerComponent, scene))
            tryVerify(() => vm.Sets.Count === 1, 10000)
            makeView(vm)
            const sets = findChild(view, "ExecutionSetsTable")
            const detail = findChild(view, "SetDetail")
            if (!vm.HasSelectedSet) {
                // The table builds its rows after the model has them.
                tryVerify(() => shownNamed(sets, "SetRowButton").length > 0, 5000)
                clickItem(shownNamed(sets, "SetRowButton")[0])
            }
            UiTest.render(view)
            tryVerify(() => shownNamed(detail, "DetailLeg").length === 2, 5000)
            const closeIn = () => shownNamed(detail, "LegCloseButton")
            compare(closeIn().length, 1, "only the leg still open at its broker offers its Close")
            const button = closeIn()[0]
            verify(findChild(button, "LegCloseCaption").text !== "")
            compare(button.commandParameter.Ticket, vm.SelectedSet.Legs.find(leg => leg.CanClose).Ticket)
            let leg = button
            while (leg && leg.objectName !== "DetailLeg")
                leg = leg.parent
            verify(findChild(leg, "LegTicket").text !== "" && findChild(leg, "LegTicket").text !== "\u2014")
            // In the pane, inside it.
            const at = button.mapToItem(detail, 0, 0)
            verify(at.x >= 0 && at.x + button.width <= detail.width && at.y >= 0 && at.y + button.height <= detail.height,
                   "at " + at.x + "," + at.y)

            mouseDoubleClickSequence(button, button.width / 2, button.height / 2)
            tryVerify(() => TabModels.legClosesSent() === 1, 5000)
            verify(vm.CloseLegCommand.IsRunning, "its close is still out")
            TabModels.releaseLegCloses()
            tryVerify(() => !vm.CloseLegCommand.IsRunning, 5000)
            compare(TabModels.legClosesSent(), 1)

            // Read again, the set is still the one shown and its refused leg offers its Close again.
            // The pane builds its legs anew with each read: the button is taken as it is clicked.
            UiTest.render(view)
            tryVerify(() => vm.HasSelectedSet && closeIn().length === 1
                            && vm.CloseLegCommand.CanExecute(closeIn()[0].commandParameter), 5000)
            clickItem(closeIn()[0])
            tryVerify(() => TabModels.legClosesSent() === 2, 5000)
        }
    }
}
