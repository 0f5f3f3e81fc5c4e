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
        id: logoComponent
        StrategyLogo {}
    }

    TestCase {
        name: "StrategyLogo"
        when: windowShown

        function cleanup() { AppSettings.UseLightThemeCommand.Execute(undefined) }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function test_iconKeysAreExact_data() {
            return [
                { tag: "Layers", key: "Layers", glyph: "LayersOutline" },
                { tag: "Pulse", key: "Pulse", glyph: "Pulse" },
                { tag: "Lightning", key: "Lightning", glyph: "LightningBolt" },
                { tag: "Filter", key: "Filter", glyph: "FilterOutline" },
                { tag: "lower-case pulse", key: "pulse", glyph: "LayersOutline" },
                { tag: "null", key: null, glyph: "LayersOutline" },
                { tag: "empty", key: "", glyph: "LayersOutline" },
                { tag: "undefined", key: undefined, glyph: "LayersOutline" },
            ]
        }
        function test_iconKeysAreExact(data) {
            const logo = createTemporaryObject(logoComponent, scene)
            logo.iconKey = data.key
            compare(logo.iconKindEnum, data.glyph)
            const icon = findChild(logo, "Icon")
            compare(icon.name, data.glyph)
            verify(icon.pathData !== "", "the glyph has path data")
        }

        function test_aKeyChangeRedrawsTheGlyphOnly() {
            const logo = createTemporaryObject(logoComponent, scene, { iconKey: "Lightning" })
            let glyphChanges = 0
            let fillChanges = 0
            logo.iconKindEnumChanged.connect(function() { ++glyphChanges })
            logo.logoBackgroundChanged.connect(function() { ++fillChanges })
            logo.iconKey = "Filter"
            compare(glyphChanges, 1)
            compare(fillChanges, 0)
            compare(findChild(logo, "Icon").name, "FilterOutline")
        }

        function checkAvailableLook(logo, what) {
            const tile = findChild(logo, "Tile")
            verify(tile.gradient !== null, what + ": a gradient fill")
            compare(tile.gradient.start.x, 0)
            compare(tile.gradient.start.y, 0)
            compare(tile.gradient.end.x, 1)
            compare(tile.gradient.end.y, 1)
            compare(tile.gradient.stops.length, 2)
            compare(tile.gradient.stops[0].position, 0)
            same(tile.gradient.stops[0].color, Theme.NorvAccentSoftBrush, what + " wash start")
            compare(tile.gradient.stops[1].position, 0.8)
            same(tile.gradient.stops[1].color, "#00000000", what + " wash end")
            same(tile.stroke, "#4018A866", what + " border")
            same(findChild(logo, "Icon").color, Theme.NorvAccentBrush, what + " glyph")
        }
        function checkUnavailableLook(logo, what) {
            const tile = findChild(logo, "Tile")
            compare(tile.gradient, null)
            same(tile.fill, Theme.NorvWorkspaceBgBrush, what + " fill")
            same(tile.stroke, Theme.NorvBorderBrush, what + " border")
            same(findChild(logo, "Icon").color, Theme.NorvMutedBrush, what + " glyph")
        }

        function test_bothLooksInLightAndDark_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_bothLooksInLightAndDark(data) {
            if (data.dark)
                AppSettings.UseDarkThemeCommand.Execute(undefined)
            const available = createTemporaryObject(logoComponent, scene, { iconKey: "Pulse" })
            checkAvailableLook(available, data.tag + " available")
            const unavailable = createTemporaryObject(logoComponent, scene, { iconKey: "Pulse", isAvailable: false })
            checkUnavailableLook(unavailable, data.tag + " unavailable")
        }

        function test_aShownLogoFollowsAvailabilityAndTheTheme() {
            const logo = createTemporaryObject(logoComponent, scene)
            checkAvailableLook(logo, "light")
            const lightWash = String(findChild(logo, "Tile").gradient.stops[0].color)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            checkAvailableLook(logo, "dark")
            verify(String(findChild(logo, "Tile").gradient.stops[0].color) !== lightWash, "the wash follows the theme")
            logo.isAvailable = false
            checkUnavailableLook(logo, "dark")
            AppSettings.UseLightThemeCommand.Execute(undefined)
            checkUnavailableLook(logo, "light")
            logo.isAvailable = true
            checkAvailableLook(logo, "light again")
        }

        function test_sizesCentreTheGlyphAndKeepTheRadius_data() {
            return [
                { tag: "catalogue", size: 36, icon: 18 },
                { tag: "card", size: 32, icon: 16 },
                { tag: "header", size: 38, icon: 22 },
            ]
        }
        function test_sizesCentreTheGlyphAndKeepTheRadius(data) {
            const logo = createTemporaryObject(logoComponent, scene, { size: data.size, iconSize: data.icon })
            const tile = findChild(logo, "Tile")
            const icon = findChild(logo, "Icon")
            compare(logo.implicitWidth, data.size)
            compare(tile.width, data.size)
            compare(tile.height, data.size)
            compare(tile.radii.topLeft, 8)
            compare(tile.radii.bottomRight, 8)
            compare(icon.width, data.icon)
            compare(icon.height, data.icon)
            compare(icon.x + icon.width / 2, tile.x + tile.width / 2)
            compare(icon.y + icon.height / 2, tile.y + tile.height / 2)
        }

        function test_theWashIsPainted() {
            const logo = createTemporaryObject(logoComponent, scene, { size: 40, iconSize: 8, x: 10, y: 10 })
            UiTest.render(logo)
            const image = grabImage(logo)
            // Top-left inside the border carries the wash; the last fifth towards the lower
            // right is clear, so the scene's white shows.
            const nearStart = image.pixel(4, 4)
            const nearEnd = image.pixel(35, 35)
            verify(!Qt.colorEqual(nearStart, nearEnd), "the wash fades: " + nearStart + " vs " + nearEnd)
        }
    }
}
