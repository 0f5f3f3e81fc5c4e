import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 520
    height: 560

    Component { id: wizardComponent; FakeStrategyWizardViewModel {} }
    Component { id: commandComponent; FakeCommand {} }
    Component {
        id: slotComponent
        LegConfigSlot { x: 10; y: 10; width: 420 }
    }
    // Somewhere else to put the focus.
    TextInput { id: elsewhere; x: 10; y: 520; width: 100; height: 20 }
    // The source of pasted text.
    TextInput { id: clipboardSource; x: 200; y: 520; width: 100; height: 20 }

    TestCase {
        name: "LegConfigSlot"
        when: windowShown

        property var wizard: null
        property var acc1: null
        property var acc2: null

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            wizard = createTemporaryObject(wizardComponent, scene)
            wizard.SetSettings(AppSettings)
            acc1 = wizard.makeAccount({ accountId: "acc-1", login: "5512093", server: "ICMarkets-Live07", color: "#2563EB" })
            acc2 = wizard.makeAccount({ accountId: "acc-2", login: "880214", server: "Pepperstone-Edge", color: "#0E9F6E" })
            wizard.SetEligibleAccounts([acc1, acc2])
        }
        function cleanup() {
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function makeSlot(leg, role) {
            return createTemporaryObject(slotComponent, scene, { row: leg, role: role })
        }
        // Leg A with an account, so its lot box shows.
        function filledSlot() {
            wizard.LegA.Account = acc1
            const slot = makeSlot(wizard.LegA, 1)
            UiTest.render(slot)
            return slot
        }
        function clearBox(box) {
            mouseClick(box)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
        }
        function type(text) {
            for (const ch of text)
                keyClick(ch)
        }

        // What is typed stays in the box as typed: a lot becomes the leg's lot, any other text
        // is marked with the leg's issue and the lot stays the one from before the typing.
        function test_lotTyping_data() {
            return [
                { tag: "a letter", keys: "a", lot: "0.10" },
                { tag: "a minus sign", keys: "-", lot: "0.10" },
                { tag: "the letter e", keys: "1e3", lot: "0.10" },
                { tag: "a comma", keys: "0,", lot: "0.10" },
                { tag: "a second point", keys: "0.3.", lot: "0.10" },
                { tag: "0.41", keys: "0.41", lot: "0.10" },
                { tag: "7", keys: "7", lot: "0.10" },
                { tag: ".5", keys: ".5", lot: "0.10" },
                { tag: "0.123", keys: "0.123", lot: "0.10" },
                { tag: "0.4 stays", keys: "0.4", lot: "0.4", isLot: true },
                { tag: "0.400 is a lot", keys: "0.400", lot: "0.4", isLot: true },
                { tag: "a point alone", keys: ".", lot: "0.10" },
                { tag: "blank", keys: "", lot: "0.10" },
            ]
        }
        function test_lotTyping(data) {
            const slot = filledSlot()
            const box = findChild(slot, "LotInput")
            verify(box.visible)
            clearBox(box)
            type(data.keys)
            compare(box.text, data.keys)
            compare(Number(wizard.LegA.Lot), Number(data.lot))
            const issue = findChild(slot, "LotIssue")
            compare(issue.visible, data.isLot !== true)
            compare(box.hasError, data.isLot !== true)
            mouseClick(elsewhere)
            verify(!box.activeFocus)
            // A lot is shown in the leg's form once the box is left; any other text stays.
            compare(box.text, data.isLot === true ? wizard.LegA.LotText : data.keys)
            compare(issue.visible, data.isLot !== true)
        }

        function copyToClipboard(text) {
            clipboardSource.text = text
            clipboardSource.selectAll()
            clipboardSource.copy()
        }
        function test_aPasteStaysAsPasted_data() {
            return [
                // The typing began at 0.10: a paste that is no lot goes back to it, not to "0.25" typed on the way.
                { tag: "letters", paste: "abc", lot: "0.10", isLot: false },
                { tag: "a third decimal", paste: "0.125", lot: "0.10", isLot: false },
                { tag: "a lot", paste: "0.3", lot: "0.3", isLot: true },
            ]
        }
        function test_aPasteStaysAsPasted(data) {
            const slot = filledSlot()
            const box = findChild(slot, "LotInput")
            copyToClipboard(data.paste)
            clearBox(box)
            type("0.25")
            compare(wizard.LegA.LotText, "0.25")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keySequence(StandardKey.Paste)
            compare(box.text, data.paste)
            compare(Number(wizard.LegA.Lot), Number(data.lot))
            compare(findChild(slot, "LotIssue").visible, !data.isLot)
        }

        function test_aLotSetElsewhereIsShown() {
            const slot = filledSlot()
            const box = findChild(slot, "LotInput")
            compare(box.text, "0.10")
            wizard.LegA.Lot = "0.3"
            compare(box.text, "0.30")
        }

        function test_aReservedAccountPickedByKeyboardIsCleared() {
            wizard.UseLegC = true
            wizard.LegA.Account = acc1
            compare(wizard.LegC.DisabledAccountIds, ["acc-1"])
            const slot = makeSlot(wizard.LegC, 3)
            const combo = findChild(slot, "AccountCombo")
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)            // lands on acc-1, reserved
            compare(wizard.LegC.Account, null)
            compare(combo.currentIndex, -1)
            keyClick(Qt.Key_End)             // on to acc-2, free
            compare(wizard.LegC.Account, acc2)
            compare(combo.currentIndex, 1)
            verify(findChild(slot, "ClearButton").visible)
        }

        function test_aReservedAccountSetByBindingIsCleared() {
            wizard.LegA.Account = acc2
            const slot = makeSlot(wizard.LegC, 3)
            wizard.LegC.Account = acc2
            compare(wizard.LegC.Account, null)
            compare(findChild(slot, "AccountCombo").currentIndex, -1)
        }

        function test_legAPicksTheAccountLegCHolds() {
            wizard.UseLegC = true
            const slot = makeSlot(wizard.LegC, 3)
            wizard.LegC.Account = acc2
            verify(findChild(slot, "ProductLotRow").visible)
            wizard.LegA.Account = acc2
            compare(wizard.LegC.Account, null)
            compare(findChild(slot, "AccountCombo").currentIndex, -1)
            verify(!findChild(slot, "ProductLotRow").visible)
            verify(!findChild(slot, "ClearButton").visible)
        }

        function accountItems(combo) {
            const items = []
            const list = combo.popup.contentItem
            tryVerify(function() { return list.count === 2 && list.itemAtIndex(1) !== null }, 60000)
            for (let i = 0; i < list.count; ++i)
                items.push(list.itemAtIndex(i))
            return items
        }

        function test_reservedAccountsAreGreyedWithTheirNote_data() {
            return [
                { tag: "leg C", role: 3, reserved: [true, false] },
                { tag: "leg A", role: 1, reserved: [false, false] },
                { tag: "leg B", role: 2, reserved: [false, false] },
            ]
        }
        function test_reservedAccountsAreGreyedWithTheirNote(data) {
            wizard.LegA.Account = acc1
            const slot = makeSlot(data.role === 3 ? wizard.LegC : wizard.LegB, data.role)
            const row = data.role === 3 ? wizard.LegC : wizard.LegB
            row.DisabledAccountIds = ["acc-1"]
            const combo = findChild(slot, "AccountCombo")
            mouseClick(combo)
            tryVerify(function() { return combo.popup.opened }, 60000)
            const items = accountItems(combo)
            compare(items.length, 2)
            for (let i = 0; i < 2; ++i) {
                compare(items[i].enabled, !data.reserved[i], "item " + i)
                compare(items[i].opacity, data.reserved[i] ? 0.45 : 1.0)
                compare(items[i].reservedToolTip, data.reserved[i] ? "Already selected for Leg A/B" : "")
            }
            // The note shows under the pointer.
            mouseMove(items[0], 30, 10)
            tryCompare(items[0], "reservedToolTipShown", data.reserved[0], 60000)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(items[0].reservedToolTip, data.reserved[0] ? "已被 A/B 腿占用" : "")
            keyClick(Qt.Key_Escape)
        }

        function test_theClearButtonRunsTheRowsCommandWithItsKey() {
            const command = createTemporaryObject(commandComponent, scene)
            wizard.LegB.ClearCommand = command
            wizard.LegB.Account = acc2
            const slot = makeSlot(wizard.LegB, 2)
            const button = findChild(slot, "ClearButton")
            verify(button.visible)
            compare(findChild(slot, "LegKey").text, "B")
            mouseClick(button)
            compare(command.parameters, ["B"])
        }

        function test_theSymbolFollowsTheRowBothWays() {
            wizard.LegA.AvailableSymbols = ["EURUSD", "XAUUSD"]
            wizard.LegA.Symbol = "XAUUSD"
            const slot = filledSlot()
            const picker = findChild(slot, "SymbolPicker")
            compare(picker.selectedSymbol, "XAUUSD")
            wizard.LegA.Symbol = "EURUSD"
            compare(picker.selectedSymbol, "EURUSD")
        }

        function test_subtitleAndCaptionsWithoutARow() {
            const slot = makeSlot(null, 3)
            compare(slot.accountSubtitle, "")
            compare(slot.resolvedSettings, FallbackSettings)
            compare(findChild(slot, "AccountLabel").text, FallbackSettings.LegAccountLabel)
            verify(!findChild(slot, "ProductLotRow").visible)
            const filled = filledSlot()
            compare(filled.accountSubtitle, "#5512093 ICMarkets-Live07 · MT4")
            compare(findChild(filled, "AccountLabel").text, "ACCOUNT")
        }
    }
}
