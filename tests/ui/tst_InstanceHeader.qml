import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Item {
    id: scene
    width: 1100
    height: 200

    Component { id: viewModelComponent; FakeStrategyInstanceViewModel {} }
    Component { id: foreignComponent; QtObject { property string label: "not a view model" } }
    Component { id: headerComponent; InstanceHeader { width: 1080 } }

    TestCase {
        name: "InstanceHeader"
        when: windowShown

        readonly property var buttonNames: ["PauseButton", "ResumeButton", "StopButton", "RestartButton"]
        property var headers: []

        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        function cleanup() {
            for (const h of headers)
                h.viewModel = null
            headers = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        // An instance screen's view model, hedging and not paused unless told otherwise.
        function makeViewModel(values) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            const base = {
                Settings: AppSettings, StrategyName: "Hedging strategy", Label: "Gold A/B",
                BrokerLine: "ICMarkets-Live07 ↔ Pepperstone-Edge", HasBrokerLine: true, Id: "inst-7f3a",
                TimestampLabel: "started 2025-03-01 09:30:00", Runtime: "1h 05m", StateLabel: "Hedging",
                StateKind: 6, IsActive: true, IsPaused: false, IsEnded: false
            }
            for (const k in values)
                base[k] = values[k]
            for (const k in base)
                vm.set(k, base[k])
            return vm
        }
        function makeHeader(vm) {
            const header = createTemporaryObject(headerComponent, scene, { viewModel: vm })
            headers.push(header)
            return header
        }
        function shownButtons(header) {
            return buttonNames.filter(function(n) { return findChild(header, n).visible })
        }
        function caption(header, name) { return findChild(findChild(header, name), "Caption").text }

        function test_buttonsByState_data() {
            return [
                { tag: "waiting", values: { StateLabel: "Waiting", StateKind: 5 }, shown: ["PauseButton", "StopButton"] },
                { tag: "hedging", values: {}, shown: ["PauseButton", "StopButton"] },
                { tag: "hedging, paused", values: { IsPaused: true }, shown: ["ResumeButton", "StopButton"] },
                { tag: "needs attention", values: { StateKind: 4, StateLabel: "Ended" }, shown: ["PauseButton", "StopButton"] },
                { tag: "needs attention, paused", values: { StateKind: 4, IsPaused: true }, shown: ["ResumeButton", "StopButton"] },
                { tag: "ended", values: { IsActive: false, IsEnded: true, StateKind: 7, StateLabel: "Ended" },
                  shown: ["RestartButton"] },
            ]
        }
        function test_buttonsByState(data) {
            const vm = makeViewModel(data.values)
            const header = makeHeader(vm)
            compare(shownButtons(header), data.shown)
            compare(findChild(header, "StateBadge").kind, vm.StateKind)
            compare(findChild(header, "StateBadge").text, vm.StateLabel)
        }

        function test_resumeRunsThePauseCommandOnceAndPauseComesBack() {
            const vm = makeViewModel({ IsPaused: true })
            const header = makeHeader(vm)
            mouseClick(findChild(header, "ResumeButton"))
            compare(vm.PauseCommand.runs, 1)
            compare(vm.PauseCommand.lastParameter, undefined)
            compare(vm.StopCommand.runs, 0)
            vm.set("IsPaused", false)
            compare(shownButtons(header), ["PauseButton", "StopButton"])
            mouseClick(findChild(header, "PauseButton"))
            compare(vm.PauseCommand.runs, 2)
        }

        function test_eachButtonRunsItsCommand_data() {
            return [
                { tag: "pause", button: "PauseButton", command: "PauseCommand", values: {} },
                { tag: "stop", button: "StopButton", command: "StopCommand", values: {} },
                { tag: "restart", button: "RestartButton", command: "RestartCommand",
                  values: { IsActive: false, IsEnded: true } },
                { tag: "back", button: "BackButton", command: "BackCommand", values: {} },
            ]
        }
        function test_eachButtonRunsItsCommand(data) {
            const vm = makeViewModel(data.values)
            const header = makeHeader(vm)
            mouseClick(findChild(header, data.button))
            for (const name of ["BackCommand", "PauseCommand", "StopCommand", "RestartCommand"])
                compare(vm[name].runs, name === data.command ? 1 : 0, name)
        }

        function test_anUnhostedInstanceShowsItsButtonsAllDisabled_data() {
            return [
                { tag: "running", values: {}, shown: ["PauseButton", "StopButton"] },
                { tag: "paused", values: { IsPaused: true }, shown: ["ResumeButton", "StopButton"] },
                { tag: "ended without a configuration", values: { IsActive: false, IsEnded: true }, shown: ["RestartButton"] },
            ]
        }
        function test_anUnhostedInstanceShowsItsButtonsAllDisabled(data) {
            const vm = makeViewModel(data.values)
            for (const name of ["PauseCommand", "StopCommand", "RestartCommand"])
                vm[name].refuses = true
            const header = makeHeader(vm)
            compare(shownButtons(header), data.shown)
            for (const name of buttonNames)
                verify(!findChild(header, name).enabled, name)
            for (const name of data.shown)
                mouseClick(findChild(header, name))
            for (const name of ["PauseCommand", "StopCommand", "RestartCommand"])
                compare(vm[name].runs, 0, name)
            // Taken up by the engine again.
            vm.PauseCommand.refuses = false
            vm.StopCommand.refuses = false
            if (data.shown.indexOf("StopButton") >= 0)
                verify(findChild(header, "StopButton").enabled)
        }

        function test_aDoubleClickOnStopStopsOnce() {
            const vm = makeViewModel({})
            vm.StopCommand.holdsRuns = true
            const header = makeHeader(vm)
            mouseDoubleClickSequence(findChild(header, "StopButton"))
            compare(vm.StopCommand.runs, 1)
        }

        function test_titleBlockLines() {
            const vm = makeViewModel({})
            const header = makeHeader(vm)
            compare(findChild(header, "StrategyName").text, "Hedging strategy")
            compare(findChild(header, "Label").text, "Gold A/B")
            compare(findChild(header, "Label").elide, Text.ElideRight)
            verify(findChild(header, "BrokerLine").visible)
            compare(findChild(header, "BrokerLine").text, "ICMarkets-Live07 ↔ Pepperstone-Edge")
            compare(findChild(header, "InstanceId").text, "inst-7f3a")
            compare(findChild(header, "InstanceId").font.family, ControlFonts.monoFamily)
            compare(findChild(header, "Timestamp").text, "started 2025-03-01 09:30:00")
            // The caption's own trailing space and one more.
            compare(findChild(header, "RuntimeLine").text, "runtime  1h 05m")
            vm.set("Runtime", "1h 06m")
            compare(findChild(header, "RuntimeLine").text, "runtime  1h 06m")
        }

        function test_anEmptyBrokerLineLeavesTwoLines() {
            const vm = makeViewModel({ BrokerLine: "", HasBrokerLine: false })
            const header = makeHeader(vm)
            const broker = findChild(header, "BrokerLine")
            verify(!broker.visible)
            const block = findChild(header, "TitleBlock")
            const withLine = makeHeader(makeViewModel({}))
            verify(findChild(withLine, "TitleBlock").implicitHeight > block.implicitHeight, "one line fewer")
        }

        function test_theLogoIsTheAvailableLayersTile() {
            const header = makeHeader(makeViewModel({}))
            const logo = findChild(header, "Logo")
            compare(logo.size, 38)
            compare(logo.iconSize, 22)
            compare(logo.iconKindEnum, "LayersOutline")
            verify(logo.isAvailable)
        }

        function test_aLanguageSwitchRelabelsWithoutARebuild() {
            const vm = makeViewModel({})
            const header = makeHeader(vm)
            const back = findChild(header, "BackButton")
            compare(caption(header, "BackButton"), "All instances")
            compare(caption(header, "PauseButton"), "Pause")
            compare(caption(header, "StopButton"), "Stop")
            AppSettings.UseChineseCommand.Execute(undefined)
            vm.set("StateLabel", AppSettings.IxFilterHedging)
            compare(findChild(header, "BackButton"), back)
            compare(caption(header, "BackButton"), AppSettings.InAllInstances)
            compare(caption(header, "PauseButton"), AppSettings.InPause)
            compare(caption(header, "StopButton"), AppSettings.InStop)
            compare(findChild(header, "RuntimeLine").text, AppSettings.InRuntimePrefix + " 1h 05m")
            compare(findChild(header, "StateBadge").text, AppSettings.IxFilterHedging)
            vm.set("IsPaused", true)
            compare(caption(header, "ResumeButton"), AppSettings.InResume)
            vm.set("IsActive", false)
            vm.set("IsEnded", true)
            compare(caption(header, "RestartButton"), AppSettings.InRestartSameConfig)
        }

        function test_anotherContextLeavesTheStripEmpty_data() {
            return [
                { tag: "none", make: function() { return null } },
                { tag: "another object", make: function() { return createTemporaryObject(foreignComponent, scene) } },
            ]
        }
        function test_anotherContextLeavesTheStripEmpty(data) {
            AppSettings.UseChineseCommand.Execute(undefined)
            const header = makeHeader(data.make())
            compare(header.vm, null)
            compare(findChild(header, "StrategyName").text, "")
            compare(findChild(header, "Label").text, "")
            verify(!findChild(header, "BrokerLine").visible)
            compare(findChild(header, "InstanceId").text, "")
            compare(findChild(header, "StateBadge").text, "")
            compare(shownButtons(header), [])
            compare(caption(header, "BackButton"), FallbackSettings.InAllInstances)
            mouseClick(findChild(header, "BackButton"))
        }
    }
}
