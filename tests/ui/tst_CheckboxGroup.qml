import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 700
    height: 600

    TestCase {
        id: testCase
        name: "CheckboxGroup"
        when: windowShown

        Component {
            id: optionComponent
            CheckboxOption {}
        }
        Component {
            id: keyListComponent
            KeyList {}
        }
        Component {
            id: groupComponent
            Item {
                id: host
                width: 420
                height: 420
                property int hostPresses: 0
                property alias group: group
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: host.hostPresses += 1
                }
                CheckboxGroup {
                    id: group
                    width: 400
                    title: "TRIGGER EVENTS"
                }
            }
        }
        Component {
            id: checkRowComponent
            Item {
                id: host
                width: 420
                height: 120
                property int hostPresses: 0
                property int checkedEvents: 0
                property alias row: row
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: host.hostPresses += 1
                }
                CheckRow {
                    id: row
                    width: 400
                    title: "Notify on fills"
                    onCheckedChanged: host.checkedEvents += 1
                }
            }
        }

        function option(key, label, description) {
            const made = createTemporaryObject(optionComponent, scene)
            made.Key = key
            made.Label = label
            made.Description = description === undefined ? "" : description
            return made
        }
        function options() {
            return [option("news", "News releases", "High-impact calendar events"),
                    option("session", "Session open"),
                    option("spread", "Spread spike")]
        }
        function groupRows(group) {
            const strip = findChild(group, "Strip")
            const found = []
            for (let i = 0; i < strip.children.length; ++i) {
                if (strip.children[i].objectName === "GroupRow")
                    found.push(strip.children[i])
            }
            return found
        }
        function onFlags(group) {
            return groupRows(group).map(row => row.isOn)
        }
        function keysOf(list) {
            return Array.isArray(list) ? list.slice() : list.keys
        }

        function test_rowPressesToggleKeysAndAreTaken() {
            for (const observed of [true, false]) {
                const host = createTemporaryObject(groupComponent, scene)
                const group = host.group
                const keys = observed ? createTemporaryObject(keyListComponent, scene, { keys: ["spread", "news", "spread"] })
                                      : ["spread", "news", "spread"]
                group.selectedKeys = keys
                group.items = options()
                UiTest.render(group)
                compare(onFlags(group), [true, false, true], "rows made after the keys start right")
                const rows = groupRows(group)
                compare(rows[0].styleClasses, ["cgRow", "on"])
                verify(findChild(rows[0], "Tick").visible)
                verify(!findChild(rows[1], "Tick").visible)
                verify(findChild(rows[0], "Description").visible)
                verify(!findChild(rows[1], "Description").visible)

                mouseClick(rows[1])
                compare(keysOf(keys), ["spread", "news", "spread", "session"])
                compare(onFlags(group), [true, true, true])
                // One copy of a doubled key goes; the row stays checked.
                mouseClick(rows[2], 10, 10, Qt.RightButton)
                compare(keysOf(keys), ["news", "spread", "session"])
                compare(onFlags(group), [true, true, true])
                mouseClick(rows[0])
                compare(keysOf(keys), ["spread", "session"])
                compare(onFlags(group), [false, true, true])
                compare(group.selectedKeys, keys, "the host's list is changed in place")
                compare(host.hostPresses, 0)
            }
        }

        function test_chipsSelectAllAndClear() {
            for (const observed of [true, false]) {
                const host = createTemporaryObject(groupComponent, scene)
                const group = host.group
                const keys = observed ? createTemporaryObject(keyListComponent, scene, { keys: ["legacy", "spread"] })
                                      : ["legacy", "spread"]
                group.items = options()
                group.selectedKeys = keys
                UiTest.render(group)
                compare(findChild(group, "SelectAllChip").text, "Select all")
                mouseClick(findChild(group, "SelectAllChip"))
                compare(keysOf(keys), ["legacy", "spread", "news", "session"])
                compare(onFlags(group), [true, true, true])
                mouseClick(findChild(group, "ClearChip"))
                compare(keysOf(keys), [])
                compare(onFlags(group), [false, false, false])
            }
        }

        function test_aNullListOrNullItemsChangeNothing() {
            const host = createTemporaryObject(groupComponent, scene)
            const group = host.group
            group.items = options()
            UiTest.render(group)
            mouseClick(groupRows(group)[0])
            mouseClick(findChild(group, "SelectAllChip"))
            mouseClick(findChild(group, "ClearChip"))
            compare(group.selectedKeys, null)
            compare(onFlags(group), [false, false, false])

            const keys = ["news"]
            group.items = null
            group.selectedKeys = keys
            mouseClick(findChild(group, "SelectAllChip"))
            compare(keys, ["news"])
        }

        function test_aReplacedListIsNoLongerHeard() {
            const host = createTemporaryObject(groupComponent, scene)
            const group = host.group
            const first = createTemporaryObject(keyListComponent, scene)
            const second = createTemporaryObject(keyListComponent, scene)
            group.items = options()
            group.selectedKeys = first
            UiTest.render(group)
            first.append("news")
            compare(onFlags(group), [true, false, false])
            group.selectedKeys = second
            compare(onFlags(group), [false, false, false])
            first.append("session")
            second.append("spread")
            compare(onFlags(group), [false, false, true])
        }

        function test_optionsAddedLaterStartInStepWithTheKeys() {
            const host = createTemporaryObject(groupComponent, scene)
            const group = host.group
            const keys = createTemporaryObject(keyListComponent, scene, { keys: ["late"] })
            group.selectedKeys = keys
            group.items = options()
            UiTest.render(group)
            group.items = options().concat([option("late", "Added later")])
            UiTest.render(group)
            compare(onFlags(group), [false, false, false, true])
        }

        function test_theHeaderShowsForATitleOrTheChips() {
            const host = createTemporaryObject(groupComponent, scene)
            const group = host.group
            group.items = options()
            const header = findChild(group, "Header")
            verify(header.visible)
            group.title = ""
            verify(group.hasHeader)
            verify(findChild(group, "SelectAllChip").visible)
            compare(findChild(group, "Title").text, "")
            group.showSelectAll = false
            verify(!group.hasHeader)
            verify(!header.visible)
            group.title = "EVENTS"
            verify(header.visible)
            verify(!findChild(group, "ClearChip").visible)
        }

        function test_aCheckRowFlipsOnPressOnlyAndLetsThePressThrough() {
            const host = createTemporaryObject(checkRowComponent, scene)
            const row = host.row
            UiTest.render(row)
            const card = findChild(row, "Card")
            verify(!findChild(row, "Tick").visible)
            compare(card.styleClasses, [])
            row.isChecked = true
            verify(findChild(row, "Tick").visible)
            compare(card.styleClasses, [":checked"])
            compare(host.checkedEvents, 0)

            mouseClick(card)
            compare(row.isChecked, false)
            compare(host.checkedEvents, 1)
            mouseClick(card, 10, 10, Qt.RightButton)
            compare(row.isChecked, true)
            compare(host.checkedEvents, 2)
            compare(host.hostPresses, 2)
            verify(!findChild(row, "Description").visible)
            row.description = "Only for leg C"
            verify(findChild(row, "Description").visible)
        }
    }
}
