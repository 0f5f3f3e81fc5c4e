import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 400
    height: 400

    TestCase {
        id: testCase
        name: "ToggleField"
        when: windowShown

        Component {
            id: hostComponent
            Item {
                id: host
                width: 360
                height: 300
                property int hostPresses: 0
                property int buttonClicks: 0
                property int flips: 0
                property alias field: field
                property alias childText: childText
                property alias childButton: childButton

                // Under the field: sees every press the field does not take.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: host.hostPresses += 1
                }
                ToggleField {
                    id: field
                    width: 340
                    label: "Close on survivor"
                    helperText: "Close the other leg when one is stopped out"
                    onToggleChanged: host.flips += 1
                    childContent: Column {
                        width: 300
                        spacing: 4
                        Text { id: childText; text: "Only a caption"; width: 200; height: 20 }
                        NorvButton { id: childButton; text: "Apply"; onClicked: host.buttonClicks += 1 }
                    }
                }
            }
        }

        function settle(item) {
            UiTest.render(item)
        }

        function test_pressesOnCaptionHelperTrackAndPaddingFlip() {
            const host = createTemporaryObject(hostComponent, scene)
            settle(host)
            const field = host.field
            mouseClick(findChild(field, "ToggleLabel"))
            verify(field.isToggled)
            compare(host.flips, 1)
            compare(field.styleClasses, [":checked"])
            verify(findChild(field, "ChildSlot").visible)
            // Lay the shown child content out before the next press.
            settle(host)
            mouseClick(findChild(field, "Track"))
            verify(!field.isToggled)
            mouseClick(findChild(field, "ToggleHelper"))
            verify(field.isToggled)
            // The card's padding, top left corner.
            mouseClick(findChild(field, "Card"), 4, 4)
            verify(!field.isToggled)
            // The right button counts too.
            mouseClick(findChild(field, "ToggleLabel"), 2, 2, Qt.RightButton)
            verify(field.isToggled)
            compare(host.flips, 5)
            // No press was taken: the host saw each one.
            compare(host.hostPresses, 5)
        }

        function test_pressesInsideTheChildContentKeepTheSwitch() {
            const host = createTemporaryObject(hostComponent, scene)
            settle(host)
            const field = host.field
            field.isToggled = true
            compare(host.flips, 0)
            mouseClick(host.childText)
            verify(field.isToggled)
            compare(host.hostPresses, 1)
            mouseClick(host.childButton)
            verify(field.isToggled)
            compare(host.buttonClicks, 1)
            // The button took its press: neither the card nor the host saw it.
            compare(host.hostPresses, 1)
            compare(host.flips, 0)
        }

        function test_hostWritesMoveTheLookAndRaiseNoEvent() {
            const host = createTemporaryObject(hostComponent, scene)
            settle(host)
            const field = host.field
            const thumb = findChild(field, "Thumb")
            const track = findChild(field, "Track")
            const offX = thumb.x
            field.isToggled = true
            verify(thumb.x > offX)
            UiTest.advanceAnimations(150)
            verify(Qt.colorEqual(track.color, Theme.NorvAccentBrush))
            verify(Qt.colorEqual(findChild(field, "Card").border.color, Theme.NorvAccentBrush))
            field.isToggled = false
            compare(thumb.x, offX)
            compare(host.flips, 0)
        }

        Component {
            id: wideChild
            Rectangle { implicitWidth: 900; implicitHeight: 30 }
        }

        function test_aChildWiderThanTheCardIsHeldToItsWidth() {
            const host = createTemporaryObject(hostComponent, scene)
            const field = host.field
            field.isToggled = true
            settle(host)
            const slot = findChild(field, "ChildSlot")
            compare(field.childContent.width, 300, "a narrower child keeps its own width")
            field.childContent = createTemporaryObject(wideChild, scene)
            settle(host)
            verify(slot.width > 0 && slot.width < 340)
            compare(field.childContent.width, slot.width)
            const right = field.childContent.mapToItem(field, field.childContent.width, 0).x
            verify(right <= field.width, "the child ends inside the card: " + right)
        }

        function test_childAreaOnlyWithContentAndOnlyWhileOn() {
            const host = createTemporaryObject(hostComponent, scene)
            settle(host)
            const field = host.field
            const content = field.childContent
            field.childContent = null
            field.isToggled = true
            verify(!field.isChildSlotVisible)
            verify(!findChild(field, "ChildSlot").visible)
            field.childContent = content
            verify(field.isChildSlotVisible)
            verify(findChild(field, "ChildSlot").visible)
            field.helperText = ""
            verify(!findChild(field, "ToggleHelper").visible)
        }
    }
}
