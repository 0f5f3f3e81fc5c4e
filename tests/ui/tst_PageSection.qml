import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 700
    height: 400

    Component {
        id: sectionComponent
        PageSection { x: 10; y: 10; width: 600; title: "Running Instances" }
    }
    Component { id: toolsComponent; Rectangle { width: 120; height: 26; color: "red" } }
    Component { id: bodyComponent; Rectangle { width: 300; height: 80; color: "blue" } }

    TestCase {
        name: "PageSection"
        when: windowShown

        function makeSection(props) { return createTemporaryObject(sectionComponent, scene, props || {}) }

        function test_hasCount_data() {
            return [
                { tag: "empty", count: "", has: false },
                { tag: "absent", count: null, has: false },
                { tag: "undefined", count: undefined, has: false },
                { tag: "a blank", count: " ", has: true },
                { tag: "a summary", count: "2 active · 5 total", has: true },
            ]
        }
        function test_hasCount(data) {
            const section = makeSection({ count: data.count })
            compare(section.hasCount, data.has)
            compare(findChild(section, "Count").visible, data.has)
        }

        function test_theCountLineFollowsTheCount() {
            const section = makeSection()
            const titleBlock = findChild(section, "TitleBlock")
            const bare = titleBlock.height
            section.count = "4 types · 1 ready"
            verify(findChild(section, "Count").visible)
            compare(findChild(section, "Count").text, "4 types · 1 ready")
            tryVerify(function() { return titleBlock.height > bare }, 60000)
            section.count = " "
            UiTest.render(section)
            verify(titleBlock.height > bare)   // a blank still takes its line
            section.count = ""
            tryCompare(titleBlock, "height", bare, 60000)
        }

        function test_toolsAndBodyTakeTheirPlaces() {
            const tools = createTemporaryObject(toolsComponent, scene)
            const body = createTemporaryObject(bodyComponent, scene)
            const section = makeSection({ tools: tools, body: body, count: "x" })
            UiTest.render(section)
            const rule = findChild(section, "HeaderRule")
            // Tools at the right end of the header, the body under the rule.
            const toolsPos = tools.mapToItem(section, 0, 0)
            compare(toolsPos.x + tools.width, section.width - 18)
            verify(toolsPos.y + tools.height <= rule.y)
            const bodyPos = body.mapToItem(section, 0, 0)
            compare(bodyPos.x, 18)
            compare(bodyPos.y, rule.y + rule.height + 16)
            compare(section.implicitHeight, rule.y + rule.height + 16 + 80 + 18)
        }

        function test_withoutToolsAndBodyTheHeaderAndRuleStay() {
            const section = makeSection()
            verify(!findChild(section, "Tools").visible)
            verify(!findChild(section, "Body").visible)
            const rule = findChild(section, "HeaderRule")
            verify(rule.visible)
            compare(section.implicitHeight, rule.y + rule.height)
        }
    }
}
