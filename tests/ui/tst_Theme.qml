import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Testing

TestCase {
    id: root
    name: "Theme"
    when: windowShown
    width: 100
    height: 100

    Rectangle {
        id: swatch
        width: 20
        height: 20
        color: Theme.NorvTextBrush
        property int built: 0
        Component.onCompleted: built += 1
    }

    Rectangle {
        id: fading
        width: 20
        height: 20
        opacity: 1
        Behavior on opacity { NumberAnimation { duration: Theme.NorvDurationNormal; easing: Theme.NorvEasingLinear } }
    }

    function cleanup() {
        AppSettings.UseLightThemeCommand.Execute(undefined)
        UiTest.setSystemDark(false)
    }

    function test_textBrushFollowsLightDarkLightOnTheSameItem() {
        const item = swatch
        AppSettings.UseLightThemeCommand.Execute(undefined)
        verify(Qt.colorEqual(swatch.color, "#ff111512"), swatch.color)
        verify(!Theme.IsDark)
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        verify(Qt.colorEqual(swatch.color, "#fff7f8f2"), swatch.color)
        verify(Theme.IsDark)
        AppSettings.UseLightThemeCommand.Execute(undefined)
        verify(Qt.colorEqual(swatch.color, "#ff111512"), swatch.color)
        verify(swatch === item)
        compare(swatch.built, 1)
    }

    function test_systemModeFollowsTheDesktopAndFixedModesIgnoreIt() {
        AppSettings.UseSystemThemeCommand.Execute(undefined)
        verify(!Theme.IsDark)
        UiTest.setSystemDark(true)
        verify(Theme.IsDark)
        verify(Qt.colorEqual(swatch.color, "#fff7f8f2"), swatch.color)
        UiTest.setSystemDark(false)
        verify(!Theme.IsDark)

        AppSettings.UseLightThemeCommand.Execute(undefined)
        UiTest.setSystemDark(true)
        verify(!Theme.IsDark)
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        UiTest.setSystemDark(false)
        verify(Theme.IsDark)
    }

    function test_everyThemeKeyIsAPropertyOfItsKind() {
        const keys = UiTest.themeKeys()
        compare(keys.length, 109)
        for (const entry of keys) {
            const value = Theme[entry.key]
            verify(value !== undefined, entry.key)
            if (entry.kind === "number")
                verify(typeof value === "number", entry.key)
            else if (entry.kind === "color")
                verify(Qt.colorEqual(value, value), entry.key)
            else if (entry.kind === "gradient")
                verify(value.Stops.length >= 2, entry.key)
            else
                verify(value.type !== undefined, entry.key)
        }
    }

    function test_tokensAndTheirKinds() {
        compare(Theme.NorvFontSizeMicro, 12)
        compare(Theme.NorvFontSizeCaption, 11)
        compare(Theme.NorvRadiusPill, 12)
        compare(Theme.NorvBorderHairline, 1)
        compare(Theme.NorvDurationInstant, 60)
        compare(Theme.NorvEasingStandard.type, Easing.BezierSpline)
        compare(Theme.NorvEasingLinear.type, Easing.Linear)
        compare(Theme["NorvGlassPanelBrush"], undefined)
        compare(Theme["NorvMonoFontFamily"], undefined)
    }

    function test_gradientsAsValues() {
        AppSettings.UseLightThemeCommand.Execute(undefined)
        const light = Theme.NorvGlassHighlightBrush
        compare(light.End.y, 0.72)
        compare(light.Stops.length, 2)
        verify(Qt.colorEqual(light.Stops[0].Color, "#38ffffff"), light.Stops[0].Color)
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        compare(Theme.NorvGlassHighlightBrush.End.y, 0.62)
        const body = Theme.NorvGlassBodyBrush
        compare(body.End.x, 1)
        compare(body.End.y, 1)
        compare(body.Stops[1].Offset, 0.42)
    }

    function test_animationsMoveOnlyWithTheManualClock() {
        fading.opacity = 0
        UiTest.advanceAnimations(100)
        fuzzyCompare(fading.opacity, 0.5, 0.05)
        UiTest.advanceAnimations(100)
        UiTest.advanceAnimations(16)
        compare(fading.opacity, 0)
    }
}
