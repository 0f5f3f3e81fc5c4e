import QtQuick
import QtQuick.Layouts
import QtTest
import Norv.Vorerev.Foundation

import "StyleTestSupport.js" as Support

Item {
    id: scene
    width: 480
    height: 320

    Component {
        id: buttonComponent
        NorvButton { x: 20; y: 20; text: "Button" }
    }

    Component {
        id: iconButtonComponent
        NorvButton {
            id: b
            x: 20; y: 20
            styleClasses: ["btnPrimarySm"]
            contentItem: RowLayout {
                NorvIcon { objectName: "icon"; icon: "check" }
                NorvText { objectName: "label"; text: "Save" }
            }
        }
    }

    TestCase {
        id: test
        name: "NorvButton"
        when: windowShown

        function initTestCase() {
            AnimationClock.takeOver()
        }

        function init() {
            Theme.setDark(false)
            Commands.reset(true)
            mouseMove(scene, scene.width - 1, scene.height - 1)
        }

        // Lets started animations register with the driver, then moves animation time.
        function advance(ms) {
            wait(0)
            AnimationClock.advanceBy(ms)
        }

        function make(component, properties) {
            const b = createTemporaryObject(component, scene, properties || {})
            verify(b)
            return b
        }

        function test_plainButtonThroughHoverPressAndDisable() {
            const b = make(buttonComponent)
            compare(b.implicitHeight, 38)
            compare(b.leftPadding, 14)
            compare(b.topPadding, 8)
            compare(b.cornerRadius.topLeft, 6)
            verify(Support.near(b.backgroundColor, Theme.NorvControlBgBrush))

            mouseMove(b, b.width / 2, b.height / 2)
            verify(b.hovered)
            advance(60)
            verify(Support.near(b.backgroundColor, Support.mix(Theme.NorvControlBgBrush, Theme.NorvControlHoverBrush, 0.5)),
                   "halfway through the 120 ms fade: " + b.backgroundColor)
            advance(60)
            verify(Support.near(b.backgroundColor, Theme.NorvControlHoverBrush))

            mousePress(b, b.width / 2, b.height / 2)
            verify(b.down)
            advance(120)
            verify(Support.near(b.backgroundColor, Theme.NorvControlPressedBrush))
            verify(Support.near(b.borderBrush, Theme.NorvAccentStrongBrush))
            mouseRelease(b, b.width / 2, b.height / 2)

            b.enabled = false
            advance(120)
            verify(Support.near(b.foreground, Theme.NorvMutedBrush))
            compare(b.opacity, 1)
            verify(Support.near(b.contentItem.color, Theme.NorvMutedBrush), "the label takes the button's foreground")
        }

        function test_pointerLeavingFadesBack() {
            const b = make(buttonComponent)
            mouseMove(b, 5, 5)
            advance(120)
            mouseMove(scene, scene.width - 1, scene.height - 1)
            verify(!b.hovered)
            advance(60)
            verify(Support.near(b.backgroundColor, Support.mix(Theme.NorvControlHoverBrush, Theme.NorvControlBgBrush, 0.5)))
            advance(60)
            verify(Support.near(b.backgroundColor, Theme.NorvControlBgBrush))
        }

        function test_primaryButtonStates() {
            const b = make(buttonComponent, { styleClasses: ["primary"] })
            verify(Support.near(b.backgroundColor, Theme.NorvPrimaryActionBrush))
            verify(Support.near(b.foreground, Theme.NorvPrimaryFgBrush))
            mouseMove(b, b.width / 2, b.height / 2)
            advance(120)
            verify(Support.near(b.backgroundColor, Theme.NorvPrimaryHoverBrush))
            mousePress(b, b.width / 2, b.height / 2)
            advance(120)
            verify(Support.near(b.backgroundColor, Theme.NorvPrimaryPressedBrush))
            verify(Support.near(b.borderBrush, Theme.NorvPrimaryPressedBrush))
            mouseRelease(b, b.width / 2, b.height / 2)

            // Disabled, the primary rows come after the disabled row and keep their look.
            b.enabled = false
            advance(120)
            verify(Support.near(b.backgroundColor, Theme.NorvPrimaryActionBrush))
            verify(Support.near(b.foreground, Theme.NorvPrimaryFgBrush))
        }

        function test_primarySmallPaintsItsPresenter() {
            const b = make(iconButtonComponent)
            const icon = findChild(b, "icon")
            const label = findChild(b, "label")
            compare(b.implicitHeight, 32)
            compare(label.fontSize, 12)
            compare(label.fontWeight, 600)
            verify(Support.near(label.color, Theme.NorvPrimaryFgBrush))
            verify(Support.near(icon.foreground, Theme.NorvPrimaryFgBrush))

            mouseMove(b, 4, 4)
            advance(120)
            verify(Support.near(b.backgroundColor, Theme.NorvPrimaryActionBrush), "its own fill stays")
            verify(Support.near(b.presenterBackground, Theme.NorvPrimaryHoverBrush))
            verify(Support.near(b.presenterBorderBrush, Theme.NorvAccentBrush))
            verify(Support.near(label.color, Theme.NorvPrimaryFgBrush))

            mousePress(b, 4, 4)
            verify(Support.near(b.presenterBackground, Theme.NorvPrimaryPressedBrush))
            verify(Support.near(b.presenterBorderBrush, Theme.NorvPrimaryPressedBrush))
            mouseRelease(b, 4, 4)

            mouseMove(scene, scene.width - 1, scene.height - 1)
            b.enabled = false
            advance(120)
            verify(Support.near(label.color, Theme.NorvMutedBrush))
            verify(Support.near(icon.foreground, Theme.NorvMutedBrush))
        }

        function test_dangerSmallSwapsItsTextUnderThePointer() {
            const b = make(iconButtonComponent, { styleClasses: ["btnSmDanger"] })
            const label = findChild(b, "label")
            verify(Support.near(label.color, Theme.NorvDangerBrush))
            mouseMove(b, 4, 4)
            verify(Support.near(label.color, Theme.NorvDangerSoftBrush))
        }

        function test_themeSwitchWhileHovered() {
            const b = make(buttonComponent)
            mouseMove(b, 4, 4)
            advance(120)
            verify(Support.near(b.backgroundColor, Theme.NorvControlHoverBrush))
            const query = b.style
            Theme.setDark(true)
            advance(120)
            verify(b.hovered)
            verify(Support.near(b.backgroundColor, Theme.NorvControlHoverBrush), "the dark hover fill: " + b.backgroundColor)
            compare(Theme.NorvControlHoverBrush, Qt.color("#FF1B2520"))
            verify(b.style === query, "the same query, restyled")
        }

        function test_localValueBeatsEveryRow() {
            const b = make(buttonComponent, { backgroundColor: "#FF112233" })
            mouseMove(b, 4, 4)
            mousePress(b, 4, 4)
            advance(120)
            compare(b.backgroundColor, Qt.color("#FF112233"))
            verify(Support.near(b.borderBrush, Theme.NorvAccentStrongBrush), "other properties still follow the rows")
            mouseRelease(b, 4, 4)
        }

        function test_glassGhostFadesForegroundButNotOpacity() {
            const b = make(buttonComponent, { styleClasses: ["glassGhost"] })
            compare(b.style.foregroundDuration, 180)
            compare(b.style.opacityDuration, 0)
            mouseMove(b, 4, 4)
            advance(90)
            verify(Support.near(b.foreground, Support.mix(Theme.NorvSubtleBrush, Theme.NorvTextBrush, 0.5)))
            advance(90)
            verify(Support.near(b.foreground, Theme.NorvTextBrush))
        }

        function test_loginControlShowsTheHandCursor() {
            const b = make(buttonComponent, { styleClasses: ["loginCtrl"] })
            compare(b.style.cursor, Qt.PointingHandCursor)
            compare(b.cornerRadius.topLeft, 999)
        }

        function test_commandRunsOnClickAndKeyAndFollowsCanExecute() {
            const b = make(buttonComponent, { command: Commands.command, commandParameter: "set-1" })
            mouseClick(b)
            compare(Commands.runs, 1)
            compare(Commands.lastParameter, "set-1")
            b.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(Commands.runs, 2)

            Commands.setCanExecute(false)
            verify(!b.enabled)
            mouseClick(b)
            compare(Commands.runs, 2)
            advance(120)
            verify(Support.near(b.foreground, Theme.NorvMutedBrush), "disabled by its command: " + b.foreground + " " + b.style.disabled + " " + b.style.pointerOver)
            Commands.setCanExecute(true)
            verify(b.enabled)
        }
    }
}
