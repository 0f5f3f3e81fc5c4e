import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Item {
    id: scene
    width: 600
    height: 400

    Component { id: viewModelComponent; FakeInstanceDetailViewModel {} }
    Component { id: blockComponent; ActionBlock { width: 520 } }

    TestCase {
        name: "ActionBlock"
        when: windowShown

        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        property var controls: []
        function cleanup() {
            // The controls let go of the view model before it goes.
            for (const c of controls)
                c.viewModel = null
            controls = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function makeBlock(values) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            vm.Settings = AppSettings
            for (const k in values)
                vm[k] = values[k]
            const block = createTemporaryObject(blockComponent, scene, { viewModel: vm })
            controls.push(block)
            return { vm: vm, block: block }
        }
        function shown(block, name) { return findChild(block, name).visible }
        function caption(block) { return findChild(findChild(block, "ForceCloseButton"), "Caption").text }
        function hint(block) { return findChild(block, "ForceCloseHint").text }

        function test_layouts_data() {
            return [
                { tag: "waiting, automatic entry", values: { status: "WaitingEntry", autoExecute: true },
                  visible: ["ExecutionHeading", "AccentModePill", "AutoBanner"], pill: "AccentModePill", pillText: "Auto-execute" },
                { tag: "waiting, manual entry", values: { status: "WaitingEntry", autoExecute: false },
                  visible: ["ExecutionHeading", "NeutralModePill", "ManualGroup"], pill: "NeutralModePill", pillText: "Manual confirm" },
                { tag: "hedging, automatic close", values: { status: "Hedging", autoClose: true },
                  visible: ["ExitHeading", "AccentExitPill", "ForceCloseGroup"], pill: "AccentExitPill",
                  pillText: "Auto exit · set profit ≥ 25.00 USD" },
                { tag: "hedging, manual close", values: { status: "Hedging", autoClose: false },
                  visible: ["ExitHeading", "NeutralExitPill", "ForceCloseGroup"], pill: "NeutralExitPill", pillText: "Manual exit" },
                { tag: "needing attention", values: { status: "NeedsAttention" }, visible: [] },
                // Paused with its set open: it holds a hedge, and says nothing of an entry to come.
                { tag: "paused, set open, automatic entry", values: { status: "Paused", autoExecute: true, autoClose: true },
                  legs: 2, visible: ["ExitHeading", "AccentExitPill", "ForceCloseGroup"], pill: "AccentExitPill",
                  pillText: "Auto exit · set profit ≥ 25.00 USD", closeDisabled: true },
                { tag: "paused, set open, manual entry", values: { status: "Paused", autoExecute: false, autoClose: false },
                  legs: 1, visible: ["ExitHeading", "NeutralExitPill", "ForceCloseGroup"], pill: "NeutralExitPill",
                  pillText: "Manual exit", closeDisabled: true },
                { tag: "paused, no set", values: { status: "Paused", autoExecute: true },
                  visible: ["ExecutionHeading", "AccentModePill", "AutoBanner"], pill: "AccentModePill", pillText: "Auto-execute" },
            ]
        }
        function test_layouts(data) {
            const made = makeBlock(data.values)
            for (let i = 0; i < (data.legs || 0); ++i)
                made.vm.addPosition({ ticket: 82749301 + i, role: 1 + i })
            const all = ["ExecutionHeading", "ExitHeading", "AccentModePill", "AccentExitPill", "NeutralExitPill",
                         "NeutralModePill", "AutoBanner", "ManualGroup", "ForceCloseGroup"]
            compare(all.filter(function(n) { return shown(made.block, n) }), data.visible)
            if (data.pill)
                compare(findChild(findChild(made.block, data.pill), "PillText").text, data.pillText)
            if (data.closeDisabled) {
                const button = findChild(made.block, "ForceCloseButton")
                verify(!button.enabled, "a paused instance's force-close waits for the engine to hedge")
                mouseClick(button)
                compare(caption(made.block), "Close hedge set", "a press on it arms nothing")
                compare(made.vm.forceCloses, 0)
            }
            if (data.visible.length === 0) {
                // Only the frame: its padding and top line.
                compare(made.block.implicitHeight, 2 * 14 + 1)
                verify(findChild(made.block, "TopLine").visible)
            }
        }

        function test_manualStatusButtonIsOnlyAStatusLine() {
            const made = makeBlock({ status: "WaitingEntry", autoExecute: false })
            const button = findChild(made.block, "ManualStatusButton")
            verify(!button.enabled)
            compare(findChild(button, "Caption").text, "Awaiting signal · basis 12.60 points / 8–15 points")
            mouseClick(button)
            compare(made.vm.forceCloses, 0)
        }

        function test_forceCloseArmsExpiresAndSendsOnALaterConfirm() {
            const made = makeBlock({ status: "Hedging" })
            const button = findChild(made.block, "ForceCloseButton")
            compare(caption(made.block), "Close hedge set")
            mouseClick(button)
            compare(caption(made.block), "Click again to confirm")
            compare(hint(made.block), "The active set's open legs will close at market.")
            compare(made.vm.forceCloses, 0)
            made.vm.advance(2999)
            compare(caption(made.block), "Click again to confirm")
            made.vm.advance(1)
            compare(caption(made.block), "Close hedge set")
            compare(hint(made.block), "Closes both legs at market. Use when you want to override the set profit threshold.")

            mouseClick(button)
            made.vm.advance(1000)
            mouseClick(button)
            compare(made.vm.forceCloses, 1)
            compare(caption(made.block), "Close hedge set")
        }

        function test_aDoubleClickOnlyArms() {
            const made = makeBlock({ status: "Hedging" })
            const button = findChild(made.block, "ForceCloseButton")
            mouseDoubleClickSequence(button)
            compare(made.vm.forceCloses, 0)
            compare(caption(made.block), "Click again to confirm")
            made.vm.advance(800)
            mouseClick(button)
            compare(made.vm.forceCloses, 1)
        }

        function test_aHeldCloseDisablesTheButtonUntilAnswered() {
            const made = makeBlock({ status: "Hedging", holdAnswers: true })
            const button = findChild(made.block, "ForceCloseButton")
            mouseClick(button)
            made.vm.advance(1000)
            mouseClick(button)
            compare(made.vm.forceCloses, 1)
            verify(!button.enabled)
            mouseClick(button)
            keyClick(Qt.Key_Space)
            compare(made.vm.forceCloses, 1)
            made.vm.answer(true)
            tryVerify(function() { return button.enabled }, 60000)
        }

        function test_spaceOnTheFocusedButtonArmsThenConfirms() {
            const made = makeBlock({ status: "Hedging" })
            const button = findChild(made.block, "ForceCloseButton")
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(caption(made.block), "Click again to confirm")
            made.vm.advance(1000)
            keyClick(Qt.Key_Space)
            compare(made.vm.forceCloses, 1)
        }

        function test_notHostedOrLeavingHedgingSendsNothing() {
            const made = makeBlock({ status: "Hedging", hosted: false })
            const button = findChild(made.block, "ForceCloseButton")
            verify(!button.enabled)
            mouseClick(button)
            compare(caption(made.block), "Close hedge set")

            made.vm.hosted = true
            mouseClick(button)
            made.vm.advance(1000)
            // The state changes between press and release.
            mousePress(button)
            made.vm.hosted = false
            mouseRelease(button)
            compare(made.vm.forceCloses, 0)
            // The arm went with the host.
            compare(caption(made.block), "Close hedge set")
        }

        function test_captionsFollowTheLanguage() {
            const made = makeBlock({ status: "Hedging", autoClose: false })
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(made.block, "ExitHeading").text, AppSettings.Translate("InExit"))
            compare(caption(made.block), AppSettings.Translate("InForceCloseHedge"))
            compare(hint(made.block), AppSettings.Translate("InForceCloseHedgeManualHint"))
        }
    }
}
