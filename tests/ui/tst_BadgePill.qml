import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 300
    height: 200

    Component {
        id: badgeComponent
        BadgePill {}
    }

    TestCase {
        id: testCase
        name: "BadgePill"
        when: windowShown

    function part(item, name) {
        return findChild(item, name)
    }
    function tint(color) {
        return Qt.rgba(color.r, color.g, color.b, color.a * 0.1)
    }
    function makeBadge(properties) {
        const badge = createTemporaryObject(badgeComponent, scene, properties || {})
        verify(badge)
        return badge
    }
    // Caption, dot, outline and fill of a badge, for comparing two looks.
    function look(badge) {
        return [part(badge, "Label").color, part(badge, "Dot").color, part(badge, "Pill").border.color,
                part(badge, "Pill").color, part(badge, "Dot").styleClasses.join(",")]
    }
    function compareLooks(a, b) {
        const la = look(a), lb = look(b)
        for (let i = 0; i < 4; ++i)
            verify(Qt.colorEqual(la[i], lb[i]), i + ": " + la[i] + " vs " + lb[i])
        compare(la[4], lb[4])
    }

    function cleanup() {
        AppSettings.UseLightThemeCommand.Execute(undefined)
    }
    // The pulses' shared beat, stepped by hand (it fires every 400 ms while a dot pulses; four
    // beats make one pulse).
    function beats(count) {
        for (let i = 0; i < count; ++i)
            PulseClock.timer.triggered()
    }

    function test_defaultsAreMutedOutlinedStillAndEmpty() {
        const badge = makeBadge()
        compare(part(badge, "Label").text, "")
        verify(Qt.colorEqual(part(badge, "Label").color, Theme.NorvMutedBrush))
        verify(Qt.colorEqual(part(badge, "Dot").color, Theme.NorvMuted2Brush))
        verify(Qt.colorEqual(part(badge, "Pill").border.color, Theme.NorvBorderBrush))
        compare(part(badge, "Pill").color.a, 0)
        compare(part(badge, "Dot").styleClasses.indexOf("bdgPulse"), -1)
    }

    function test_runningToCompletedStopsThePulseAndTurnsAccent() {
        const badge = makeBadge({ kind: 1, text: "RUNNING" })
        const dot = part(badge, "Dot")
        verify(dot.styleClasses.indexOf("bdgPulse") >= 0)
        verify(Qt.colorEqual(dot.color, Theme.NorvBlueBrush))
        beats(2)
        fuzzyCompare(dot.opacity, 0.45, 0.02)
        fuzzyCompare(dot.scale, 0.8, 0.02)
        beats(2)
        fuzzyCompare(dot.opacity, 1, 0.02)

        beats(1)
        badge.kind = 2
        compare(dot.styleClasses.indexOf("bdgPulse"), -1)
        compare(dot.opacity, 1)
        compare(dot.scale, 1)
        beats(1)
        compare(dot.opacity, 1)
        for (const c of [part(badge, "Label").color, dot.color, part(badge, "Pill").border.color])
            verify(Qt.colorEqual(c, Theme.NorvAccentBrush), c)
        verify(Qt.colorEqual(part(badge, "Pill").color, tint(Theme.NorvAccentBrush)), part(badge, "Pill").color)
        compare(part(badge, "Label").text, "RUNNING")
    }

    function test_onlyAShownPulsingKindAnimatesAndAStillOneMakesNoPulse() {
        const badge = makeBadge({ kind: 2, text: "COMPLETED" })
        const dot = part(badge, "Dot")
        const pulse = part(badge, "Pulse")
        compare(pulse.item, null, "a still kind makes no animation")
        beats(2)
        compare(dot.opacity, 1)

        badge.kind = 1
        verify(pulse.item !== null)
        beats(2)
        fuzzyCompare(dot.opacity, 0.45, 0.02)
        fuzzyCompare(dot.scale, 0.8, 0.02)

        // Hidden, it rests still; shown again, it pulses from the start.
        badge.visible = false
        compare(dot.opacity, 1)
        compare(dot.scale, 1)
        beats(1)
        compare(dot.opacity, 1)
        badge.visible = true
        compare(dot.opacity, 1)
        beats(1)
        fuzzyCompare(dot.opacity, 0.725, 0.02)

        badge.kind = 0
        compare(dot.opacity, 1)
        compare(dot.scale, 1)
        beats(1)
        compare(dot.scale, 1)
    }

    function test_kindsThatShareALook() {
        compareLooks(makeBadge({ kind: 5 }), makeBadge({ kind: 3 }))
        verify(makeBadge({ kind: 5 }) && part(makeBadge({ kind: 5 }), "Dot").styleClasses.indexOf("bdgPulse") >= 0)
        compareLooks(makeBadge({ kind: 4 }), makeBadge({ kind: 11 }))
        compareLooks(makeBadge({ kind: 12 }), makeBadge({ kind: 10 }))
        // Canceled is tinted; only the neutral kind has no fill.
        verify(part(makeBadge({ kind: 10 }), "Pill").color.a > 0)
    }

    function test_aShownBadgeRecoloursOnAThemeSwitch() {
        const badge = makeBadge({ kind: 4, text: "FAILED" })
        const lightDanger = "" + Theme.NorvDangerBrush
        verify(Qt.colorEqual(part(badge, "Label").color, lightDanger))
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        verify(!Qt.colorEqual(Theme.NorvDangerBrush, lightDanger))
        verify(Qt.colorEqual(part(badge, "Label").color, Theme.NorvDangerBrush))
        verify(Qt.colorEqual(part(badge, "Pill").border.color, Theme.NorvDangerBrush))
        verify(Qt.colorEqual(part(badge, "Pill").color, tint(Theme.NorvDangerBrush)))

        const neutral = makeBadge()
        verify(Qt.colorEqual(part(neutral, "Dot").color, Theme.NorvMuted2Brush))
        AppSettings.UseLightThemeCommand.Execute(undefined)
        verify(Qt.colorEqual(part(neutral, "Dot").color, Theme.NorvMuted2Brush))
        verify(Qt.colorEqual(part(badge, "Label").color, lightDanger))
    }
    }
}
