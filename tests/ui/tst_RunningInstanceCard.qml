import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Item {
    id: scene
    width: 460
    height: 420

    Component { id: builderComponent; InstanceRowBuilder {} }
    Component { id: listComponent; FakeStrategiesIndexViewModel {} }
    Component { id: foreignComponent; QtObject { property string label: "not a row" } }
    // As the strategy list places it: the list's settings and commands, the row as data context.
    Component {
        id: cardComponent
        RunningInstanceCard {
            property var list: null
            width: 380
            settings: AppSettings
            openCommand: list ? list.OpenInstanceCommand : null
            restartCommand: list ? list.RestartInstanceCommand : null
            pauseCommand: list ? list.PauseInstanceCommand : null
            stopCommand: list ? list.StopInstanceCommand : null
            resumeParkedCommand: list ? list.ResumeInstanceCommand : null
            endParkedCommand: list ? list.EndInstanceCommand : null
        }
    }
    Component { id: bareCardComponent; RunningInstanceCard { width: 380 } }
    Component { id: holderComponent; Item { width: 400; height: 400 } }

    SignalSpy { id: refreshSpy; signalName: "derivedChanged" }

    TestCase {
        name: "RunningInstanceCard"
        when: windowShown

        readonly property var buttonNames: ["PauseButton", "ResumeButton", "StopButton", "ResumeParkedButton",
                                            "EndButton", "RestartButton", "OpenButton"]
        property var builder: null
        property var cards: []

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            builder = createTemporaryObject(builderComponent, scene)
        }
        function cleanup() {
            // Cards let go of their rows and commands before these go.
            for (const c of cards)
                c.row = null
            cards = []
            refreshSpy.target = null
            AppSettings.UseLightThemeCommand.Execute(undefined)
            AppSettings.UseChineseCommand.Execute(undefined)
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function makeRow(values) {
            const base = {
                Id: "inst-7f3a", TypeCode: "multi_account_hedge_arbitrage", Label: "Gold A/B", Symbol: "XAUUSD",
                StartedAt: "2025-03-01 09:30:00", Runtime: "1h 05m", Filled: 4,
                Accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1 },
                           { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2 }]
            }
            for (const k in values)
                base[k] = values[k]
            return builder.make(base)
        }
        function makeCard(row, extra) {
            const props = { row: row, list: createTemporaryObject(listComponent, scene) }
            for (const k in extra)
                props[k] = extra[k]
            const card = createTemporaryObject(cardComponent, scene, props)
            cards.push(card)
            return card
        }
        function shownButtons(card) {
            return buttonNames.filter(function(n) { return findChild(card, n).visible })
        }
        function cellValue(card, cell) { return findChild(findChild(card, cell), "Value") }
        function cellLabel(card, cell) { return findChild(findChild(card, cell), "Label").text }

        function test_badgeTextByState_data() {
            return [
                { tag: "waiting parked", values: { State: 0, IsParked: true }, text: "Waiting · Resume", kind: 5 },
                { tag: "waiting", values: { State: 0 }, text: "Waiting · Pre-trade checks", kind: 5 },
                { tag: "hedging", values: { State: 1 }, text: "Hedging · Open positions", kind: 6 },
                { tag: "needs attention", values: { State: 2 }, text: "Needs attention", kind: 4 },
                { tag: "ended", values: { State: 3 }, text: "Ended", kind: 7 },
                { tag: "ended without a position", values: { State: 3, IsEndedNoPosition: true },
                  text: "Ended · No position opened", kind: 7 },
                { tag: "outside the four", values: { State: 9 }, text: "", kind: 7 },
            ]
        }
        function test_badgeTextByState(data) {
            const card = makeCard(makeRow(data.values))
            const badge = findChild(card, "StateBadge")
            compare(badge.text, data.text)
            compare(badge.kind, data.kind)
        }

        function test_timeFactWithAndWithoutTheYear_data() {
            const endedUtc = Date.UTC(2025, 2, 1, 9, 45, 10)
            return [
                { tag: "running", values: { State: 1 }, label: "Started", text: "2025-03-01 09:30:00" },
                { tag: "ended, end instant", values: { State: 3, EndedAt: "2025-03-01 17:45:10", EndedAtUtc: endedUtc },
                  label: "Ended", text: Qt.formatDateTime(new Date(endedUtc), "MM-dd HH:mm:ss") },
                { tag: "ended, end text", values: { State: 3, EndedAt: "2025-03-01 17:45:10" },
                  label: "Ended", text: "03-01 17:45:10" },
                { tag: "ended, start text", values: { State: 3 }, label: "Ended", text: "03-01 09:30:00" },
                { tag: "ended, short text", values: { State: 3, EndedAt: "17:45" }, label: "Ended", text: "17:45" },
            ]
        }
        function test_timeFactWithAndWithoutTheYear(data) {
            const card = makeCard(makeRow(data.values))
            compare(cellLabel(card, "TimeCell"), data.label)
            compare(cellValue(card, "TimeCell").text, data.text)
        }

        function test_aRowEndingOnTheCardDropsTheYear() {
            const row = makeRow({ State: 1 })
            const card = makeCard(row)
            compare(cellValue(card, "TimeCell").text, "2025-03-01 09:30:00")
            builder.set(row, "EndedAt", "2025-03-01 17:45:10")
            builder.set(row, "State", 3)
            compare(cellLabel(card, "TimeCell"), "Ended")
            compare(cellValue(card, "TimeCell").text, "03-01 17:45:10")
        }

        function test_pnlTextAndColour_data() {
            return [
                { tag: "zero", realized: "0", floating: "0", text: "+$0.00", tone: "NorvMutedBrush" },
                { tag: "rounds to a cent of loss", realized: "-0.004", floating: "0", text: "-$0.00", tone: "NorvDangerBrush" },
                { tag: "profit", realized: "1000", floating: "234.5", text: "+$1,234.50", tone: "NorvAccentBrush" },
            ]
        }
        function test_pnlTextAndColour(data) {
            const card = makeCard(makeRow({ State: 1, RealizedPnl: data.realized, FloatingPnl: data.floating }))
            const value = cellValue(card, "PnlCell")
            compare(value.text, data.text)
            same(value.color, Theme[data.tone], "light")
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(value.color, Theme[data.tone], "dark")
        }

        function test_aPnlChangeRecoloursTheFigure() {
            const row = makeRow({ State: 1, RealizedPnl: "12" })
            const card = makeCard(row)
            const value = cellValue(card, "PnlCell")
            same(value.color, Theme.NorvAccentBrush, "profit")
            builder.set(row, "FloatingPnl", "-20")
            compare(value.text, "-$8.00")
            same(value.color, Theme.NorvDangerBrush, "loss")
        }

        function test_legsPipsAndCount_data() {
            return [
                { tag: "three", accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1 },
                                           { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2 },
                                           { broker: "Exness", color: "nope", leg: 3 }],
                  text: "3 legs · EURUSD", initials: ["I", "P", "E"], colours: ["#ff2563eb", "#ff0e9f6e", "#ff808080"] },
                { tag: "none", accounts: [], text: "0 legs · EURUSD", initials: [], colours: [] },
            ]
        }
        function test_legsPipsAndCount(data) {
            const card = makeCard(makeRow({ Symbol: "EURUSD", Accounts: data.accounts }))
            compare(findChild(card, "LegsCount").text, data.text)
            const pips = findChild(card, "Pips")
            const shown = []
            for (let i = 0; i < pips.children.length; ++i) {
                const pip = pips.children[i]
                if (pip.diameter === undefined)
                    continue
                compare(pip.diameter, 20)
                shown.push(pip)
            }
            compare(shown.length, data.initials.length)
            for (let j = 0; j < shown.length; ++j) {
                compare(shown[j].text, data.initials[j])
                same(shown[j].pipBackground, data.colours[j], "pip " + j)
            }
        }

        function test_actionsByRow_data() {
            return [
                { tag: "paused running", values: { State: 1, IsPaused: true }, shown: ["ResumeButton", "StopButton", "OpenButton"] },
                { tag: "running", values: { State: 1 }, shown: ["PauseButton", "StopButton", "OpenButton"] },
                { tag: "resumable", values: { State: 0, CanResume: true }, shown: ["ResumeParkedButton", "OpenButton"] },
                { tag: "manual intervention", values: { State: 2, IsRuntimeManualIntervention: true },
                  shown: ["PauseButton", "EndButton", "OpenButton"] },
                { tag: "ended with its configuration", values: { State: 3, HasConfig: true }, shown: ["RestartButton", "OpenButton"] },
                { tag: "ended without one", values: { State: 3 }, shown: ["OpenButton"] },
                { tag: "ended and resumable", values: { State: 3, CanResume: true },
                  shown: ["ResumeParkedButton", "OpenButton"] },
                { tag: "parked", values: { State: 0, IsParked: true }, shown: ["EndButton", "OpenButton"] },
                { tag: "parked open legs, resumable", values: { State: 2, IsParked: true, NeedsAttention: true, CanResume: true },
                  shown: ["ResumeParkedButton", "EndButton", "OpenButton"] },
                { tag: "parked open legs, a leg offline", values: { State: 2, IsParked: true, NeedsAttention: true },
                  shown: ["EndButton", "OpenButton"] },
            ]
        }
        function test_actionsByRow(data) {
            const card = makeCard(makeRow(data.values))
            compare(shownButtons(card), data.shown)
        }

        function test_eachButtonRunsItsCommandWithTheId_data() {
            return [
                { tag: "pause", button: "PauseButton", command: "PauseInstanceCommand", values: { State: 1 } },
                { tag: "resume", button: "ResumeButton", command: "PauseInstanceCommand", values: { State: 1, IsPaused: true } },
                { tag: "stop", button: "StopButton", command: "StopInstanceCommand", values: { State: 0 } },
                { tag: "resume parked", button: "ResumeParkedButton", command: "ResumeInstanceCommand", values: { State: 0, CanResume: true } },
                { tag: "end", button: "EndButton", command: "EndInstanceCommand", values: { State: 2, IsRuntimeManualIntervention: true } },
                { tag: "end parked", button: "EndButton", command: "EndInstanceCommand", values: { State: 2, IsParked: true, NeedsAttention: true } },
                { tag: "restart", button: "RestartButton", command: "RestartInstanceCommand", values: { State: 3, HasConfig: true } },
                { tag: "open", button: "OpenButton", command: "OpenInstanceCommand", values: { State: 3 } },
            ]
        }
        function test_eachButtonRunsItsCommandWithTheId(data) {
            const card = makeCard(makeRow(data.values))
            const button = findChild(card, data.button)
            const command = card.list[data.command]
            verify(button.visible)
            verify(button.enabled)
            mouseClick(button)
            compare(command.runs, 1)
            compare(command.lastParameter, "inst-7f3a")
            for (const other of ["OpenInstanceCommand", "RestartInstanceCommand", "PauseInstanceCommand",
                                 "StopInstanceCommand", "ResumeInstanceCommand", "EndInstanceCommand"]) {
                if (other !== data.command)
                    compare(card.list[other].runs, 0, other)
            }
            // Asked with the card's own Id: a command that takes only another id disables it.
            command.acceptedParameter = "inst-other"
            verify(!button.enabled)
            mouseClick(button)
            compare(command.runs, 1)
            command.acceptedParameter = "inst-7f3a"
            verify(button.enabled)
        }

        function test_aDoubleClickOnStopStopsOnce() {
            const card = makeCard(makeRow({ State: 1 }))
            const stop = card.list.StopInstanceCommand
            stop.holdsRuns = true
            mouseDoubleClickSequence(findChild(card, "StopButton"))
            compare(stop.runs, 1)
            verify(!findChild(card, "StopButton").enabled)
            stop.complete()
            verify(findChild(card, "StopButton").enabled)
        }

        function test_onlyTheNamedRowNotificationsRefresh() {
            const row = makeRow({ State: 1 })
            const card = makeCard(row)
            refreshSpy.target = card.derived
            refreshSpy.clear()
            builder.set(row, "Runtime", "1h 06m")
            builder.announce(row, "Label")
            builder.announce(row, "")
            compare(refreshSpy.count, 0)
            // Directly bound values follow without one.
            compare(cellValue(card, "RuntimeCell").text, "1h 06m")
            builder.set(row, "IsEndedRecoverable", true)
            compare(refreshSpy.count, 1)
        }

        function test_theRowsOwnValues() {
            const card = makeCard(makeRow({ State: 1, BasisALong: "12", BasisAShort: "-3" }))
            compare(findChild(card, "DisplayName").text, "Hedging strategy")
            compare(findChild(card, "InstanceName").text, "Gold A/B")
            compare(cellValue(card, "InstanceCell").text, "inst-7f3a")
            compare(cellValue(card, "InstanceCell").font.family, ControlFonts.monoFamily)
            compare(cellValue(card, "RuntimeCell").text, "1h 05m")
            compare(cellValue(card, "SetsCell").text, "4")
            verify(findChild(card, "BasisGroup").visible)
            compare(findChild(card, "BasisValue").text, card.item.BasisText)
            verify(!findChild(card, "ClosedText").visible)
            verify(!findChild(card, "AttentionChip").visible)
            verify(!findChild(card, "PausedChip").visible)
        }

        function test_chipsAndClosedCaption() {
            const row = makeRow({ State: 2, NeedsAttention: true })
            const card = makeCard(row)
            verify(findChild(card, "AttentionChip").visible)
            compare(findChild(card, "AttentionChip").text, "Needs attention")
            verify(!findChild(card, "PausedChip").visible)
            // A chip shown later carries its caption, in the language of now.
            AppSettings.UseChineseCommand.Execute(undefined)
            builder.set(row, "IsPaused", true)
            const paused = findChild(card, "PausedChip")
            verify(paused.visible)
            verify(paused.width > paused.height, "sized for its caption")
            compare(paused.text, AppSettings.IxRunningCardPaused)
            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(paused.text, "Paused")
            builder.set(row, "State", 3)
            verify(!findChild(card, "BasisGroup").visible)
            verify(findChild(card, "ClosedText").visible)
            compare(findChild(card, "ClosedText").text, "closed")
        }

        function test_stripeAndFrameColours_data() {
            return [
                { tag: "hedging", state: 1, tone: "NorvBlueBrush" },
                { tag: "waiting", state: 0, tone: "NorvAmberBrush" },
                { tag: "needs attention", state: 2, tone: "NorvMuted2Brush" },
                { tag: "ended", state: 3, tone: "NorvMuted2Brush" },
            ]
        }
        function test_stripeAndFrameColours(data) {
            const card = makeCard(makeRow({ State: data.state }))
            const stripe = findChild(card, "AccentStripe")
            const frame = findChild(card, "Frame")
            same(stripe.accent, Theme[data.tone], "light stripe")
            same(frame.color, Theme.NorvGlassPanelBgBrush, "light frame")
            same(frame.border.color, Theme.NorvGlassBorderBrush, "light frame border")
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(stripe.accent, Theme[data.tone], "dark stripe")
            same(frame.color, Theme.NorvGlassPanelBgBrush, "dark frame")
            // The stripe runs along the left edge inside the border.
            compare(stripe.x, 1)
            compare(stripe.width, 3)
            compare(stripe.height, frame.height - 2)
        }

        function test_aLanguageSwitchRelabelsTheCard() {
            const card = makeCard(makeRow({ State: 0 }))
            compare(cellLabel(card, "InstanceCell"), "Instance")
            compare(findChild(findChild(card, "OpenButton"), "Caption").text, "Open")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(cellLabel(card, "InstanceCell"), AppSettings.IxRunningCardInstance)
            compare(cellLabel(card, "RuntimeCell"), AppSettings.IxRunningCardRuntime)
            compare(cellLabel(card, "TimeCell"), AppSettings.IxRunningCardStarted)
            compare(findChild(findChild(card, "OpenButton"), "Caption").text, AppSettings.IxRunningCardOpen)
            compare(findChild(findChild(card, "PauseButton"), "Caption").text, AppSettings.InPause)
            compare(findChild(card, "StateBadge").text, AppSettings.IxFilterWaiting + " · " + AppSettings.InPreTradeChecks)
            compare(findChild(card, "LegsCount").text, "2 条腿 · XAUUSD")
            compare(findChild(card, "DisplayName").text, AppSettings.TranslateStrategyTypeName("multi_account_hedge_arbitrage"))
        }

        function test_withoutSettingsTheFallbackTextsStay() {
            const card = createTemporaryObject(bareCardComponent, scene, { row: makeRow({ State: 1 }) })
            cards.push(card)
            compare(card.derived.Settings, FallbackSettings)
            const open = findChild(findChild(card, "OpenButton"), "Caption")
            compare(open.text, FallbackSettings.IxRunningCardOpen)
            const before = open.text
            AppSettings.UseChineseCommand.Execute(undefined)
            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(open.text, before)
            compare(findChild(card, "StateBadge").text,
                    FallbackSettings.IxFilterHedging + " · " + FallbackSettings.InOpenPositions)
        }

        function test_anotherContextLeavesAnEmptyCardWithOpen_data() {
            return [
                { tag: "none", make: function() { return null } },
                { tag: "another object", make: function() { return createTemporaryObject(foreignComponent, scene) } },
                { tag: "a text", make: function() { return "inst-7f3a" } },
            ]
        }
        function test_anotherContextLeavesAnEmptyCardWithOpen(data) {
            const card = makeCard(data.make())
            compare(card.item, null)
            compare(findChild(card, "DisplayName").text, "")
            compare(findChild(card, "InstanceName").text, "")
            compare(cellValue(card, "InstanceCell").text, "")
            compare(cellValue(card, "TimeCell").text, "")
            compare(cellValue(card, "PnlCell").text, "—")
            same(cellValue(card, "PnlCell").color, Theme.NorvMutedBrush, "muted")
            compare(findChild(card, "StateBadge").text, "")
            compare(findChild(card, "LegsCount").text, "")
            compare(shownButtons(card), ["OpenButton"])
            verify(!findChild(card, "BasisGroup").visible)
            verify(!findChild(card, "ClosedText").visible)
            mouseClick(findChild(card, "OpenButton"))
            compare(card.list.OpenInstanceCommand.runs, 1)
            compare(card.list.OpenInstanceCommand.lastParameter, undefined)
        }

        function test_aCardBackInAWindowShowsWhatChangedMeanwhile() {
            const holder = createTemporaryObject(holderComponent, scene)
            const row = makeRow({ State: 1 })
            const card = makeCard(row)
            card.parent = holder
            compare(findChild(card, "StateBadge").text, "Hedging · Open positions")
            holder.parent = null
            compare(card.Window.window, null)
            builder.set(row, "HasConfig", true)
            builder.set(row, "State", 3)
            builder.set(row, "RealizedPnl", "-3")
            AppSettings.UseChineseCommand.Execute(undefined)
            holder.parent = scene
            verify(card.Window.window !== null)
            compare(findChild(card, "StateBadge").text, AppSettings.IxFilterEnded)
            compare(cellValue(card, "PnlCell").text, "-$3.00")
            same(cellValue(card, "PnlCell").color, Theme.NorvDangerBrush, "loss")
            compare(shownButtons(card), ["RestartButton", "OpenButton"])
            compare(findChild(findChild(card, "RestartButton"), "Caption").text, AppSettings.InRestartSameConfig)
        }
    }
}
