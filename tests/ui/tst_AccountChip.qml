import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Item {
    id: scene
    width: 400
    height: 200

    AccountChip {
        id: compactChip
        compact: true
        initial: "I"
        broker: "ICMarkets-Live07"
        accountNumber: "#5512093"
        tint: "#3366cc"
    }
    Component {
        id: chipComponent
        AccountChip {}
    }
    Component {
        id: badgeComponent
        Rectangle { width: 30; height: 12; color: "red" }
    }

    TestCase {
        name: "AccountChip"
        when: windowShown

        function test_compactInMarkupAndBack() {
            compare(compactChip.glyphSize, 18)
            compare(compactChip.brokerFontSize, 11)
            compare(findChild(compactChip, "Glyph").diameter, 18)
            compare(findChild(compactChip, "BrokerText").font.pixelSize, 11)
            // The number line keeps its size in both modes.
            compare(findChild(compactChip, "AccountNumberText").font.pixelSize, 10)

            let changes = 0
            const onChange = function() { ++changes }
            compactChip.glyphSizeChanged.connect(onChange)
            compactChip.compact = true
            compare(changes, 0, "the same value raises no size change")
            compactChip.compact = false
            compare(compactChip.glyphSize, 28)
            compare(compactChip.brokerFontSize, 12)
            compare(changes, 1)
            compactChip.glyphSizeChanged.disconnect(onChange)
            compactChip.compact = true
        }

        function test_textsAsGivenAndTrailingSlot() {
            const chip = createTemporaryObject(chipComponent, scene)
            compare(chip.glyphSize, 28)
            compare(findChild(chip, "BrokerText").text, "")
            compare(findChild(chip, "AccountNumberText").text, "")
            verify(!findChild(chip, "Trailing").visible)

            const badge = createTemporaryObject(badgeComponent, scene)
            chip.trailing = badge
            verify(findChild(chip, "Trailing").visible)
            compare(badge.parent, findChild(chip, "Trailing"))
            chip.trailing = null
            verify(!findChild(chip, "Trailing").visible)
        }

        function test_longTextsAreCutWhenTheHostLimitsTheWidth() {
            const chip = createTemporaryObject(chipComponent, scene,
                { broker: "A very long broker name that does not fit", accountNumber: "#123456789012345", width: 120 })
            const broker = findChild(chip, "BrokerText")
            verify(broker.truncated)
            verify(broker.width <= 120 - 28 - 8)
        }
    }
}
