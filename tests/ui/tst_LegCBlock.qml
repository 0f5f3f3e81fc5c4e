import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 520
    height: 600

    Component { id: wizardComponent; FakeStrategyWizardViewModel {} }
    Component { id: foreignComponent; QtObject { property bool useLegC: true } }
    // The block over a surface that records the presses the block leaves to it.
    Component {
        id: hostComponent
        Item {
            id: host
            x: 10
            y: 10
            width: 440
            height: 560
            property alias block: block
            property int pressesBeneath: 0
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: host.pressesBeneath += 1
            }
            LegCBlock { id: block; width: 420 }
        }
    }

    TestCase {
        name: "LegCBlock"
        when: windowShown

        property var wizard: null
        property var hosts: []

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
            wizard = createTemporaryObject(wizardComponent, scene)
            wizard.SetSettings(AppSettings)
        }
        function cleanup() {
            // The blocks let go of the wizard before it goes, as views go before view models.
            for (const h of hosts)
                h.block.viewModel = null
            hosts = []
            AppSettings.UseLightThemeCommand.Execute(undefined)
            AppSettings.UseChineseCommand.Execute(undefined)
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function makeHost(viewModel) {
            const host = createTemporaryObject(hostComponent, scene)
            host.block.viewModel = viewModel
            hosts.push(host)
            UiTest.render(host)
            return host
        }
        function checkBox(host) { return findChild(host.block, "CheckBox") }
        function card(host) { return findChild(host.block, "ToggleCard") }

        function test_aLeftPressTogglesLegCAndIsTaken() {
            const host = makeHost(wizard)
            const box = checkBox(host)
            same(box.color, Theme.NorvWorkspaceBgBrush, "off fill")
            same(box.border.color, Theme.NorvStrongBorderBrush, "off border")
            verify(!findChild(host.block, "CheckMark").visible)
            verify(!findChild(host.block, "LegCHolder").visible)
            compare(findChild(host.block, "CardTitle").text, "Event-driven account")
            compare(findChild(host.block, "OptionalChip").text, "Optional")

            mouseClick(card(host), 30, 20, Qt.LeftButton)
            compare(wizard.UseLegC, true)
            compare(host.pressesBeneath, 0)
            same(box.color, Theme.NorvAccentBrush, "on fill")
            same(box.border.color, Theme.NorvAccentBrush, "on border")
            verify(findChild(host.block, "CheckMark").visible)
            const slot = findChild(host.block, "LegCSlot")
            verify(slot.visible)
            compare(slot.row, wizard.LegC)
            compare(slot.role, 3)

            mouseClick(card(host), 30, 20, Qt.LeftButton)
            compare(wizard.UseLegC, false)
            verify(!findChild(host.block, "LegCHolder").visible)
        }

        function test_otherButtonsPassThrough_data() {
            return [
                { tag: "right", button: Qt.RightButton },
                { tag: "middle", button: Qt.MiddleButton },
            ]
        }
        function test_otherButtonsPassThrough(data) {
            const host = makeHost(wizard)
            mouseClick(card(host), 30, 20, data.button)
            compare(wizard.UseLegC, false)
            compare(host.pressesBeneath, 1)
        }

        function test_anotherDataContextShowsLegCOffAndTakesNothing() {
            const host = makeHost(createTemporaryObject(foreignComponent, scene))
            same(checkBox(host).color, Theme.NorvWorkspaceBgBrush)
            same(checkBox(host).border.color, Theme.NorvStrongBorderBrush)
            mouseClick(card(host), 30, 20, Qt.LeftButton)
            compare(host.pressesBeneath, 1)
            verify(!findChild(host.block, "LegCHolder").visible)
        }

        function test_theBoxFollowsUseLegCAndTheTheme() {
            const host = makeHost(wizard)
            wizard.UseLegC = true
            verify(findChild(host.block, "LegCHolder").visible)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(checkBox(host).color, Theme.NorvAccentBrush, "dark accent")
            wizard.UseLegC = false
            same(checkBox(host).border.color, Theme.NorvStrongBorderBrush, "dark border")
        }

        function test_legCsSlotKeepsTheReservedAccountsOfAAndB() {
            const acc1 = wizard.makeAccount({ accountId: "acc-1", login: "1", server: "S1" })
            const acc2 = wizard.makeAccount({ accountId: "acc-2", login: "2", server: "S2" })
            wizard.SetEligibleAccounts([acc1, acc2])
            const host = makeHost(wizard)
            wizard.LegC.Account = acc1
            mouseClick(card(host), 30, 20, Qt.LeftButton)
            wizard.LegA.Account = acc1
            compare(wizard.LegC.Account, null)
            verify(!findChild(findChild(host.block, "LegCSlot"), "ProductLotRow").visible)
        }
    }
}
