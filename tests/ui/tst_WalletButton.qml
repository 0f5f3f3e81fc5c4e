import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Controls

Item {
    id: scene
    width: 700
    height: 500

    Component {
        id: walletComponent
        WalletButton { x: 380; y: 20 }
    }
    Component {
        id: commandComponent
        CountingCommand {}
    }
    TestCase {
        id: testCase
        name: "WalletButton"
        when: windowShown

        function makeWallet(properties) {
            const wallet = createTemporaryObject(walletComponent, scene, properties || {})
            verify(wallet)
            UiTest.render(wallet)
            return wallet
        }
        function part(wallet, name) {
            return findChild(wallet, name) || findChild(wallet.menu.contentItem, name)
        }

        function test_withoutBindingsTheSamplesShow() {
            const wallet = makeWallet()
            compare(part(wallet, "ShortAddress").text, "0x71C7...976F")
            compare(wallet.longAddress.length, 42)
            verify(/^0x[0-9a-fA-F]{40}$/.test(wallet.longAddress))
            verify(/^id · .{10}$/.test(wallet.nanoIdLine))
            compare(wallet.signOutCaption, "Sign out")
        }

        function test_aPressOnTheAvatarWithAnyButtonOpensTheMenuAtThePill_data() {
            return [{ tag: "left", button: Qt.LeftButton }, { tag: "right", button: Qt.RightButton },
                    { tag: "middle", button: Qt.MiddleButton }]
        }
        function test_aPressOnTheAvatarWithAnyButtonOpensTheMenuAtThePill(data) {
            const wallet = makeWallet()
            mousePress(part(wallet, "PillAvatar"), 12, 12, data.button)
            tryCompare(wallet.menu, "opened", true, 60000)
            mouseRelease(part(wallet, "PillAvatar"), 12, 12, data.button)
            const pill = part(wallet, "WalletPill")
            const pillBox = pill.mapToItem(scene, 0, 0, pill.width, pill.height)
            const menuBox = wallet.menu.contentItem.parent.mapToItem(scene, 0, 0, wallet.menu.width, wallet.menu.height)
            compare(menuBox.x + menuBox.width, pillBox.x + pillBox.width)
            compare(menuBox.y, pillBox.y + pillBox.height + 8)
            compare(wallet.menu.width, 296)
            verify(wallet.menu.activeFocus)
            mouseClick(scene, 10, 480)
            tryCompare(wallet.menu, "opened", false, 60000)
        }

        function test_signOutClosesTheMenuThenRunsOnce() {
            const command = createTemporaryObject(commandComponent, testCase)
            const wallet = makeWallet({ signOutCommand: command })
            let menuOpenAtRun = true
            command.countChanged.connect(() => menuOpenAtRun = wallet.menu.opened)
            mouseClick(part(wallet, "WalletPill"))
            tryCompare(wallet.menu, "opened", true, 60000)
            mouseClick(part(wallet, "SignOutItem"))
            compare(command.count, 1)
            compare(menuOpenAtRun, false)
            verify(!wallet.menu.opened)
        }

        function test_anUnsetOrRefusingCommandOnlyClosesTheMenu_data() {
            return [{ tag: "unset", refuse: null }, { tag: "refusing", refuse: true }]
        }
        function test_anUnsetOrRefusingCommandOnlyClosesTheMenu(data) {
            const probe = createTemporaryObject(commandComponent, testCase, { enabled: data.refuse !== true })
            const wallet = makeWallet(data.refuse === null ? {} : { signOutCommand: probe })
            mouseClick(part(wallet, "WalletPill"))
            tryCompare(wallet.menu, "opened", true, 60000)
            mouseClick(part(wallet, "SignOutItem"))
            verify(!wallet.menu.opened)
            compare(probe.count, 0)
        }

        function test_aLongAddressIsElidedInTheMenuTheShortOneNever() {
            const wallet = makeWallet({
                longAddress: "0x" + "0123456789abcdef".repeat(6),
                shortAddress: "0x0123456789abcdef0123456789"
            })
            mouseClick(part(wallet, "WalletPill"))
            tryCompare(wallet.menu, "opened", true, 60000)
            const longText = part(wallet, "LongAddress")
            verify(longText.truncated)
            verify(longText.width < 296)
            verify(!part(wallet, "ShortAddress").truncated)
            verify(part(wallet, "ShortAddress").width >= part(wallet, "ShortAddress").implicitWidth - 0.5)
        }

        function test_thePillHoversWithTheStrongBorder() {
            const wallet = makeWallet()
            const pill = part(wallet, "WalletPill")
            verify(Qt.colorEqual(pill.border.color, Theme.NorvGlassBorderBrush))
            mouseMove(pill, 10, 10)
            tryVerify(() => Qt.colorEqual(pill.border.color, Theme.NorvGlassBorderStrongBrush), 60000)
            compare(pill.height, 32)
            compare(pill.radius, 16)
        }

        function test_theSignOutEntryHoversWithTheDangerTint() {
            const wallet = makeWallet()
            mouseClick(part(wallet, "WalletPill"))
            tryCompare(wallet.menu, "opened", true, 60000)
            const item = part(wallet, "SignOutItem")
            verify(Qt.colorEqual(item.color, "#00FFFFFF"))
            mouseMove(item, 20, 10)
            tryVerify(() => Qt.colorEqual(item.color, Theme.NorvDangerSoftBrush), 60000)
        }
    }
}
