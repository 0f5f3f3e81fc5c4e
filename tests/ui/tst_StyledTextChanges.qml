import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Testing

import "StyleTestSupport.js" as Support

// A styled text works its look out once when created; these hold that it still follows every
// later change of its classes, the theme and the element around it.
Item {
    id: scene
    width: 480
    height: 320

    Component {
        id: textComponent
        NorvText { x: 20; y: 20; text: "1,234.56" }
    }

    Component {
        id: weightedTextComponent
        NorvText { x: 20; y: 60; text: "Caption"; font.weight: Font.Medium }
    }

    Component {
        id: buttonComponent
        NorvButton { x: 20; y: 120; text: "Close" }
    }

    // A button with content of its own, as a control builds one: the text inside finds the
    // button as its host while the button's own font members are still unset.
    component OwnContentButton: NorvButton {
        property alias caption: captionText.text
        contentItem: Row {
            NorvText { id: captionText; objectName: "Caption" }
        }
    }
    Component {
        id: ownContentButtonComponent
        OwnContentButton { x: 20; y: 180; styleClasses: ["btnSmDanger"]; caption: "Stop" }
    }

    TestCase {
        name: "StyledTextChanges"
        when: windowShown

        function init() {
            AppSettings.UseLightThemeCommand.Execute(undefined)
            mouseMove(scene, scene.width - 1, scene.height - 1)
        }

        function test_classesChangedAfterCreation() {
            const t = createTemporaryObject(textComponent, scene,
                                            { styleClasses: ["hedgeTableNumber", "profitDown"] })
            verify(Support.near(t.color, Theme.NorvDangerBrush))
            t.styleClasses = ["hedgeTableNumber", "profitUp"]
            verify(Support.near(t.color, Theme.NorvAccentStrongBrush))
            compare(t.horizontalAlignment, Text.AlignRight)
            compare(t.font.pixelSize, 13)
            t.styleClasses = ["tlLine13"]
            compare(t.lineHeightMode, Text.FixedHeight)
            compare(t.lineHeight, 19)
            compare(t.elide, Text.ElideNone)
            compare(t.horizontalAlignment, Text.AlignLeft)
            // No row left: the text's own defaults come back.
            t.styleClasses = []
            compare(t.lineHeightMode, Text.ProportionalHeight)
            compare(t.lineHeight, 1)
            compare(t.font.pixelSize, 14)
            verify(Support.near(t.color, Theme.NorvTextBrush))
        }

        function test_themeSwitchReachesDefaultAndRowColours() {
            const plain = createTemporaryObject(textComponent, scene)
            const styled = createTemporaryObject(textComponent, scene,
                                                 { styleClasses: ["hedgeTableNumber", "profitDown"] })
            const lightText = Support.copy(plain.color)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            verify(Theme.IsDark)
            verify(!Support.near(lightText, Theme.NorvTextBrush), "the two variants differ")
            verify(Support.near(plain.color, Theme.NorvTextBrush))
            verify(Support.near(styled.color, Theme.NorvDangerBrush))
        }

        function test_localFontMemberOutlivesClassChanges() {
            const t = createTemporaryObject(weightedTextComponent, scene, { styleClasses: ["eyebrow"] })
            compare(t.font.weight, Font.Medium)
            compare(t.font.letterSpacing, 2)
            t.styleClasses = ["tlLine13"]
            compare(t.font.weight, Font.Medium)
            compare(t.font.letterSpacing, 0)
            t.styleClasses = ["eyebrow"]
            compare(t.font.weight, Font.Medium)
            compare(t.font.letterSpacing, 2)
        }

        function test_buttonTextFollowsItsButtonAfterCreation() {
            const b = createTemporaryObject(buttonComponent, scene, { styleClasses: ["btnSm"] })
            const label = b.contentItem
            compare(label.styleHost, b)
            compare(label.font.pixelSize, b.fontSize)
            b.styleClasses = ["btnPrimarySm"]
            compare(label.font.pixelSize, b.fontSize)
            compare(label.font.weight, b.fontWeight)
            UiTest.advanceAnimations(1000)
            verify(Support.near(label.color, b.foreground))
            mouseMove(b, b.width / 2, b.height / 2)
            UiTest.advanceAnimations(1000)
            verify(Support.near(label.color, b.foreground))
        }

        function test_aTextInsideAButtonsOwnContentTakesItsWeightWithoutAnUnsetOne() {
            // The button's weight is 0 until its own binding has run; a font weight of 0 is
            // refused with a warning, so the text keeps its default until the real one comes.
            failOnWarning(/QFont::setWeight/)
            const b = createTemporaryObject(ownContentButtonComponent, scene)
            const caption = findChild(b, "Caption")
            compare(caption.styleHost, b)
            verify(b.fontWeight > 0)
            compare(caption.font.weight, b.fontWeight)
            compare(caption.font.pixelSize, b.fontSize)
        }
    }
}
