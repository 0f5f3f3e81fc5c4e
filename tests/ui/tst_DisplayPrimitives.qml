import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 500
    height: 400

    Component { id: pillComponent; Pill {} }
    Component { id: dotComponent; PulseDot {} }
    Component { id: kbdComponent; KbdHint {} }
    Component { id: headerComponent; PanelHeader { width: 400 } }
    Component { id: formComponent; FormParam { width: 300 } }
    Component { id: boxComponent; Rectangle { width: 12; height: 12 } }

    TestCase {
        id: testCase
        name: "DisplayPrimitives"
        when: windowShown

    function part(item, name) {
        return findChild(item, name)
    }
    function make(component, properties) {
        const item = createTemporaryObject(component, scene, properties || {})
        verify(item)
        UiTest.render(item)
        return item
    }

    function cleanup() {
        AppSettings.UseLightThemeCommand.Execute(undefined)
    }

    function test_pillShowsItsLeadingItemFourBeforeTheCaption() {
        const plain = make(pillComponent, { text: "12" })
        verify(!part(plain, "Leading").visible)
        compare(part(plain, "PillText").text, "12")
        compare(part(plain, "PillFrame").height, 20)

        const leading = createTemporaryObject(boxComponent, scene)
        const pill = make(pillComponent, { text: "12", leading: leading })
        verify(part(pill, "Leading").visible)
        compare(leading.parent, part(pill, "Leading"))
        const text = part(pill, "PillText")
        const leadingRight = leading.mapToItem(pill, leading.width, 0).x
        compare(text.mapToItem(pill, 0, 0).x - leadingRight, 4)
        pill.leading = null
        verify(!part(pill, "Leading").visible)
    }

    function test_formParamHidesAnEmptyUnitAndAMissingHint() {
        const empty = make(formComponent, { label: "LOTS", unit: "" })
        verify(!part(empty, "UnitTag").visible)
        verify(!part(empty, "FormHint").visible)
        const full = make(formComponent, { label: "LOTS", unit: "pts", hint: "Between 1 and 10." })
        verify(part(full, "UnitTag").visible)
        verify(part(full, "FormHint").visible)
        compare(part(full, "FormHint").text, "Between 1 and 10.")
        verify(full.implicitHeight > empty.implicitHeight)
    }

    function test_formParamPlacesItsFieldContent() {
        const field = createTemporaryObject(boxComponent, scene)
        const form = make(formComponent, { label: "LOTS", fieldContent: field })
        compare(field.parent, part(form, "FieldContent"))
        verify(field.mapToItem(form, 0, 0).y > part(form, "FormLabel").mapToItem(form, 0, 0).y)
    }

    function test_panelHeaderWithoutSlotsShowsTitleAndRule() {
        const header = make(headerComponent, { title: "Accounts" })
        compare(part(header, "PanelTitle").text, "Accounts")
        verify(!part(header, "Trailing").visible)
        verify(!part(header, "Actions").visible)
        verify(part(header, "BottomRule").visible)
        compare(part(header, "BottomRule").height, 1)

        const trailing = createTemporaryObject(boxComponent, scene)
        const actions = createTemporaryObject(boxComponent, scene)
        const full = make(headerComponent, { title: "Accounts", trailing: trailing, actions: actions })
        verify(part(full, "Trailing").visible)
        compare(actions.mapToItem(full, actions.width, 0).x, full.width - 14)
        const titleRight = part(full, "PanelTitle").mapToItem(full, part(full, "PanelTitle").width, 0).x
        compare(trailing.mapToItem(full, 0, 0).x - titleRight, 8)
    }

    // The pulses' shared beat, stepped by hand (it fires every 400 ms while a dot pulses; four
    // beats make one pulse).
    function beats(count) {
        for (let i = 0; i < count; ++i)
            PulseClock.timer.triggered()
    }

    function test_pulseDotPulsesWhileShown() {
        const dot = make(dotComponent)
        const inner = part(dot, "Inner")
        verify(inner.styleClasses.indexOf("pulseInner") >= 0)
        beats(2)
        fuzzyCompare(inner.opacity, 0.45, 0.02)
        fuzzyCompare(inner.scale, 0.8, 0.02)
        dot.visible = false
        compare(inner.opacity, 1)
        compare(inner.scale, 1)
    }

    // A pulse costs a few frames a second and none while nothing pulses or the window is
    // minimised: it steps on one 400 ms beat shared by all dots, never frame by frame.
    function test_pulsesStepOnASlowSharedBeatAndRestWhileTheWindowIsMinimised() {
        compare(PulseClock.timer.running, false, "nothing pulses, nothing ticks")
        const first = make(dotComponent)
        const second = make(dotComponent)
        const a = part(first, "Inner")
        const b = part(second, "Inner")
        verify(PulseClock.timer.running)
        verify(PulseClock.timer.interval >= 400, PulseClock.timer.interval)
        // Frame time alone moves nothing.
        UiTest.advanceAnimations(800)
        compare(a.opacity, 1)
        compare(b.opacity, 1)
        beats(1)
        verify(a.opacity < 1 && b.opacity < 1, a.opacity + " " + b.opacity)
        compare(a.opacity, b.opacity)

        const window = scene.Window.window
        verify(window)
        window.showMinimized()
        try {
            tryCompare(part(first, "Pulse"), "running", false)
            compare(a.opacity, 1)
            compare(b.opacity, 1)
            compare(PulseClock.timer.running, false)
        } finally {
            window.showNormal()
        }
        tryCompare(part(first, "Pulse"), "running", true)
        verify(PulseClock.timer.running)
        first.visible = false
        second.visible = false
        compare(PulseClock.timer.running, false)
    }

    function test_aThemeSwitchRecoloursAllFive() {
        const pill = make(pillComponent, { text: "3" })
        const dot = make(dotComponent)
        const kbd = make(kbdComponent, { text: "⌘K" })
        const header = make(headerComponent, { title: "T" })
        const form = make(formComponent, { label: "L", unit: "u" })
        const probes = function() {
            return ["" + part(pill, "PillFrame").color, part(dot, "Halo").color, part(kbd, "KbdFrame").border.color,
                    part(header, "BottomRule").color, part(form, "FormFrame").color, part(form, "UnitTag").color,
                    part(pill, "PillText").color, part(kbd, "KbdText").color, part(form, "FormLabel").color].map(c => "" + c)
        }
        const light = probes()
        const keys = ["NorvControlBgBrush", "NorvAccentSoftBrush", "NorvGlassBorderBrush", "NorvGlassBorderBrush",
                      "NorvControlBgBrush", "NorvAppBgBrush", "NorvMutedBrush", "NorvMutedBrush", "NorvMutedBrush"]
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        const dark = probes()
        for (let i = 0; i < keys.length; ++i)
            verify(Qt.colorEqual(dark[i], Theme[keys[i]]), i + " " + keys[i])
        let changed = 0
        for (let i = 0; i < keys.length; ++i)
            changed += Qt.colorEqual(dark[i], light[i]) ? 0 : 1
        verify(changed >= 5, changed)
    }
    }
}
