import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 700
    height: 700

    Component { id: viewModelComponent; FakeInstanceDetailViewModel {} }
    Component { id: panelComponent; QuotePanel { width: 560 } }
    Item { id: elsewhere }

    TestCase {
        name: "QuotePanel"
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

        // A waiting, hosted two-leg instance with a tick on both legs unless told otherwise.
        function makePanel(values, accounts, ticks) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            vm.Settings = AppSettings
            for (const k in values)
                vm[k] = values[k]
            vm.setAccounts(accounts === undefined ? 2 : accounts)
            if (ticks !== false) {
                vm.tick(0, "2315.4", "2315.52")
                vm.tick(1, "2315.646", "2315.8")
            }
            const panel = createTemporaryObject(panelComponent, scene, { viewModel: vm })
            controls.push(panel)
            return { vm: vm, panel: panel }
        }
        function cards(panel) {
            const list = findChild(panel, "QuoteList")
            const found = []
            for (let i = 0; i < list.children.length; ++i)
                if (list.children[i].objectName === "QuoteCard")
                    found.push(list.children[i])
            return found
        }
        function plan(panel, name) { return findChild(panel, name) }
        function openButton(panel, name) { return findChild(plan(panel, name), "OpenButton") }
        function value(card, box) { return findChild(findChild(card, box), "Value").text }

        function test_cardsBeforeAndAfterTheFirstTick() {
            const made = makePanel({}, 2, false)
            const [a, b] = cards(made.panel)
            compare(findChild(a, "RoleLabel").text, "A")
            compare(findChild(b, "RoleLabel").text, "B")
            compare(findChild(a, "LegTag").styleClasses, ["legTag", "legA"])
            for (const box of ["BidBox", "Spread", "AskBox"])
                compare(value(a, box), "—")
            compare(findChild(a, "LatencyText").text, "—")
            compare(findChild(plan(made.panel, "PlanALongBShort"), "BasisText").text, "—")
            compare(findChild(plan(made.panel, "PlanALongBShort"), "BasisText").styleClasses, ["basisPips", "basisNeg"])

            made.vm.tick(0, "2315.4", "2315.524")
            compare(value(a, "BidBox"), "2315.40")
            compare(value(a, "AskBox"), "2315.52")
            compare(value(a, "Spread"), "12p")
            compare(value(b, "BidBox"), "—")
            compare(findChild(a, "LatencyText").text.length, 8)
            compare(findChild(findChild(a, "BidBox"), "Caption").text, "BID")
            compare(findChild(a, "PrimaryText").text, "ICMarkets-Live07")
            compare(findChild(a, "SubText").text, "#5512093 · IC Markets")
        }

        // Whatever the column's width, bid, ask and spread are each inside the card, whole.
        function test_pricesStayWholeInsideTheCardAtAnyWidth_data() {
            return [
                { tag: "wide", width: 560, columns: 3 },
                { tag: "the spread under the prices", width: 300, columns: 2 },
                // Too narrow for bid and ask side by side with six-figure prices.
                { tag: "ask under bid", width: 260, columns: 1 },
            ]
        }
        function test_pricesStayWholeInsideTheCardAtAnyWidth(data) {
            const made = makePanel({}, 2, false)
            made.panel.width = data.width
            made.vm.tick(0, "104523.45", "104531.8")
            UiTest.render(made.panel)
            const card = cards(made.panel)[0]
            for (const name of ["BidBox", "AskBox", "Spread"]) {
                const box = findChild(card, name)
                const text = findChild(box, "Value")
                // The line settles on its columns once the layout has run again.
                tryVerify(() => {
                    const at = box.mapToItem(card, 0, 0)
                    return at.x >= 0 && at.x + box.width <= card.width + 0.5 && text.implicitWidth <= box.width + 0.5
                }, 5000, name + " " + box.mapToItem(card, 0, 0).x + "+" + box.width + " in " + card.width)
            }
            compare(value(card, "AskBox"), "104531.80")
            compare(findChild(card, "PriceLine").columns, data.columns)
        }

        function test_basisTextAndColour() {
            const made = makePanel()
            // (2315.646 - 2315.52) / 0.01 = 12.6; (2315.4 - 2315.8) / 0.01 = -40
            const longBasis = findChild(plan(made.panel, "PlanALongBShort"), "BasisText")
            compare(longBasis.text, "+13p")
            compare(longBasis.color, Theme.NorvAccentBrush)
            const shortBasis = findChild(plan(made.panel, "PlanAShortBLong"), "BasisText")
            compare(shortBasis.text, "-40p")
            compare(shortBasis.color, Theme.NorvDangerBrush)
            made.vm.tick(1, "2315.517", "2315.8") // -0.3
            compare(longBasis.text, "+0p")
            compare(longBasis.color, Theme.NorvDangerBrush)
        }

        function test_eachPlanSendsItsOwnDirectionOnce() {
            const made = makePanel()
            mouseClick(openButton(made.panel, "PlanALongBShort"))
            compare(made.vm.opens, [1])
            // Accepted: both stay shut until the instance's status moves on.
            verify(!openButton(made.panel, "PlanAShortBLong").enabled)
            made.vm.status = "Opening"
            made.vm.status = "WaitingEntry"
            mouseClick(openButton(made.panel, "PlanAShortBLong"))
            compare(made.vm.opens, [1, 2])
        }

        function test_aDoubleClickSendsOneOpen_data() {
            return [{ tag: "answer held", hold: true }, { tag: "answered at once", hold: false }]
        }
        function test_aDoubleClickSendsOneOpen(data) {
            const made = makePanel({ holdAnswers: data.hold })
            mouseDoubleClickSequence(openButton(made.panel, "PlanALongBShort"))
            mouseClick(openButton(made.panel, "PlanAShortBLong"))
            compare(made.vm.opens, [1])
            if (data.hold) {
                verify(!openButton(made.panel, "PlanALongBShort").enabled)
                verify(!openButton(made.panel, "PlanAShortBLong").enabled)
                made.vm.answer(false) // a refusal reopens both
                tryVerify(function() { return openButton(made.panel, "PlanAShortBLong").enabled }, 60000)
            }
        }

        function test_nothingIsSent_data() {
            return [
                { tag: "hedging", values: { status: "Hedging" } },
                { tag: "paused", values: { status: "Paused" } },
                { tag: "not hosted", values: { hosted: false } },
                { tag: "without a basis", values: {}, ticks: false },
            ]
        }
        function test_nothingIsSent(data) {
            const made = makePanel(data.values, 2, data.ticks)
            for (const name of ["PlanALongBShort", "PlanAShortBLong"]) {
                const button = openButton(made.panel, name)
                verify(button.visible)
                verify(!button.enabled)
                mouseClick(button)
            }
            compare(made.vm.opens, [])
        }

        function test_aStateChangeBetweenPressAndReleaseSendsNothing() {
            const made = makePanel()
            const button = openButton(made.panel, "PlanALongBShort")
            mousePress(button)
            made.vm.status = "Hedging"
            mouseRelease(button)
            compare(made.vm.opens, [])
        }

        function test_spaceOnAFocusedPlanButton() {
            const made = makePanel()
            const button = openButton(made.panel, "PlanAShortBLong")
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            compare(made.vm.opens, [2])
        }

        function test_threeAccountsGiveThreeCardsAndNoManualBlock() {
            const made = makePanel({}, 3, false)
            const found = cards(made.panel)
            compare(found.length, 3)
            compare(found.map(function(c) { return findChild(c, "RoleLabel").text }), ["A", "B", "C"])
            compare(findChild(found[2], "LegTag").color, Theme.NorvAmberBrush)
            verify(!findChild(made.panel, "ManualEntryCard").visible)
            // The third account has no server: its broker names it.
            compare(findChild(found[2], "PrimaryText").text, "Exness")
        }

        function test_captionsFollowTheLanguageAfterReattaching() {
            const made = makePanel()
            made.panel.parent = elsewhere
            made.panel.parent = scene
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(made.panel.bidLabel, AppSettings.Translate("InQuoteBid"))
            compare(findChild(made.panel, "ManualEntryCaption").text, AppSettings.Translate("InManualEntry"))
            compare(findChild(plan(made.panel, "PlanALongBShort"), "PlanLabel").text,
                    AppSettings.Translate("InManualPlanALongBShort"))
            compare(openButton(made.panel, "PlanAShortBLong").text, AppSettings.Translate("InManualBtnAShortBLong"))
        }

        function test_withoutSettingsTheFallbackGivesTheCaptions() {
            const made = makePanel()
            made.vm.Settings = null
            compare(made.panel.askLabel, FallbackSettings.Translate("InQuoteAsk"))
        }
    }
}
