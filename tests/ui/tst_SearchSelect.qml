import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Controls

Item {
    id: scene
    width: 800
    height: 600

    TestCase {
        id: testCase
        name: "SearchSelect"
        when: windowShown

        Component {
            id: localComponent
            Item {
                id: host
                width: 400
                height: 500
                property int selections: 0
                property int hostPresses: 0
                property alias select: select
                // What the host keeps of the two-way selection.
                property var chosen: null

                MouseArea {
                    anchors.fill: parent
                    onPressed: host.hostPresses += 1
                }
                SearchSelect {
                    id: select
                    x: 10
                    y: 10
                    width: 240
                    itemsSource: ["EURUSD", "GBPUSD", "USDJPY"]
                    onSelectionChanged: host.selections += 1
                    onSelectedItemChanged: host.chosen = selectedItem
                }
            }
        }

        Component {
            id: asyncComponent
            Item {
                id: host
                width: 400
                height: 500
                property alias select: select
                property alias source: source
                property bool asVariant: false
                ScriptedSearchSource { id: source }
                SearchSelect {
                    id: select
                    x: 10
                    y: 10
                    width: 240
                    minimumPrefixLength: 2
                    asyncPopulator: host.asVariant ? source.populatorVariant : source.populator
                }
            }
        }

        Component {
            id: itemComponent
            SearchItem {}
        }

        function part(select, name) {
            const found = findChild(select, name)
            verify(found !== null, name)
            return found
        }
        function rows(select) {
            const list = part(select, "OptionsList")
            const found = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const child = list.contentItem.children[i]
                if (child.objectName === "OptionRow" && child.visible)
                    found.push(child)
            }
            found.sort((a, b) => a.index - b.index)
            return found
        }
        function titles(select) {
            return rows(select).map(row => findChild(row, "OptionTitle").text)
        }
        function openByClick(select) {
            mouseClick(part(select, "Trigger"))
            tryVerify(() => select.isOpen, 60000)
            UiTest.render(select)
        }
        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_clickOpensTypingFiltersAndARowClickCommits() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            UiTest.render(select)
            compare(findChild(select, "TriggerText").text, "Select")
            compare(findChild(select, "TriggerText").styleClasses, ["ssTriggerText", "placeholder"])

            openByClick(select)
            const box = part(select, "SearchBox")
            verify(box.activeFocus)
            compare(titles(select), ["EURUSD", "GBPUSD", "USDJPY"])
            // The frame sits below the trigger.
            const frame = part(select, "PopupFrame")
            verify(frame.mapToItem(scene, 0, 0).y >= select.mapToItem(scene, 0, 0).y + select.height)

            type("jp")
            compare(box.text, "jp")
            tryCompare(select, "hasOptions", true, 60000)
            compare(titles(select), ["USDJPY"])
            type("x")
            compare(select.hasOptions, false)
            compare(part(select, "StatusText").text, "No results found.")
            verify(part(select, "StatusBox").visible)
            keyClick(Qt.Key_Backspace)
            UiTest.render(select)

            mouseClick(rows(select)[0])
            compare(select.selectedItem, "USDJPY")
            compare(host.chosen, "USDJPY")
            compare(host.selections, 1)
            tryVerify(() => !select.isOpen, 60000)
            compare(findChild(select, "TriggerText").text, "USDJPY")
            compare(findChild(select, "TriggerText").styleClasses, ["ssTriggerText"])
        }

        function test_enterCommitsTheFirstRowAndCommittingAgainStillCounts() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            select.selectedItem = "GBPUSD"
            UiTest.render(select)
            openByClick(select)
            keyClick(Qt.Key_Return)
            compare(select.selectedItem, "EURUSD")
            compare(host.selections, 1)
            tryVerify(() => !select.isOpen, 60000)

            // Reopening starts from an empty query with the full list.
            openByClick(select)
            compare(part(select, "SearchBox").text, "")
            compare(titles(select).length, 3)
            verify(findChild(rows(select)[0], "OptionCheck").visible)
            keyClick(Qt.Key_Enter)
            compare(host.selections, 2)
            tryVerify(() => !select.isOpen, 60000)

            // Nothing listed: Enter commits nothing and the pop-up stays.
            openByClick(select)
            type("xyz")
            keyClick(Qt.Key_Return)
            compare(host.selections, 2)
            compare(select.selectedItem, "EURUSD")
            verify(select.isOpen)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !select.isOpen, 60000)
        }

        function test_escapeAndAnOutsidePressClose() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            UiTest.render(select)
            openByClick(select)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !select.isOpen, 60000)
            compare(host.selections, 0)

            openByClick(select)
            mouseClick(host, 380, 480)
            tryVerify(() => !select.isOpen, 60000)
            // A press on the trigger while open closes it rather than reopening it.
            openByClick(select)
            mouseClick(part(select, "Trigger"))
            tryVerify(() => !select.isOpen, 60000)
            compare(select.selectedItem, null)
        }

        function test_aSelectionFromTheHostShowsButRaisesNoEvent() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            select.selectedItem = "GBPUSD"
            UiTest.render(select)
            compare(findChild(select, "TriggerText").text, "GBPUSD")
            compare(host.selections, 0)
            openByClick(select)
            const all = rows(select)
            verify(!findChild(all[0], "OptionCheck").visible)
            verify(findChild(all[1], "OptionCheck").visible)
            compare(all[1].styleClasses, ["ssRow", "on"])
            select.selectedItem = "USDJPY"
            verify(!findChild(all[1], "OptionCheck").visible)
            verify(findChild(all[2], "OptionCheck").visible)
            compare(host.selections, 0)
            select.placeholderText = "Pick a symbol"
            select.selectedItem = null
            compare(findChild(select, "TriggerText").text, "Pick a symbol")
        }

        function test_aDivergingQueryClearsTheSelectionWithoutAnEvent() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            select.itemsSource = ["Demo-Server01", "Live-Server02"]
            select.clearSelectionOnSearchTextChanged = true
            select.selectedItem = "Demo-Server01"
            UiTest.render(select)
            openByClick(select)
            // A paste is one change of the text.
            const box = part(select, "SearchBox")
            box.insert(0, "demo-server01 ")
            compare(select.selectedItem, "Demo-Server01")
            box.selectAll()
            type("D")
            compare(select.selectedItem, null)
            compare(host.chosen, null)
            compare(select.triggerText, "Select")
            compare(host.selections, 0)
        }

        function test_itemsGiveTheirOwnTitlesAndSubtitles() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            const demo = createTemporaryObject(itemComponent, scene,
                { title: "Demo-Server01", subtitle: "Northwind Markets", searchText: "Demo-Server01 Northwind 10.20.30.41" })
            const blank = createTemporaryObject(itemComponent, scene,
                { title: "Live-Server02", subtitle: "   ", searchText: "Live-Server02 10.20.30.99" })
            select.itemsSource = [demo, blank]
            UiTest.render(select)
            openByClick(select)
            let all = rows(select)
            compare(all.length, 2)
            verify(findChild(all[0], "OptionSubtitle").visible)
            compare(findChild(all[0], "OptionSubtitle").text, "Northwind Markets")
            verify(!findChild(all[1], "OptionSubtitle").visible)
            type("30.99")
            compare(titles(select), ["Live-Server02"])
            mouseClick(rows(select)[0])
            compare(select.selectedItem, blank)
            compare(select.triggerText, "Live-Server02")
        }

        function test_anAsyncSearchCancelsTheOneBeforeIt_data() {
            return [{ tag: "typed", asVariant: false }, { tag: "variant", asVariant: true }]
        }
        function test_anAsyncSearchCancelsTheOneBeforeIt(data) {
            const host = createTemporaryObject(asyncComponent, scene, { asVariant: data.asVariant })
            const select = host.select
            const source = host.source
            UiTest.render(select)
            openByClick(select)
            compare(part(select, "StatusText").text, "Type to search.")
            type("e")
            compare(source.callCount, 0)
            type("u")
            compare(source.callCount, 1)
            compare(source.query(0), "eu")
            compare(part(select, "StatusText").text, "Loading...")
            type("r")
            compare(source.callCount, 2)
            verify(source.isCancelled(0))
            verify(!source.isCancelled(1))

            // The superseded search answers last-but-one: nothing shows.
            source.resolve(0, ["EURUSD-stale"])
            compare(select.hasOptions, false)
            compare(part(select, "StatusText").text, "Loading...")
            source.resolve(1, ["EURUSD", "EURGBP"])
            UiTest.render(select)
            compare(titles(select), ["EURUSD", "EURGBP"])
            verify(!part(select, "StatusBox").visible)

            // A failure of the current search empties the list.
            type("o")
            source.fail(2)
            compare(select.hasOptions, false)
            compare(part(select, "StatusText").text, "No results found.")

            // Closing cancels the running search, whose result is dropped.
            keyClick(Qt.Key_Backspace)
            compare(source.callCount, 4)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !select.isOpen, 60000)
            verify(source.isCancelled(3))
            source.resolve(3, ["EURUSD"])
            compare(select.hasOptions, false)
        }

        function test_thePopupWidthIsFrozenWhileOpen() {
            const host = createTemporaryObject(localComponent, scene)
            const select = host.select
            select.popupWidth = 0
            select.matchTriggerWidth = true
            select.width = 340
            UiTest.render(select)
            compare(select.effectivePopupWidth, 340)
            openByClick(select)
            compare(part(select, "PopupFrame").width, 340)
            select.width = 300
            UiTest.render(select)
            compare(part(select, "PopupFrame").width, 340)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !select.isOpen, 60000)
            openByClick(select)
            compare(part(select, "PopupFrame").width, 300)
            compare(part(select, "OptionsList").width >= select.optionMinWidth - 8, true)
        }
    }
}
