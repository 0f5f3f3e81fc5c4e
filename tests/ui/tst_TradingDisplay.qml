import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Item {
    id: scene
    width: 300
    height: 200

    Component {
        id: glyphComponent
        BrokerGlyph {}
    }
    Component {
        id: badgeComponent
        PosBadge {}
    }
    Component {
        id: connComponent
        Item {
            property var conn: 0
            property var up: true
            readonly property color stateColor: ConnStateColors.forState(conn)
            readonly property color upColor: ConnStateColors.forBool(up)
        }
    }

    TestCase {
        name: "TradingDisplay"
        when: windowShown

        function cleanup() {
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function same(a, b, what) {
            verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b)
        }

        function test_glyphDefaultsAndDiameterChanges() {
            const glyph = createTemporaryObject(glyphComponent, scene, { initial: "<b>x</b>" })
            const tile = findChild(glyph, "Tile")
            compare(tile.width, 28)
            compare(tile.radius, 6)
            compare(findChild(glyph, "InitialText").font.pixelSize, 10)
            compare(findChild(glyph, "InitialText").text, "<b>x</b>")
            compare(findChild(glyph, "InitialText").textFormat, Text.PlainText)
            same(findChild(glyph, "InitialText").color, "#ffffffff", "initial")

            let radiusChanges = 0
            glyph.radiusChanged.connect(function() { ++radiusChanges })
            glyph.diameter = 20
            compare(radiusChanges, 0)
            compare(findChild(glyph, "InitialText").font.pixelSize, 10)
            glyph.diameter = 16
            compare(radiusChanges, 1)
            compare(tile.radius, 4)
            compare(tile.height, 16)
            compare(findChild(glyph, "InitialText").font.pixelSize, 9)
            glyph.diameter = NaN
            compare(tile.radius, 6)
            compare(findChild(glyph, "InitialText").font.pixelSize, 13)
        }

        function test_badgeSidesAndThemeSwitch() {
            const badge = createTemporaryObject(badgeComponent, scene)
            const pill = findChild(badge, "Pill")
            const label = findChild(badge, "Label")
            compare(label.text, "BUY")
            same(pill.color, Theme.NorvAccentSoftBrush, "buy fill")
            same(label.color, Theme.NorvAccentBrush, "buy text")

            badge.text = "Buy"
            compare(label.text, "Buy")
            badge.side = 1
            same(pill.color, Theme.NorvDangerSoftBrush, "sell fill")
            same(label.color, Theme.NorvDangerBrush, "sell text")

            const lightDanger = String(Theme.NorvDangerBrush)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            verify(lightDanger !== String(Theme.NorvDangerBrush), "the themes differ")
            same(label.color, Theme.NorvDangerBrush, "dark sell text")
            same(pill.color, Theme.NorvDangerSoftBrush, "dark sell fill")

            for (const other of [2, -1, 0]) {
                badge.side = other
                same(label.color, Theme.NorvAccentBrush, "side " + other)
            }
        }

        function test_badgeShowsMarkupLiterally() {
            const badge = createTemporaryObject(badgeComponent, scene, { text: "<b>x</b>" })
            compare(findChild(badge, "Label").textFormat, Text.PlainText)
            compare(findChild(badge, "Label").text, "<b>x</b>")
        }

        function test_connectionColoursFollowStateAndTheme() {
            const probe = createTemporaryObject(connComponent, scene)
            const cases = [
                { conn: 0, expected: function() { return Theme.NorvAccentBrush } },
                { conn: 1, expected: function() { return "#ffb97800" } },
                { conn: 2, expected: function() { return Theme.NorvMutedBrush } },
                { conn: 3, expected: function() { return Theme.NorvDangerBrush } },
                { conn: 9, expected: function() { return Theme.NorvMutedBrush } },
                { conn: true, expected: function() { return Theme.NorvMutedBrush } },
                { conn: "0", expected: function() { return Theme.NorvMutedBrush } },
                { conn: undefined, expected: function() { return Theme.NorvMutedBrush } },
                { conn: AppEnums.ConnState.AuthError, expected: function() { return Theme.NorvDangerBrush } },
            ]
            for (const dark of [false, true]) {
                if (dark)
                    AppSettings.UseDarkThemeCommand.Execute(undefined)
                for (const c of cases) {
                    probe.conn = c.conn
                    same(probe.stateColor, c.expected(), "state " + c.conn + (dark ? " dark" : ""))
                }
            }
            probe.up = true
            same(probe.upColor, Theme.NorvAccentBrush, "up")
            for (const down of [false, 1, undefined, "true"]) {
                probe.up = down
                same(probe.upColor, Theme.NorvDangerBrush, "down " + down)
            }
            probe.up = true
            AppSettings.UseLightThemeCommand.Execute(undefined)
            same(probe.upColor, Theme.NorvAccentBrush, "up after switching back")
        }
    }
}
