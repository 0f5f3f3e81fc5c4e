import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing
import Norv.Testing.Wizard
import "StyleTestSupport.js" as Support

Item {
    id: scene
    width: 1280
    height: 1900

    Component { id: viewComponent; WizardShell { width: 1280; height: 760 } }
    Component { id: ownerComponent; QtObject {} }

    TestCase {
        id: testCase
        name: "WizardShell"
        when: windowShown

        property var view: null
        property var rig: null
        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            if (view)
                view.viewModel = null
            view = null
            rig = null
            AppSettings.UseEnglishCommand.Execute(undefined)
        }

        function makeRig(legC) { return WizardModels.rig(createTemporaryObject(ownerComponent, scene), legC === true) }
        // `tall` leaves room for a whole step without scrolling.
        function makeView(legC, tall) {
            rig = makeRig(legC)
            view = createTemporaryObject(viewComponent, scene, { viewModel: rig.wizard, height: tall ? 1900 : 760 })
            UiTest.render(view)
            return view
        }
        function child(name) { return findChild(view, name) }
        // Scrolls the content so an item inside it is on screen.
        function reveal(item) {
            const scroller = child("WizardContentScroll")
            let up = item.parent
            while (up && up !== scroller.contentItem)
                up = up.parent
            if (!up)
                return
            const top = item.mapToItem(scroller.contentItem, 0, 0).y
            if (top < scroller.contentY || top + item.height > scroller.contentY + scroller.height)
                scroller.contentY = Math.max(0, Math.min(top - 40, scroller.contentHeight - scroller.height))
            wait(0)
        }
        function click(item) {
            verify(item.visible, item.objectName + " is shown")
            reveal(item)
            tryVerify(() => item.width > 0 && item.height > 0, 60000)
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function next() { click(child("NextButton")) }
        function captionOf(button) { return findChild(button, "Caption").text }
        readonly property var panels: ["AccountsStep", "EntryStep", "ExitSurvivorStep", "RiskGuardsStep", "BackupLegStep", "ReviewStep"]
        function shownPanels() { return panels.filter(n => child(n).visible) }
        function radioCard(radioName, index) {
            const strip = findChild(child(radioName), "Strip")
            const cards = []
            for (let i = 0; i < strip.children.length; ++i) {
                const card = findChild(strip.children[i], "RadioCard")
                if (card)
                    cards.push(card)
            }
            return cards[index]
        }
        function typeInto(fieldName, text) {
            const box = findChild(child(fieldName), "ValueInput")
            reveal(box)
            mouseClick(box)
            verify(box.activeFocus)
            box.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const ch of text) {
                if (ch === "-")
                    keyClick(Qt.Key_Minus)
                else if (ch === ".")
                    keyClick(Qt.Key_Period)
                else
                    keyClick(Qt.Key_0 + Number(ch))
            }
        }

        function test_onePanelPerStepAndTheFooterFollows() {
            makeView(false)
            const vm = rig.wizard
            compare(shownPanels(), ["AccountsStep"])
            compare(child("ProgressText").text, "Step 1 of 5 · Vorerev Accounts")
            compare(captionOf(child("NextButton")), "Next: Entry")
            verify(!child("BackButton").enabled)
            verify(!child("NextButton").enabled, "legs are empty")
            verify(findChild(child("NextButton"), "ArrowIcon").visible)
            verify(!findChild(child("NextButton"), "LightningIcon").visible)
            rig.fillLegs()
            tryVerify(() => child("NextButton").enabled, 60000)
            const expected = [
                ["EntryStep", "Step 2 of 5 · Entry", "Next: Exit & Survivor"],
                ["ExitSurvivorStep", "Step 3 of 5 · Exit & Survivor", "Next: Risk Guards"],
                ["RiskGuardsStep", "Step 4 of 5 · Risk Guards", "Next: Review"],
                ["ReviewStep", "Step 5 of 5 · Review", "Sign & start instance"],
            ]
            for (const [panel, progress, label] of expected) {
                next()
                compare(shownPanels(), [panel])
                compare(child("ProgressText").text, progress)
                compare(captionOf(child("NextButton")), label)
                verify(child("BackButton").enabled)
            }
            verify(findChild(child("NextButton"), "LightningIcon").visible)
            verify(!findChild(child("NextButton"), "ArrowIcon").visible)
            click(child("BackButton"))
            compare(shownPanels(), ["RiskGuardsStep"])
            compare(vm.StepIndex, 3)
        }

        function test_legCAddsItsStepFifth() {
            makeView(true)
            rig.fillLegs()
            compare(child("ProgressText").text, "Step 1 of 6 · Vorerev Accounts")
            verify(!child("NextButton").enabled, "leg C has no account yet")
            // Leg C off again: five steps, and the accounts step can be left.
            click(findChild(child("LegCBlock"), "ToggleCard"))
            compare(rig.wizard.UseLegC, false)
            compare(child("ProgressText").text, "Step 1 of 5 · Vorerev Accounts")
            click(findChild(child("LegCBlock"), "ToggleCard"))
            compare(child("ProgressText").text, "Step 1 of 6 · Vorerev Accounts")
            rig.wizard.UseLegC = false
            next(); next(); next()
            compare(captionOf(child("NextButton")), "Next: Review")
            rig.wizard.UseLegC = true
            compare(child("ProgressText").text, "Step 4 of 6 · Risk Guards")
            compare(captionOf(child("NextButton")), "Next: Event-driven account")
        }

        function test_stepChangeScrollsToTopOnceAndOnlyForTheFollowedModel() {
            makeView(false)
            rig.fillLegs()
            next()
            const scroller = child("WizardContentScroll")
            tryVerify(() => scroller.contentHeight > scroller.height + 200, 60000, "the entry step is taller than the view")
            wait(20)
            scroller.contentY = 200
            rig.wizard.EntryMin = "40"
            wait(0)
            compare(scroller.contentY, 200, "another property leaves the scroll alone")
            next()
            tryCompare(scroller, "contentY", 0, 60000)
            click(child("BackButton"))
            scroller.contentY = 150
            // The same model again: still one subscription, still one reset per change.
            view.viewModel = rig.wizard
            rig.wizard.JumpToCommand.Execute(2)
            tryCompare(scroller, "contentY", 0, 60000)

            // Something that is not a wizard: no model, no panel.
            view.viewModel = createTemporaryObject(ownerComponent, scene)
            compare(view.vm, null)
            compare(shownPanels(), [])

            // Another wizard: the old model's steps no longer scroll this view.
            const old = rig.wizard
            const other = makeRig(false)
            other.fillLegs()
            other.wizard.NextCommand.Execute(undefined)
            view.viewModel = other.wizard
            compare(shownPanels(), ["EntryStep"])
            UiTest.render(view)
            scroller.contentY = 120
            old.BackCommand.Execute(undefined)
            wait(20)
            compare(scroller.contentY, 120)
            other.wizard.NextCommand.Execute(undefined)
            tryCompare(scroller, "contentY", 0, 60000)
        }

        function test_warnings() {
            makeView(false)
            rig.fillLegs()
            verify(!child("SameBrokerWarn").visible)
            verify(!child("ProductMismatchWarn").visible)
            rig.wizard.LegB.Symbol = "EURUSD"
            verify(child("ProductMismatchWarn").visible)
            verify(!child("NextButton").enabled, "a product mismatch blocks the step")
            rig.wizard.LegB.Symbol = "XAUUSD.m"
            verify(!child("ProductMismatchWarn").visible)
            verify(child("NextButton").enabled)
        }

        function test_entryDefaultsAndVisibility() {
            makeView(false, true)
            rig.fillLegs()
            next()
            compare(child("DirectionRadio").selectedKey, "auto")
            compare(child("EntryMinField").value, "30")
            compare(child("EntryMaxField").value, "500")
            compare(child("EntryMinField").suffix, "points", "a point is not a pip")
            verify(!child("EntryQualityGuardToggle").isToggled)
            verify(!child("EntryQualityFailureCard").visible)
            compare(child("EntryModeRadio").selectedKey, "auto")
            compare(child("CadenceRadio").selectedKey, "single")
            verify(!child("CadenceGrid").visible)
            verify(!child("EntryAdvanced").isExpanded)
            compare(child("OpenFailureActionRadio").selectedKey, "stop")
            compare(child("OpenFailureCountField").value, "3")
            verify(!child("OpenFailurePauseField").visible)

            // Cadence: the rows shown per key.
            const cadence = [[1, true, true], [2, false, true], [0, false, false]]
            for (const [card, sets, interval] of cadence) {
                click(radioCard("CadenceRadio", card))
                compare(rig.wizard.ExecutionModeKey, ["single", "fixed", "infinite"][card])
                compare(child("CadenceGrid").visible, interval)
                compare(child("ExecutionsField").visible, sets)
            }
            // The guard shows the floor and the entry-quality card; lowering the band pulls the floor.
            click(findChild(child("EntryQualityGuardToggle"), "Card"))
            verify(rig.wizard.EntryQualityGuardEnabled)
            verify(child("MinEffectiveEdgeField").visible)
            compare(child("MinEffectiveEdgeField").value, "15")
            typeInto("EntryMinField", "5")
            compare(rig.wizard.EntryMin, "5")
            compare(rig.wizard.MinEffectiveEdgePoints, "5")
            compare(child("MinEffectiveEdgeField").max, "5")
            // An upper bound at the lower one keeps the step.
            typeInto("EntryMaxField", "5")
            verify(!child("NextButton").enabled)
            typeInto("EntryMaxField", "300")
            verify(child("NextButton").enabled)
        }

        // The cadence chosen on the cards and typed into the count reaches the preview's run
        // line at once, in both languages.
        function test_cadenceByRealInputRefreshesThePreview() {
            makeView(false, true)
            rig.fillLegs()
            next()
            const runLine = findChild(child("Preview"), "Line2Text")
            verify(runLine.text.startsWith("Run one set, then stop. Exit: "), runLine.text)
            click(radioCard("CadenceRadio", 1))
            typeInto("ExecutionsField", "5")
            compare(rig.wizard.Executions, 5)
            verify(runLine.text.startsWith("Run 5 sets, 10 s apart. Exit: "), runLine.text)
            click(radioCard("CadenceRadio", 2))
            verify(runLine.text.startsWith("Run sets without limit, 10 s apart, until stopped. Exit: "), runLine.text)
            click(radioCard("CadenceRadio", 0))
            verify(runLine.text.startsWith("Run one set, then stop. Exit: "), runLine.text)
            click(radioCard("CadenceRadio", 1))
            AppSettings.UseChineseCommand.Execute(undefined)
            verify(runLine.text.startsWith("运行5 组，间隔 10 秒。平仓："), runLine.text)
        }

        function test_anInvertedBandSaysWhyNextIsOff() {
            makeView(false, true)
            rig.fillLegs()
            next()
            const warn = child("EntryBandIssueWarn")
            verify(!warn.visible)
            typeInto("EntryMaxField", "20")
            verify(!child("NextButton").enabled)
            verify(warn.visible)
            compare(warn.text, "The upper bound (20) must be above the lower bound (30); Next stays off until it is.")
            typeInto("EntryMaxField", "300")
            verify(!warn.visible)
            verify(child("NextButton").enabled)
        }

        function test_fieldLimitsRefuseOutOfRangeText_data() {
            return [
                // Each keystroke commits while in range; the last, out of range, is not written.
                { tag: "holding", step: 2, field: "MinHoldingField", text: "10081", member: "MinHoldingMinutes", kept: 1008 },
                { tag: "profit", step: 2, field: "MinProfitField", text: "-100000.01", member: "MinProfitAmount", kept: "-100000" },
                { tag: "quote diff", step: 3, field: "QuoteTimeDiffField", text: "60001", member: "MarketMaxQuoteTimeDiffMs", kept: 6000 },
                { tag: "spread", step: 3, field: "MaxSpreadField", text: "501", member: "MarketMaxSpreadPoints", kept: "50" },
                { tag: "basis jump", step: 3, field: "MaxBasisJumpField", text: "0", member: "MarketMaxBasisJumpPoints", kept: "50" },
            ]
        }
        function test_fieldLimitsRefuseOutOfRangeText(data) {
            makeView(false)
            rig.fillLegs()
            for (let i = 0; i < data.step; ++i)
                next()
            typeInto(data.field, data.text)
            verify(child(data.field).hasValidationError, data.tag)
            compare(rig.wizard[data.member], data.kept)
        }

        // Types any text with real key events: digits, '-', '.', ',', 'e' and spaces.
        function typeText(fieldName, text) {
            const box = findChild(child(fieldName), "ValueInput")
            UiTest.render(view)
            reveal(box)
            tryVerify(() => box.visible && box.width > 0 && box.height > 0, 5000, fieldName)
            mouseClick(box)
            verify(box.activeFocus)
            box.selectAll()
            keyClick(Qt.Key_Backspace)
            const keys = { "-": Qt.Key_Minus, ".": Qt.Key_Period, ",": Qt.Key_Comma, "e": Qt.Key_E, " ": Qt.Key_Space }
            for (const ch of text)
                keyClick(ch in keys ? keys[ch] : Qt.Key_0 + Number(ch))
            return box
        }

        readonly property string decimalNotANumber: "Not a number: type digits, one '.' and a leading '-' only (no spaces, commas or exponents), a number with at most 1 decimal place between -5000.0 and 5000.0."
        function test_TypedTextThatDoesNotParseStaysMarkedInvalid_data() {
            const entryRange = "Must be between -5000.0 and 5000.0."
            const intervalRange = "Must be between 10 and 86400."
            const ageRange = "Must be between 0 and 60000."
            return [
                // The entry band's lower bound: a decimal member with one decimal place.
                { tag: "comma", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "-12,5", member: "EntryMin", message: decimalNotANumber, value: "30" },
                // "10" is taken on the way; once the field is left the value is what it was.
                { tag: "trailing minus", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "10-", member: "EntryMin", message: decimalNotANumber, value: "30" },
                { tag: "exponent", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "1e3", member: "EntryMin", message: decimalNotANumber, value: "30" },
                { tag: "spaces", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "  7 ", member: "EntryMin", message: decimalNotANumber, value: "30" },
                { tag: "empty", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "", member: "EntryMin", message: "Enter a number with at most 1 decimal place between -5000.0 and 5000.0.", value: "30" },
                { tag: "huge", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "99999999999999999999999999999999", member: "EntryMin", message: entryRange, value: "30" },
                { tag: "decimal kept", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "12.5", member: "EntryMin", message: "", value: "12.5" },
                { tag: "zero", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "0", member: "EntryMin", message: "", value: "0" },
                { tag: "minus zero where negatives are taken", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "-0", member: "EntryMin", message: "", value: "0" },
                { tag: "leading zeros", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "00012.50", member: "EntryMin", message: "", value: "12.5" },
                { tag: "two decimals", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "12.55", member: "EntryMin", message: "Use at most 1 decimal place (a number between -5000.0 and 5000.0).", value: "30" },
                { tag: "lower bound", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "-5000", member: "EntryMin", message: "", value: "-5000" },
                { tag: "past the lower bound", step: 1, field: "EntryMinField", other: "EntryMaxField", text: "-5000.1", member: "EntryMin", message: entryRange, value: "30" },
                { tag: "upper bound", step: 1, field: "EntryMaxField", other: "EntryMinField", text: "5000", member: "EntryMax", message: "", value: "5000" },
                { tag: "past the upper bound", step: 1, field: "EntryMaxField", other: "EntryMinField", text: "5000.1", member: "EntryMax", message: entryRange, value: "500" },
                // A whole-number member from 10 to 86400.
                { tag: "fraction in a whole number", step: 1, field: "IntervalField", other: "EntryMinField", text: "12.5", member: "ExecutionIntervalSeconds", message: "Must be a whole number between 10 and 86400.", value: 10 },
                { tag: "interval lower bound", step: 1, field: "IntervalField", other: "EntryMinField", text: "10", member: "ExecutionIntervalSeconds", message: "", value: 10 },
                { tag: "just under the interval", step: 1, field: "IntervalField", other: "EntryMinField", text: "9", member: "ExecutionIntervalSeconds", message: intervalRange, value: 10 },
                { tag: "interval upper bound", step: 1, field: "IntervalField", other: "EntryMinField", text: "86400", member: "ExecutionIntervalSeconds", message: "", value: 86400 },
                { tag: "just over the interval", step: 1, field: "IntervalField", other: "EntryMinField", text: "86401", member: "ExecutionIntervalSeconds", message: intervalRange, value: 10 },
                // A member with minimum 0.
                { tag: "negative where the minimum is 0", step: 3, field: "QuoteAgeField", other: "QuoteTimeDiffField", text: "-5", member: "LatencyBudget", message: ageRange, value: 1000 },
                { tag: "minus zero where the minimum is 0", step: 3, field: "QuoteAgeField", other: "QuoteTimeDiffField", text: "-0", member: "LatencyBudget", message: ageRange, value: 1000 },
                { tag: "zero where the minimum is 0", step: 3, field: "QuoteAgeField", other: "QuoteTimeDiffField", text: "0", member: "LatencyBudget", message: "", value: 0 },
            ]
        }
        function test_TypedTextThatDoesNotParseStaysMarkedInvalid(data) {
            makeView(false, true)
            rig.fillLegs()
            for (let i = 0; i < data.step; ++i)
                next()
            // The interval is shown for a cadence of more than one set.
            if (data.field === "IntervalField")
                click(radioCard("CadenceRadio", 1))
            const field = child(data.field)
            const label = field.label
            const before = rig.wizard[data.member]
            const box = typeText(data.field, data.text)
            // Leaving the field by clicking into another one.
            const other = findChild(child(data.other), "ValueInput")
            reveal(other)
            mouseClick(other)
            verify(!box.activeFocus)
            const issue = child("FieldIssueText")
            if (data.message === "") {
                verify(!field.hasValidationError, field.validationMessage)
                verify(!findChild(field, "NumValidation").visible)
                verify(!issue.visible)
                compare(String(rig.wizard[data.member]), String(data.value))
                return
            }
            compare(box.text, data.text)
            compare(field.validationMessage, data.message)
            verify(findChild(field, "NumValidation").visible)
            verify(findChild(field, "StepperBorder").styleClasses.indexOf("invalid") >= 0)
            compare(String(rig.wizard[data.member]), String(before))
            compare(String(rig.wizard[data.member]), String(data.value))
            verify(!child("NextButton").enabled)
            verify(issue.visible)
            compare(issue.text, "Fix " + label + " to go on: " + data.message)
            // Typing a value again lets the step go on.
            typeText(data.field, data.tag === "past the upper bound" ? "600" : data.field === "IntervalField" ? "20" : data.field === "QuoteAgeField" ? "900" : "40")
            verify(!field.hasValidationError, field.validationMessage)
            verify(!issue.visible)
            verify(child("NextButton").enabled)
        }

        function test_TypedLotThatIsNoLotStaysMarkedInvalid_data() {
            const above = "Above the maximum lot 0.40: this strategy places at most 0.40 lot per order."
            const notALot = "Not a lot: type digits and one '.' only, for example 0.10 (at most 0.40)."
            const blank = "Enter a lot above 0, at most 0.40."
            return [
                { tag: "7", text: "7", message: above, lot: "0.10" },
                { tag: ".5", text: ".5", message: above, lot: "0.10" },
                { tag: "1e3", text: "1e3", message: notALot, lot: "0.10" },
                { tag: "0.123", text: "0.123", message: "More decimals than the lot step 0.01 allows.", lot: "0.10" },
                { tag: "just past the maximum", text: "0.41", message: above, lot: "0.10" },
                { tag: "empty", text: "", message: blank, lot: "0.10" },
                { tag: "0", text: "0", message: blank, lot: "0.10" },
                { tag: "-0", text: "-0", message: blank, lot: "0.10" },
                { tag: "at the maximum", text: "0.40", message: "", lot: "0.40", shown: "0.40" },
                { tag: "leading zeros", text: "00.20", message: "", lot: "0.2", shown: "0.20" },
                { tag: "a lot", text: ".3", message: "", lot: "0.3", shown: "0.30" },
            ]
        }
        function test_TypedLotThatIsNoLotStaysMarkedInvalid(data) {
            makeView(false, true)
            rig.fillLegs()
            const slot = child("LegASlot")
            const box = findChild(slot, "LotInput")
            UiTest.render(view)
            tryVerify(() => box.visible && box.width > 0)
            mouseClick(box)
            verify(box.activeFocus)
            box.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const ch of data.text)
                keyClick(ch)
            // Leaving the box by clicking into leg B's.
            mouseClick(findChild(child("LegBSlot"), "LotInput"))
            verify(!box.activeFocus)
            const lotIssue = findChild(slot, "LotIssue")
            const footer = child("FieldIssueText")
            compare(Number(rig.wizard.LegA.Lot), Number(data.lot))
            if (data.message === "") {
                compare(box.text, data.shown)
                verify(!lotIssue.visible)
                verify(!footer.visible)
                verify(child("NextButton").enabled)
                return
            }
            compare(box.text, data.text)
            verify(lotIssue.visible)
            compare(lotIssue.text, data.message)
            verify(box.hasError)
            verify(!child("NextButton").enabled)
            verify(footer.visible)
            compare(footer.text, "Fix LEG A \u00B7 LOT PER ORDER to go on: " + data.message)
            // In Chinese the box, its issue and the footer follow.
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(box.text, data.text)
            verify(lotIssue.text !== data.message && lotIssue.text !== "", lotIssue.text)
            verify(footer.text.indexOf(lotIssue.text) >= 0, footer.text)
        }

        function test_exitAndRiskDefaults() {
            makeView(false, true)
            rig.fillLegs()
            next(); next()
            compare(child("CloseModeRadio").selectedKey, "automatic")
            verify(child("AutomaticCloseBlock").visible)
            compare(child("MinHoldingField").value, "5")
            compare(child("CloseOrdersRadio").selectedKey, "all")
            verify(!child("CloseFailureExpander").isExpanded)
            compare(child("SurvivorRadio").selectedKey, "immediate")
            verify(!child("SurvivorTpSlBlock").visible)
            click(radioCard("CloseModeRadio", 0))
            compare(rig.wizard.CloseModeKey, "manual")
            verify(!child("AutomaticCloseBlock").visible)
            click(radioCard("CloseModeRadio", 1))
            compare(child("MinHoldingField").value, "5")
            click(radioCard("SurvivorRadio", 2))
            compare(rig.wizard.SurvivorModeKey, "modify-tpsl")
            verify(child("SurvivorTpSlBlock").visible)
            click(findChild(child("SurvivorTpToggle"), "Card"))
            compare(child("SurvivorTpField").value, "30")
            compare(child("SurvivorTpField").suffix, "points")
            next()
            verify(child("MarketProtectionExpander").isExpanded)
            compare(child("QuoteTimeDiffField").value, "500")
            compare(child("QuoteAgeField").value, "1000")
            compare(child("MaxSpreadField").value, "100")
            verify(child("BasisJumpToggle").isToggled)
            compare(child("MaxBasisJumpField").value, "50")
        }

        function test_backupLegDefaultsAndEdits() {
            makeView(true, true)
            rig.fillLegs()
            // Leg C's account is not needed to look at its step through the model.
            rig.wizard.UseLegC = false
            next(); next(); next()
            rig.wizard.UseLegC = true
            next()
            compare(shownPanels(), ["BackupLegStep"])
            compare(rig.wizard.BackupTriggerEvents.count, 0)
            compare(child("TriggerDelayField").value, "0")
            compare(child("BackupDirectionRadio").selectedKey, "follow-profitable")
            verify(!child("BackupFixedDirectionRadio").visible)
            verify(!child("BackupTpToggle").isToggled)
            verify(!child("BackupSlToggle").isToggled)
            click(findChild(child("TriggerGroup"), "SelectAllChip"))
            compare(rig.wizard.BackupTriggerEvents.count, 2)
            click(findChild(child("TriggerGroup"), "ClearChip"))
            compare(rig.wizard.BackupTriggerEvents.count, 0)
            click(radioCard("BackupDirectionRadio", 2))
            verify(child("BackupFixedDirectionRadio").visible)
            compare(child("BackupFixedDirectionRadio").selectedKey, "buy")
            click(radioCard("BackupDirectionRadio", 1))
            verify(!child("BackupFixedDirectionRadio").visible)
            typeInto("TriggerDelayField", "601")
            verify(child("TriggerDelayField").hasValidationError)
            // "60" was in range as it was typed; "601" is not written.
            compare(rig.wizard.BackupTriggerDelaySeconds, 60)
        }

        function test_languageSwitchKeepsValues() {
            makeView(false)
            rig.fillLegs()
            next()
            typeInto("EntryMaxField", "420")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(child("EntryMaxField").value, "420")
            compare(rig.wizard.EntryMax, "420")
            compare(captionOf(child("NextButton")), rig.wizard.NextLabel)
            verify(child("ProgressText").text.indexOf("第 2 步") === 0)
            compare(findChild(child("EntryStep"), "Title").text, AppSettings.WzEntryTitle)
            compare(child("EntryMinField").suffix, AppSettings.InPointUnit)
        }

        // The header's name and tagline are the catalogue's, in the language in force.
        function test_theHeaderFollowsALanguageSwitch() {
            makeView(false)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(child("StrategyName").text, AppSettings.Translate("CatHedgingName"))
            compare(child("StrategyTagline").text, AppSettings.Translate("CatHedgingTagline"))
            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(child("StrategyName").text, AppSettings.Translate("CatHedgingName"))
            compare(child("StrategyTagline").text, AppSettings.Translate("CatHedgingTagline"))
            verify(child("StrategyName").text !== "")
        }

        // On the first step Back can do nothing, and looks it; from the second it is live, and
        // back on the first it looks disabled again. The fills fade over 120 ms of animation
        // time, which moves only when the test moves it.
        function test_aDisabledBackButtonLooksDisabledAndLiveOnceEnabled() {
            makeView(false)
            const back = child("BackButton")
            const caption = findChild(back, "Caption")
            const looks = (fill, border, text) => {
                UiTest.advanceAnimations(120)
                verify(Support.near(back.backgroundColor, fill), "fill: " + back.backgroundColor)
                verify(Support.near(back.presenterBackground, fill), "frame: " + back.presenterBackground)
                verify(Support.near(back.borderBrush, border), "border: " + back.borderBrush)
                verify(Support.near(back.foreground, text), "foreground: " + back.foreground)
                verify(Support.near(caption.color, text), "caption: " + caption.color)
            }
            verify(!back.enabled)
            looks(Theme.NorvControlBgBrush, Theme.NorvBorderBrush, Theme.NorvMutedBrush)
            rig.fillLegs()
            tryVerify(() => child("NextButton").enabled, 60000)
            next()
            verify(back.enabled)
            looks(Theme.NorvWorkspaceBgBrush, Theme.NorvBorderBrush, Theme.NorvTextBrush)
            click(back)
            compare(shownPanels(), ["AccountsStep"])
            verify(!back.enabled)
            looks(Theme.NorvControlBgBrush, Theme.NorvBorderBrush, Theme.NorvMutedBrush)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            looks(Theme.NorvControlBgBrush, Theme.NorvBorderBrush, Theme.NorvMutedBrush)
        }

        function test_failedStartShowsTheBannerNewAttemptHidesIt() {
            makeView(false)
            rig.fillLegs()
            rig.setTradeable(false)
            rig.wizard.MarketMaxSpreadPoints = "0"
            next(); next(); next(); next()
            const banner = child("StartErrorBanner")
            verify(!banner.visible)
            next()
            tryVerify(() => banner.visible, 60000)
            compare(banner.title, "Couldn't start the strategy")
            verify(banner.body.indexOf("The configuration failed the engine's checks:") === 0)
            verify(child("NextButton").enabled)
            next()
            verify(!banner.visible, "a new attempt clears the last failure")
            tryVerify(() => banner.visible, 60000)
            compare(rig.startedCount, 0)
            compare(shownPanels(), ["ReviewStep"])
        }

        function test_doubleClickStartsOneInstance() {
            makeView(false)
            rig.fillLegs()
            rig.setTradeable(false)
            next(); next(); next(); next()
            const button = child("NextButton")
            mouseDoubleClickSequence(button, button.width / 2, button.height / 2)
            tryCompare(rig, "startedCount", 1, 60000)
            mouseClick(button, button.width / 2, button.height / 2)
            wait(50)
            compare(rig.startedCount, 1)
            verify(!child("StartErrorBanner").visible)
        }
    }
}
