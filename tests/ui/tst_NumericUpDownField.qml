import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 400
    height: 300

    TestCase {
        id: testCase
        name: "NumericUpDownField"
        when: windowShown

        Component {
            id: fieldComponent
            Column {
                property alias field: field
                property alias other: other
                NumericUpDownField {
                    id: field
                    width: 260
                    label: "MAX SPREAD"
                    suffix: "pts"
                }
                TextInput {
                    id: other
                    width: 100
                    height: 30
                    text: "elsewhere"
                }
            }
        }

        function settle(item) {
            UiTest.render(item)
        }

        function make(props) {
            const host = createTemporaryObject(fieldComponent, scene)
            settle(host)
            for (const key in props)
                host.field[key] = props[key]
            return host
        }
        function input(host) { return findChild(host.field, "ValueInput") }
        function focusInput(host) {
            const box = input(host)
            mouseClick(box)
            verify(box.activeFocus)
            return box
        }
        function clearText(box) {
            box.selectAll()
            keyClick(Qt.Key_Backspace)
        }

        // Enter over an out-of-range text keeps it marked and puts back the value from before
        // the edit: neither the prefix "1" nor the bound is a value the user typed.
        function test_typingTwelveOverTenStaysMarkedAfterEnter() {
            const host = make({ min: 0, max: 10 })
            const box = focusInput(host)
            clearText(box)
            keyClick(Qt.Key_1)
            compare(host.field.value, "1")
            verify(!host.field.hasValidationError)
            keyClick(Qt.Key_2)
            compare(box.text, "12")
            compare(host.field.value, "1")
            verify(findChild(host.field, "NumValidation").visible)
            compare(host.field.validationMessage, "Must be between 0 and 10.")
            verify(findChild(host.field, "StepperBorder").styleClasses.indexOf("invalid") >= 0)
            keyClick(Qt.Key_Return)
            compare(host.field.value, "0")
            compare(box.text, "12")
            compare(host.field.validationMessage, "Must be between 0 and 10.")
            verify(findChild(host.field, "StepperBorder").styleClasses.indexOf("invalid") >= 0)
            keyClick(Qt.Key_Backspace)
            compare(host.field.value, "1")
            verify(findChild(host.field, "StepperBorder").styleClasses.indexOf("invalid") < 0)
        }

        function test_escapeDiscardsTheTypingAndFocusLossCommits() {
            const host = make({ value: "4", decimalPlaces: 2 })
            const box = focusInput(host)
            compare(box.text, "4.00")
            clearText(box)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            verify(host.field.validationMessage.startsWith("Not a number: type digits, one '.' and a leading '-' only"),
                   host.field.validationMessage)
            keyClick(Qt.Key_Escape)
            compare(box.text, "4.00")
            verify(!host.field.hasValidationError)

            clearText(box)
            keyClick(Qt.Key_3)
            keyClick(Qt.Key_Period)
            keyClick(Qt.Key_5)
            compare(host.field.value, "3.5")
            compare(box.text, "3.5")
            mouseClick(host.other)
            verify(!box.activeFocus)
            compare(box.text, "3.50")
            compare(host.field.value, "3.5")
        }

        // A fraction in a whole-number field is refused, not rounded to a value nobody typed.
        function test_typedFractionBeyondThePlacesStaysMarked() {
            const host = make({})
            const box = focusInput(host)
            clearText(box)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Period)
            keyClick(Qt.Key_5)
            // "1" was a value on the way; Enter puts back the value from before the edit.
            compare(host.field.value, "1")
            compare(host.field.validationMessage, "Must be a whole number between -∞ and ∞.")
            keyClick(Qt.Key_Enter)
            compare(box.text, "1.5")
            compare(host.field.value, "0")
            verify(host.field.hasValidationError)
        }

        function test_upOnEmptyTextStepsFromTheValueAndButtonsStep() {
            const host = make({ value: "5", step: 0.5, decimalPlaces: 1 })
            const box = focusInput(host)
            clearText(box)
            compare(box.text, "")
            compare(host.field.validationMessage, "Enter a number with at most 1 decimal place between -∞ and ∞.")
            keyClick(Qt.Key_Up)
            compare(host.field.value, "5.5")
            compare(box.text, "5.5")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(host.field.value, "4.5")
            mouseClick(findChild(host.field, "IncrementButton"))
            compare(host.field.value, "5.0")
            compare(box.text, "5.0")
            // The buttons leave the focus in the box.
            verify(box.activeFocus)
            mouseClick(findChild(host.field, "DecrementButton"))
            compare(host.field.value, "4.5")
        }

        function test_minusFromTypedFiveHundredWithMaxHundredGivesHundred() {
            const host = make({ value: "50", min: 0, max: 100 })
            const box = focusInput(host)
            clearText(box)
            for (const key of [Qt.Key_5, Qt.Key_0, Qt.Key_0])
                keyClick(key)
            compare(host.field.value, "50")
            mouseClick(findChild(host.field, "DecrementButton"))
            compare(host.field.value, "100")
            compare(box.text, "100")
        }

        function test_aHostWriteWhileTypingReplacesTheText() {
            const host = make({ value: "1" })
            const box = focusInput(host)
            clearText(box)
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_X)
            compare(box.text, "7x")
            host.field.value = "9"
            compare(box.text, "9")
            verify(!host.field.hasValidationError)
            // Host bound changes re-check the text and leave the value alone.
            host.field.max = 8
            compare(host.field.value, "9")
            compare(host.field.validationMessage, "Must be between -∞ and 8.")
        }

        // A host's value finer than the digit count is shown whole; passing through the box
        // writes nothing back, and only what the user types or steps reaches the value.
        function test_aFinerHostValueSurvivesFocusAndOnlyEditsWriteBack() {
            const host = make({ min: 0, max: 100, value: "2.5" })
            const box = input(host)
            compare(box.text, "2.5")
            let writes = 0
            host.field.valueChanged.connect(function() { ++writes })
            mouseClick(box)
            verify(box.activeFocus)
            mouseClick(host.other)
            verify(!box.activeFocus)
            compare(host.field.value, "2.5")
            compare(box.text, "2.5")
            mouseClick(box)
            keyClick(Qt.Key_Return)
            compare(host.field.value, "2.5")
            compare(writes, 0)
            keyClick(Qt.Key_Up)
            compare(host.field.value, "4")
            compare(box.text, "4")
            host.field.value = "2.5"
            clearText(box)
            keyClick(Qt.Key_7)
            compare(host.field.value, "7")
            mouseClick(host.other)
            compare(box.text, "7")
        }

        function test_otherKeysPassToTheHost() {
            const host = make({})
            const box = focusInput(host)
            let seen = 0
            const handler = function(event) { if (event.key === Qt.Key_F5) seen += 1 }
            host.Keys.pressed.connect(handler)
            keyClick(Qt.Key_F5)
            compare(seen, 1)
            keyClick(Qt.Key_Up)
            compare(seen, 1)
            compare(host.field.value, "1")
            verify(box.activeFocus)
        }

        function test_hintShowsOnlyWithoutAnError() {
            const host = make({ hint: "Points of basis" })
            const hintText = findChild(host.field, "NumHint")
            verify(hintText.visible)
            const box = focusInput(host)
            clearText(box)
            verify(!hintText.visible)
            keyClick(Qt.Key_3)
            verify(hintText.visible)
            verify(findChild(host.field, "SuffixChip").visible)
            host.field.suffix = ""
            verify(!findChild(host.field, "SuffixChip").visible)
        }
    }
}
