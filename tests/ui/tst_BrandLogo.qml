import QtQuick
import QtQuick.Layouts
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 600
    height: 300

    Component {
        id: logoComponent
        BrandLogo {}
    }
    Component {
        id: titleBarComponent
        MacOsTitleBar { width: 600 }
    }
    Component {
        id: columnComponent
        ColumnLayout {
            width: 600
            spacing: 0
            property alias bar: bar
            MacOsTitleBar { id: bar; Layout.fillWidth: true }
            Rectangle { objectName: "Content"; Layout.fillWidth: true; implicitHeight: 40 }
        }
    }

    TestCase {
        id: testCase
        name: "BrandLogo"
        when: windowShown

        function cleanup() {
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function test_theLogoKeepsItsProportions_data() {
            return [{ tag: "26", height: 26, width: 117.49 }, { tag: "52", height: 52, width: 234.98 },
                    { tag: "13", height: 13, width: 58.75 }]
        }
        function test_theLogoKeepsItsProportions(data) {
            const logo = createTemporaryObject(logoComponent, scene, data.tag === "26" ? {} : { height: data.height })
            compare(logo.height, data.height)
            fuzzyCompare(logo.width, data.width, 0.02)
            const canvas = findChild(logo, "LogoCanvas")
            fuzzyCompare(canvas.width * canvas.scale, logo.width, 0.02)
            fuzzyCompare(canvas.height * canvas.scale, logo.height, 0.02)
        }

        function test_aThemeSwitchRecoloursTheWordmarkNotTheMark() {
            const logo = createTemporaryObject(logoComponent, scene)
            const box = findChild(logo, "WordmarkBox")
            const glyph = findChild(logo, "WordmarkGlyph1")
            const arc = findChild(logo, "MarkArc")
            verify(Qt.colorEqual(box.fillColor, Theme.NorvLogoTextBrush))
            const light = Qt.color(box.fillColor)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            verify(Qt.colorEqual(box.fillColor, Theme.NorvLogoTextBrush))
            verify(Qt.colorEqual(glyph.fillColor, Theme.NorvLogoTextBrush))
            verify(!Qt.colorEqual(box.fillColor, light))
            verify(Qt.colorEqual(arc.fillGradient.stops[0].color, "#FF63F77A"))
            verify(Qt.colorEqual(arc.fillGradient.stops[1].color, "#FF46C68A"))
            compare(arc.fillGradient.stops[1].position, 0.67)
            for (const name of ["DotTop", "DotBottom", "DotLeft", "DotRight"])
                verify(Qt.colorEqual(findChild(logo, name).fillGradient.stops[0].color, "#FF63F77A"))
        }

        function test_aNewTitleBarIsHiddenAndTakesNoRoom() {
            const column = createTemporaryObject(columnComponent, scene)
            verify(!column.bar.visible)
            UiTest.render(column)
            compare(findChild(column, "Content").y, 0)
            column.bar.visible = true
            UiTest.render(column)
            compare(findChild(column, "Content").y, 36)
        }

        function test_aShownTitleBarReadsTheProductAndTitleCentred() {
            const bar = createTemporaryObject(titleBarComponent, scene)
            bar.visible = true
            UiTest.render(bar)
            compare(bar.height, 36)
            compare(findChild(bar, "ProductName").text, "NORV")
            compare(findChild(bar, "Separator").text, " · ")
            compare(findChild(bar, "WindowTitle").text, "Vorerev Terminal")
            const row = findChild(bar, "TitleRow")
            const box = row.mapToItem(bar, 0, 0, row.width, row.height)
            fuzzyCompare(box.x + box.width / 2, bar.width / 2, 0.6)
            fuzzyCompare(box.y + box.height / 2, 18, 0.6)
            const name = findChild(bar, "ProductName")
            const title = findChild(bar, "WindowTitle")
            verify(name.mapToItem(bar, 0, 0).x + name.width < title.mapToItem(bar, 0, 0).x)
            bar.title = "Strategies"
            compare(title.text, "Strategies")
        }
    }
}
