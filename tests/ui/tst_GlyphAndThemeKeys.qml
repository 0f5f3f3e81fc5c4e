import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Item {
    id: scene
    width: 200
    height: 200

    Glyph { id: known; name: "Magnify"; size: 20 }
    Glyph { id: unknown; name: "NoSuchGlyph" }
    NorvIcon { id: baseIcon; icon: "close" }
    Rectangle { id: keyed; color: ThemeKeys.colorOr("NorvAccentBrush", "#ff00ff") }
    Rectangle { id: missing; color: ThemeKeys.colorOr("NorvNoSuchBrush", "#ff00ff") }
    Rectangle { id: token; color: ThemeKeys.colorOr("NorvRadiusM", "#ff00ff") }

    TestCase {
        id: testCase
        name: "GlyphAndThemeKeys"
        when: windowShown

    function cleanup() {
        AppSettings.UseLightThemeCommand.Execute(undefined)
    }

    function test_aKnownGlyphDrawsAtItsSize() {
        compare(known.width, 20)
        verify(known.pathData.length > 0)
        verify(findChild(known, "GlyphShape").visible)
        verify(!findChild(unknown, "GlyphShape").visible)
        verify(Qt.colorEqual(known.color, Theme.NorvTextBrush))
    }

    function test_colourByKeyFollowsTheThemeAndFallsBack() {
        verify(Qt.colorEqual(keyed.color, Theme.NorvAccentBrush))
        verify(Qt.colorEqual(missing.color, "#ff00ff"))
        verify(Qt.colorEqual(token.color, "#ff00ff"))
        const light = "" + keyed.color
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        verify(Qt.colorEqual(keyed.color, Theme.NorvAccentBrush))
        verify(!Qt.colorEqual(keyed.color, light))
        verify(Qt.colorEqual(missing.color, "#ff00ff"))
    }
    }
}
