import QtQuick
import QtTest
import Norv.Vorerev.Foundation

import "StyleTestSupport.js" as Support

Item {
    id: scene
    width: 480
    height: 320

    Component {
        id: textBoxComponent
        NorvTextBox { x: 20; y: 20; width: 200; placeholderText: "Login" }
    }

    Component {
        id: comboComponent
        NorvComboBox { x: 20; y: 80; width: 200; model: ["EURUSD", "XAUUSD"]; currentIndex: -1; placeholderText: "Symbol" }
    }

    Component {
        id: compactComponent
        NorvComboBox { x: 20; y: 80; model: ["1H", "4H"]; styleClasses: ["compactSelect"] }
    }

    Component {
        id: progressComponent
        NorvProgressBar { x: 20; y: 140; width: 200; value: 0.25 }
    }

    TestCase {
        name: "NorvInputs"
        when: windowShown

        function initTestCase() {
            AnimationClock.takeOver()
        }

        function init() {
            Theme.setDark(false)
            mouseMove(scene, scene.width - 1, scene.height - 1)
        }

        function advance(ms) {
            wait(0)
            AnimationClock.advanceBy(ms)
        }

        function test_plainTextBoxTakesTheTypeRow() {
            const box = createTemporaryObject(textBoxComponent, scene)
            verify(Support.near(box.backgroundColor, Theme.NorvPanelAltBgBrush))
            compare(box.cornerRadius.topLeft, 6)
            verify(Support.near(box.selectionColor, Theme.NorvAccentBrush))
        }

        function test_formInputThroughHoverFocusTypingAndError() {
            const box = createTemporaryObject(textBoxComponent, scene, { styleClasses: ["formInput"] })
            const frame = findChild(box, "frame")
            const placeholder = findChild(box, "placeholder")
            compare(box.implicitHeight, 32)
            verify(Support.near(box.selectionColor, Theme.NorvAccentBrush), "kept from the type row")
            verify(Support.near(frame.fill, Theme.NorvControlBgBrush))
            verify(Support.near(frame.stroke, Theme.NorvBorderBrush))
            verify(placeholder.visible)
            compare(placeholder.font.weight, 500)
            verify(Support.near(placeholder.color, Theme.NorvMutedBrush))
            verify(box.font.family !== placeholder.font.family, "entered text is monospaced, the placeholder is not")

            mouseMove(box, 10, 10)
            verify(Support.near(frame.fill, Theme.NorvControlHoverBrush))

            mouseClick(box, 10, 10)
            verify(box.activeFocus)
            verify(Support.near(frame.stroke, Theme.NorvAccentBrush))
            verify(Support.near(frame.fill, Theme.NorvControlBgBrush), "focus row comes after the hover row")

            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            compare(box.text, "42")
            verify(!placeholder.visible)

            box.hasError = true
            verify(Support.near(frame.stroke, Theme.NorvDangerBrush))
            box.hasError = false
            verify(Support.near(frame.stroke, Theme.NorvAccentBrush))
        }

        function test_formSelectFocusFrameByKeyboard() {
            const anchor = createTemporaryObject(textBoxComponent, scene)
            const combo = createTemporaryObject(comboComponent, scene, { styleClasses: ["formSelect"] })
            const focusFrame = findChild(combo, "focusFrame")
            const display = findChild(combo, "display")
            verify(!focusFrame.visible)
            compare(display.text, "Symbol")
            compare(display.font.weight, 500)
            verify(Support.near(display.color, Theme.NorvMutedBrush))

            anchor.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(combo.activeFocus)
            verify(combo.visualFocus)
            verify(focusFrame.visible)
            compare(focusFrame.fill, Qt.color("#00FFFFFF"))
            verify(Support.near(focusFrame.stroke, Theme.NorvAccentBrush))

            combo.hasError = true
            verify(Support.near(findChild(combo, "frame").stroke, Theme.NorvDangerBrush))

            combo.currentIndex = 1
            compare(display.text, "XAUUSD")
            verify(Support.near(display.color, Theme.NorvTextBrush))
        }

        function test_compactSelectIsNarrowAndCentred() {
            const combo = createTemporaryObject(compactComponent, scene)
            compare(combo.implicitWidth, 100)
            compare(findChild(combo, "display").horizontalAlignment, Text.AlignHCenter)
        }

        function test_progressBarColours() {
            const bar = createTemporaryObject(progressComponent, scene)
            verify(Support.near(findChild(bar, "track").color, Theme.NorvControlBgBrush))
            verify(Support.near(findChild(bar, "fill").color, Theme.NorvAccentBrush))
            compare(findChild(bar, "fill").width, 50)
        }
    }
}
