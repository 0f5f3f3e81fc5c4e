import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 400
    height: 300

    TestCase {
        id: testCase
        name: "SectionCard"
        when: windowShown

        Component {
            id: cardComponent
            SectionCard {
                width: 340
                title: "Accounts"
                bodyContent: Rectangle { width: 200; height: 40; color: "transparent" }
            }
        }

        function settle(item) {
            UiTest.render(item)
        }

        function test_aCollapsibleCardToggledTwiceReturnsExpanded() {
            const card = createTemporaryObject(cardComponent, scene, { collapsible: true })
            settle(card)
            const button = findChild(card, "CollapseButton")
            verify(button.visible)
            compare(findChild(card, "CollapseGlyph").name, "ChevronUp")
            mouseClick(button)
            verify(!card.isExpanded)
            verify(!findChild(card, "SectionBody").visible)
            compare(findChild(card, "CollapseGlyph").name, "ChevronDown")
            mouseClick(button)
            verify(card.isExpanded)
            verify(findChild(card, "SectionBody").visible)
            compare(findChild(card, "CollapseGlyph").name, "ChevronUp")
        }

        function test_aFixedCardHidesItsButtonAndIgnoresItsCommand() {
            const card = createTemporaryObject(cardComponent, scene)
            settle(card)
            const command = card.toggleCommand
            verify(!findChild(card, "CollapseButton").visible)
            verify(command.CanExecute(undefined))
            command.Execute(undefined)
            verify(card.isExpanded)
            // The host may still close it; the user then has no way to open it.
            card.isExpanded = false
            verify(!findChild(card, "SectionBody").visible)
            command.Execute(undefined)
            verify(!card.isExpanded)
            // Made once with the card.
            compare(card.toggleCommand, command)
        }
    }
}
