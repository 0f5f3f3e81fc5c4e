import QtQuick
import QtQuick.Templates as T
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Item {
    id: scene
    width: 300
    height: 200

    Component {
        id: pipComponent
        LegPip {}
    }
    // A surrounding control whose font its children would inherit.
    Component {
        id: bigFontHost
        T.Control {
            font.pixelSize: 22
            property alias pip: inner
            contentItem: LegPip { id: inner; text: "A" }
        }
    }
    Component {
        id: callerSizedPip
        LegPip { text: "B"; font.pixelSize: 13 }
    }

    TestCase {
        name: "LegPip"
        when: windowShown

        function cleanup() { AppSettings.UseLightThemeCommand.Execute(undefined) }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function test_defaultsAreAnEmptyTwentyTileInTheBorderColour() {
            const pip = createTemporaryObject(pipComponent, scene)
            const tile = findChild(pip, "Tile")
            const letter = findChild(pip, "Letter")
            compare(pip.width, 20)
            compare(pip.height, 20)
            compare(tile.width, 20)
            compare(tile.radius, 4)
            compare(tile.border.width, 1)
            same(tile.border.color, Theme.NorvBorderBrush, "border")
            same(tile.color, "transparent", "no fill")
            compare(letter.text, "")
            compare(letter.font.pixelSize, 9)
            compare(letter.font.weight, Font.Black)
            same(letter.color, "#ffffffff", "letter")
        }

        function test_diameterResizesButKeepsTheRadius_data() {
            return [{ tag: "16", d: 16 }, { tag: "20", d: 20 }, { tag: "36", d: 36 }]
        }
        function test_diameterResizesButKeepsTheRadius(data) {
            const pip = createTemporaryObject(pipComponent, scene, { diameter: 20, text: "K", pipBackground: "#ff2563eb" })
            pip.diameter = data.d
            const tile = findChild(pip, "Tile")
            compare(tile.width, data.d)
            compare(tile.height, data.d)
            compare(pip.implicitWidth, data.d)
            compare(tile.radius, 4)
            same(tile.color, "#ff2563eb", "fill")
            // The letter stays centred.
            const letter = findChild(pip, "Letter")
            fuzzyCompare(letter.x + letter.width / 2, data.d / 2, 0.5)
            fuzzyCompare(letter.y + letter.height / 2, data.d / 2, 0.5)
        }

        function test_theLetterKeepsNineInsideALargerFontUnlessTheCallerSetsOne() {
            const host = createTemporaryObject(bigFontHost, scene)
            compare(findChild(host.pip, "Letter").font.pixelSize, 9)
            const sized = createTemporaryObject(callerSizedPip, scene)
            compare(findChild(sized, "Letter").font.pixelSize, 13)
            sized.font.pixelSize = 11
            compare(findChild(sized, "Letter").font.pixelSize, 11)
        }

        function test_textIsShownAsIsAndPlain() {
            const pip = createTemporaryObject(pipComponent, scene, { text: "<b>A</b>" })
            const letter = findChild(pip, "Letter")
            compare(letter.text, "<b>A</b>")
            compare(letter.textFormat, Text.PlainText)
            compare(letter.wrapMode, Text.NoWrap)
            compare(letter.elide, Text.ElideNone)
        }

        function test_aThemeSwitchRecoloursOnlyTheBorder() {
            const pip = createTemporaryObject(pipComponent, scene, { text: "A", pipBackground: "#ff0e9f6e" })
            const tile = findChild(pip, "Tile")
            const lightBorder = String(tile.border.color)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(tile.border.color, Theme.NorvBorderBrush, "dark border")
            verify(String(tile.border.color) !== lightBorder, "border follows the theme")
            same(findChild(pip, "Letter").color, "#ffffffff", "letter stays white")
            same(tile.color, "#ff0e9f6e", "fill stays")
        }
    }
}
