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
        name: "AdvancedExpander"
        when: windowShown

        Component {
            id: hostComponent
            Item {
                id: host
                width: 360
                height: 260
                property int hostPresses: 0
                property int flips: 0
                property alias expander: expander

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: host.hostPresses += 1
                }
                AdvancedExpander {
                    id: expander
                    width: 340
                    title: "Entry quality"
                    hint: "optional"
                    onExpandedChanged: host.flips += 1
                    bodyContent: Rectangle { width: 300; height: 40; color: "transparent" }
                }
            }
        }

        function settle(item) {
            UiTest.render(item)
        }

        function test_twoHeaderPressesRestoreTheStartAndTurnTheChevronBothWays() {
            const host = createTemporaryObject(hostComponent, scene)
            settle(host)
            const expander = host.expander
            const header = findChild(expander, "Header")
            const chevron = findChild(expander, "Chevron")
            verify(!findChild(expander, "BodySlot").visible)
            verify(!findChild(expander, "Divider").visible)
            compare(chevron.rotation, 0)

            mouseClick(header)
            verify(expander.isExpanded)
            compare(expander.styleClasses, [":expanded"])
            verify(findChild(expander, "BodySlot").visible)
            verify(findChild(expander, "Divider").visible)
            UiTest.advanceAnimations(90)
            verify(chevron.rotation > 20 && chevron.rotation < 160, chevron.rotation)
            // Exactly the rest of the turn: idle animation time would leak into the next one.
            UiTest.advanceAnimations(90)
            compare(chevron.rotation, 180)

            mouseClick(header, 5, 5, Qt.RightButton)
            verify(!expander.isExpanded)
            UiTest.advanceAnimations(90)
            verify(chevron.rotation > 20 && chevron.rotation < 160, chevron.rotation)
            UiTest.advanceAnimations(90)
            compare(chevron.rotation, 0)
            verify(!findChild(expander, "BodySlot").visible)
            compare(host.flips, 2)
            // The header takes its presses.
            compare(host.hostPresses, 0)
        }

        function test_hostWritesRaiseNoEventAndTheBadgeStaysWhenEmpty() {
            const host = createTemporaryObject(hostComponent, scene)
            settle(host)
            const expander = host.expander
            expander.isExpanded = true
            verify(findChild(expander, "BodySlot").visible)
            expander.isExpanded = false
            compare(host.flips, 0)
            compare(findChild(expander, "Chevron").rotation, 0)
            expander.badgeText = ""
            verify(findChild(expander, "Badge").visible)
            verify(findChild(expander, "Badge").width > 0)
            verify(findChild(expander, "ExpanderHint").visible)
            expander.hint = ""
            verify(!findChild(expander, "ExpanderHint").visible)
        }
    }
}
