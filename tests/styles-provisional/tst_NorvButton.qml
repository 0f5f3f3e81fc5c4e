import QtQuick
import QtTest
import Norv.Vorerev.Foundation

Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: plainButton
        NorvButton { x: 20; y: 20; text: "Plain" }
    }

    TestCase {
        name: "NorvButton"
        when: windowShown

        function test_plainHover() {
            const b = createTemporaryObject(plainButton, scene)
            verify(b)
            compare(b.backgroundColor, Theme.NorvControlBgBrush)
            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b, "isPointerOver", true)
            compare(b.style.background, Theme.NorvControlHoverBrush)
        }
    }
}
