import QtQuick
import QtTest
import Norv.Vorerev.Foundation

import "StyleTestSupport.js" as Support

Item {
    id: scene
    width: 480
    height: 320

    Component {
        id: borderComponent
        NorvBorder { x: 20; y: 20; width: 160; height: 40 }
    }

    Component {
        id: textComponent
        NorvText { x: 20; y: 100; text: "1,234.56" }
    }

    Component {
        id: underlay
        Item {
            property int clicks: 0
            anchors.fill: parent
            MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
            NorvBorder { objectName: "highlight"; anchors.fill: parent; styleClasses: ["glass-highlight"] }
        }
    }

    TestCase {
        name: "NorvSurfaces"
        when: windowShown

        function initTestCase() {
            AnimationClock.takeOver()
        }

        function init() {
            Theme.setDark(false)
            mouseMove(scene, scene.width - 1, scene.height - 1)
        }

        function advance(ms) {
            wait(0)
            AnimationClock.advanceBy(ms)
        }

        function test_statusBadgeFadesFromWarningToDanger() {
            const badge = createTemporaryObject(borderComponent, scene, { styleClasses: ["statusBadge", "warning"] })
            verify(Support.near(badge.backgroundColor, Theme.NorvWarningSoftBrush), "no fade on creation")
            verify(Support.near(badge.borderBrush, Theme.NorvWarningBrush))
            compare(badge.cornerRadius.topLeft, 12)

            badge.styleClasses = ["statusBadge", "danger"]
            advance(90)
            verify(Support.near(badge.backgroundColor,
                                Support.mix(Theme.NorvWarningSoftBrush, Theme.NorvDangerSoftBrush, 0.5)),
                   "halfway at 90 of 180 ms: " + badge.backgroundColor)
            verify(Support.near(badge.borderBrush, Support.mix(Theme.NorvWarningBrush, Theme.NorvDangerBrush, 0.5)))
            advance(90)
            verify(Support.near(badge.backgroundColor, Theme.NorvDangerSoftBrush))
            verify(Support.near(badge.borderBrush, Theme.NorvDangerBrush))
        }

        function test_quoteCardFadesOver120() {
            const card = createTemporaryObject(borderComponent, scene, { styleClasses: ["quoteCard"] })
            card.styleClasses = ["quoteCard", "paused"]
            advance(60)
            verify(Support.near(card.backgroundColor, Support.mix(Theme.NorvPanelAltBgBrush, Theme.NorvWarningSoftBrush, 0.5)))
            advance(60)
            verify(Support.near(card.backgroundColor, Theme.NorvWarningSoftBrush))
        }

        function test_glassPanelThemeSwitchAndHover() {
            const panel = createTemporaryObject(borderComponent, scene, { styleClasses: ["glass-panel"] })
            const light = Support.copy(Theme.NorvGlassPanelBgBrush)
            Theme.setDark(true)
            advance(90)
            verify(Support.near(panel.backgroundColor, Support.mix(light, Theme.NorvGlassPanelBgBrush, 0.5)),
                   "halfway: " + panel.backgroundColor + " from " + light + " to " + Theme.NorvGlassPanelBgBrush)
            advance(90)
            verify(Support.near(panel.backgroundColor, Theme.NorvGlassPanelBgBrush))
            mouseMove(panel, 10, 10)
            advance(180)
            verify(Support.near(panel.borderBrush, Theme.NorvGlassBorderStrongBrush))
            verify(panel.boxShadow !== null)
            compare(panel.boxShadow.blur, 32)
        }

        function test_surfaceAndHeaderRowShapes() {
            const surface = createTemporaryObject(borderComponent, scene, { styleClasses: ["surface"] })
            compare(surface.cornerRadius.topLeft, 10)
            const header = createTemporaryObject(borderComponent, scene, { styleClasses: ["historyTableHeaderRow"] })
            compare(header.cornerRadius.bottomLeft, 0)
            compare(header.cornerRadius.topRight, 6)
            compare(header.borderThickness.bottom, 1)
            compare(header.borderThickness.top, 0)
        }

        function test_glassHighlightLetsClicksThrough() {
            const host = createTemporaryObject(underlay, scene)
            const highlight = findChild(host, "highlight")
            compare(highlight.hitTestVisible, false)
            verify(highlight.backgroundGradient !== null)
            mouseClick(host, 30, 30)
            compare(host.clicks, 1)
        }

        function test_localValueBeatsTheRows() {
            const badge = createTemporaryObject(borderComponent, scene,
                                                { styleClasses: ["statusBadge", "danger"], backgroundColor: "#FF102030" })
            compare(badge.backgroundColor, Qt.color("#FF102030"))
            verify(Support.near(badge.borderBrush, Theme.NorvDangerBrush))
        }

        function test_hedgeTableNumberProfitDown() {
            const t = createTemporaryObject(textComponent, scene,
                                            { styleClasses: ["hedgeTableNumber", "profitDown"], width: 30 })
            compare(t.horizontalAlignment, Text.AlignRight)
            compare(t.elide, Text.ElideRight)
            compare(t.font.pixelSize, 13)
            verify(Support.near(t.color, Theme.NorvDangerBrush))
            verify(t.truncated, "too narrow: cut with an ellipsis")
            compare(t.textFormat, Text.PlainText)
        }

        function test_lineHeightsArePixels() {
            const t = createTemporaryObject(textComponent, scene, { styleClasses: ["tlLine13"] })
            compare(t.lineHeightMode, Text.FixedHeight)
            compare(t.lineHeight, 19)
            compare(t.font.pixelSize, 13)
            const eyebrow = createTemporaryObject(textComponent, scene, { styleClasses: ["eyebrow"] })
            compare(eyebrow.font.letterSpacing, 2)
            compare(eyebrow.font.weight, 800)
        }

        function test_aNumberPropertyRefusesNull() {
            const t = createTemporaryObject(textComponent, scene)
            let refusal = ""
            try {
                t.fontSize = null
            } catch (e) {
                refusal = e.name + ": " + e.message
            }
            verify(refusal.indexOf("Cannot assign") >= 0, "null for a number is refused: " + refusal)
            compare(t.font.pixelSize, 14)
        }
    }
}
