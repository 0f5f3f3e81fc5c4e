import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

// Items drawn with Qt Quick Shapes leave their window (a wizard page put away, a closed pop-up)
// and come back, recoloured while away or not: each time back they draw again. The scene graph
// frees a departed item's nodes, and a new node often lands where the freed one was.
Item {
    id: scene
    width: 200
    height: 200

    Component {
        id: glyphComponent
        Glyph { x: 10; y: 10; name: "Magnify"; size: 24; color: "#ff0000" }
    }
    Component {
        id: iconComponent
        NorvIcon { x: 10; y: 10; icon: "close"; size: 24; foreground: "#ff0000" }
    }
    Component {
        id: frameComponent
        // Corners that differ: drawn by a Shape, not by a Rectangle.
        NorvBorderFrame {
            x: 10; y: 10; width: 40; height: 40
            fill: "#ff0000"
            radii: ({ topLeft: 8, topRight: 0, bottomRight: 8, bottomLeft: 0, uniform: false })
        }
    }

    TestCase {
        name: "ShapesRegainingAWindow"
        when: windowShown

        function pixelsOf(item, wanted) {
            const image = grabImage(item)
            let count = 0
            for (let y = 0; y < Math.floor(item.height); ++y) {
                for (let x = 0; x < Math.floor(item.width); ++x) {
                    const p = image.pixel(x, y)
                    if (wanted === "red" ? p.r > 0.8 && p.g < 0.3 && p.b < 0.3
                                         : p.b > 0.8 && p.r < 0.3 && p.g < 0.3)
                        ++count
                }
            }
            return count
        }

        function test_drawsAgainEachTimeItComesBack_data() {
            return [
                { tag: "glyph", component: glyphComponent, colour: "color" },
                { tag: "icon", component: iconComponent, colour: "foreground" },
                { tag: "frame", component: frameComponent, colour: "fill" },
            ]
        }
        function test_drawsAgainEachTimeItComesBack(data) {
            const item = createTemporaryObject(data.component, scene)
            // Polled: the frames that draw it run from the event loop.
            const shows = (wanted) => tryVerify(() => pixelsOf(item, wanted) > 0, 60000, wanted)
            shows("red")
            for (let round = 0; round < 3; ++round) {
                item.parent = null
                item.parent = scene
                shows("red")

                item.parent = null
                item[data.colour] = "#0000ff"
                UiTest.advanceAnimations(1)
                item.parent = scene
                shows("blue")
                compare(pixelsOf(item, "red"), 0)
                item[data.colour] = "#ff0000"
                UiTest.advanceAnimations(1)
            }
        }
    }
}
