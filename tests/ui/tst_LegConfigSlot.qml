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

        function test_lotTyping_data() {
            return [
                { tag: "a letter", keys: "a", text: "" },
                { tag: "a minus sign", keys: "-", text: "" },
                { tag: "the letter e", keys: "1e", text: "0.40" },
                { tag: "the letter e after a point", keys: "0.2e", text: "0.2" },
                { tag: "a comma", keys: "0,", text: "0" },
                { tag: "a second point", keys: "0.3.", text: "0.3" },
                { tag: "0.41", keys: "0.41", text: "0.40", capped: true },
                { tag: "1", keys: "1", text: "0.40", capped: true },
                { tag: "5", keys: "5", text: "0.40", capped: true },
                { tag: "00.5", keys: "00.5", text: "0.40", capped: true },
                { tag: "0.4 stays", keys: "0.4", text: "0.4", lot: "0.4" },
                { tag: "0.400: the third decimal is refused", keys: "0.400", text: "0.40", lot: "0.40" },
                { tag: "0.125: the third decimal is refused", keys: "0.125", text: "0.12", lot: "0.12" },
                { tag: "0.004: the third decimal is refused", keys: "0.004", text: "0.00", lot: "0" },
                { tag: "a point alone stays", keys: ".", text: "." },
                { tag: "blank stays", keys: "", text: "" },
            ]
        }
        function test_lotTyping(data) {
            const slot = filledSlot()
            const box = findChild(slot, "LotInput")
            verify(box.visible)
            clearBox(box)
            type(data.keys)
            compare(box.text, data.text)
            if (data.capped) {
                compare(box.cursorPosition, 4)
                compare(Number(wizard.LegA.Lot), 0.4)
                compare(wizard.LegA.LotText, "0.40")
            }
            if (data.lot !== undefined)
                compare(Number(wizard.LegA.Lot), Number(data.lot))
        }

        function copyToClipboard(text) {
            clipboardSource.text = text
            clipboardSource.selectAll()
            clipboardSource.copy()
        }
        function test_aPasteIsHeldToTheTypingRules_data() {
            return [
                { tag: "letters", paste: "abc", text: "0.25", lot: "0.25" },
                { tag: "a third decimal", paste: "0.125", text: "0.25", lot: "0.25" },
                { tag: "a lot", paste: "0.3", text: "0.3", lot: "0.3" },
            ]
        }
        function test_aPasteIsHeldToTheTypingRules(data) {
            const slot = filledSlot()
            const box = findChild(slot, "LotInput")
            copyToClipboard(data.paste)
            clearBox(box)
            type("0.25")
            compare(wizard.LegA.LotText, "0.25")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keySequence(StandardKey.Paste)
            compare(box.text, data.text)
            compare(Number(wizard.LegA.Lot), Number(data.lot))
            mouseClick(elsewhere)
            verify(!box.activeFocus)
            compare(box.text, data.text)
        }
        // The decimals are counted where the caret is, not at the end of the text.
        function test_aThirdDecimalIsRefusedWhereTheCaretIs() {
            const slot = filledSlot()
            const box = findChild(slot, "LotInput")
            clearBox(box)
            type("0.2")
            keyClick(Qt.Key_Home)
            type("0")
            compare(box.text, "00.2")
            clearBox(box)
            type("0.32")
            keyClick(Qt.Key_Left)
            type("5")
            compare(box.text, "0.32")
            // Over a selected decimal the digit replaces it.
            keyClick(Qt.Key_Left, Qt.ShiftModifier)
            type("1")
            compare(box.text, "0.12")
            compare(wizard.LegA.LotText, "0.12")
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
