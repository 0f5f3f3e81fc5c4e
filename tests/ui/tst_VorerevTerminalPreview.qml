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
    }
}
