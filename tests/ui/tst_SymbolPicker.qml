import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 600
    height: 500

    Component {
        id: pickerComponent
        SymbolPicker {
            x: 10
            y: 10
            width: 280
            property int commits: 0
            onSymbolChanged: commits += 1
        }
    }

    // A host as the wizard's leg slot binds it: fed by a Binding, written back on each commit.
    Component {
        id: hostComponent
        Item {
            id: host
            width: 400
            height: 400
            property string symbol: ""
            property int commits: 0
            property alias picker: picker
            SymbolPicker {
                id: picker
                x: 10
                y: 10
                width: 280
                symbols: ["EURUSD", "GBPUSD", "USDJPY"]
                onSymbolChanged: {
                    host.commits += 1
                    host.symbol = selectedSymbol
                }
            }
            Binding {
                target: picker
                property: "selectedSymbol"
                value: host.symbol
            }
        }
    }

    SignalSpy { id: selectedSpy; signalName: "selectedSymbolChanged" }

    TestCase {
        name: "SymbolPicker"
        when: windowShown

        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }

        function select(picker) { return findChild(picker, "Picker") }
        function face(picker) { return findChild(select(picker), "TriggerText").text }
        function open(picker) {
            mouseClick(findChild(select(picker), "Trigger"))
            tryVerify(() => select(picker).isOpen, 60000)
            UiTest.render(select(picker))
        }
        function rows(picker) {
            const list = findChild(select(picker), "OptionsList")
            const found = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const child = list.contentItem.children[i]
                if (child.objectName === "OptionRow" && child.visible)
                    found.push(child)
            }
            found.sort((a, b) => a.index - b.index)
            return found
        }
        function titles(picker) { return rows(picker).map(row => findChild(row, "OptionTitle").text) }
        function commitRow(picker, title) {
            const row = rows(picker).find(r => findChild(r, "OptionTitle").text === title)
            verify(row !== undefined, title)
            mouseClick(row)
            tryVerify(() => !select(picker).isOpen, 60000)
        }
        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function makePicker(properties) {
            const picker = createTemporaryObject(pickerComponent, scene, properties)
            UiTest.render(picker)
            return picker
        }

        function test_theDefaultFaceAndTheSelectsSetUp() {
            const picker = makePicker({ symbols: ["EURUSD", "GBPUSD"] })
            compare(picker.selectedSymbol, "")
            compare(select(picker).selectedItem, null)
            compare(face(picker), "Search symbol")
            verify(select(picker).isPlaceholder)
            compare(select(picker).searchPlaceholder, "Search symbol")
            compare(select(picker).emptyText, "No symbols found.")
            verify(select(picker).matchTriggerWidth)
            open(picker)
            // The open list is as wide as the closed select.
            compare(select(picker).effectivePopupWidth, 280)
            compare(titles(picker), ["EURUSD", "GBPUSD"])
            keyClick(Qt.Key_Escape)
        }

        function test_aBlankSymbolClearsTheSelectAndStays_data() {
            return [{ tag: "spaces", value: "   " }, { tag: "tab and newline", value: "\t\n" }, { tag: "empty", value: "" }]
        }
        function test_aBlankSymbolClearsTheSelectAndStays(data) {
            const picker = makePicker({ symbols: ["EURUSD"], selectedSymbol: "EURUSD" })
            compare(face(picker), "EURUSD")
            picker.selectedSymbol = data.value
            compare(select(picker).selectedItem, null)
            compare(face(picker), "Search symbol")
            compare(picker.selectedSymbol, data.value)
            compare(picker.commits, 0)
        }

        function test_aLowerCaseSymbolShowsAsSetAndTheUpperCaseCommitReplacesIt() {
            const picker = makePicker({ symbols: ["EURUSD", "GBPUSD"], selectedSymbol: "eurusd" })
            compare(select(picker).selectedItem, "eurusd")
            compare(face(picker), "eurusd")
            selectedSpy.target = picker
            selectedSpy.clear()
            open(picker)
            type("eur")
            tryCompare(select(picker), "hasOptions", true, 60000)
            compare(titles(picker), ["EURUSD"])
            commitRow(picker, "EURUSD")
            compare(picker.selectedSymbol, "EURUSD")
            compare(selectedSpy.count, 1)
            compare(picker.commits, 1)
            compare(face(picker), "EURUSD")
        }

        function test_committingTheSelectedSymbolAgainRaisesTheEventOnly() {
            const picker = makePicker({ symbols: ["EURUSD", "GBPUSD"], selectedSymbol: "GBPUSD" })
            selectedSpy.target = picker
            selectedSpy.clear()
            open(picker)
            commitRow(picker, "GBPUSD")
            compare(picker.commits, 1)
            compare(selectedSpy.count, 0)
            // Enter takes the first row of the typed query.
            open(picker)
            type("gbp")
            tryCompare(select(picker), "hasOptions", true, 60000)
            keyClick(Qt.Key_Return)
            tryVerify(() => !select(picker).isOpen, 60000)
            compare(picker.commits, 2)
            compare(selectedSpy.count, 0)
            compare(picker.selectedSymbol, "GBPUSD")
        }

        function test_withoutSymbolsTheOpenListShowsTheEmptyText() {
            const picker = makePicker({ emptyText: "Nothing here." })
            open(picker)
            compare(rows(picker).length, 0)
            verify(findChild(select(picker), "StatusBox").visible)
            compare(findChild(select(picker), "StatusText").text, "Nothing here.")
            keyClick(Qt.Key_Escape)
        }

        function test_newSymbolsKeepTheSelection() {
            const picker = makePicker({ symbols: ["EURUSD", "GBPUSD"], selectedSymbol: "GBPUSD" })
            selectedSpy.target = picker
            selectedSpy.clear()
            picker.symbols = ["XAUUSD", "USDJPY"]
            compare(picker.selectedSymbol, "GBPUSD")
            compare(select(picker).selectedItem, "GBPUSD")
            compare(face(picker), "GBPUSD")
            picker.symbols = null
            compare(face(picker), "GBPUSD")
            compare(selectedSpy.count, 0)
            compare(picker.commits, 0)
        }

        function test_gainingAWindowPushesTheSymbolAgain() {
            const picker = makePicker({ symbols: ["EURUSD", "GBPUSD"], selectedSymbol: "EURUSD" })
            picker.parent = null
            // Whatever the select was left with while away, the picker's symbol wins on return.
            select(picker).selectedItem = "GBPUSD"
            picker.parent = scene
            compare(select(picker).selectedItem, "EURUSD")
            compare(face(picker), "EURUSD")
            compare(picker.commits, 0)
        }

        function test_aBindingRoundTrip() {
            const host = createTemporaryObject(hostComponent, scene)
            const picker = host.picker
            UiTest.render(picker)
            host.symbol = "GBPUSD"
            compare(face(picker), "GBPUSD")
            compare(host.commits, 0)

            open(picker)
            commitRow(picker, "USDJPY")
            compare(host.symbol, "USDJPY")
            compare(host.commits, 1)

            // The host's binding still feeds the picker after the user's commit.
            host.symbol = "EURUSD"
            compare(picker.selectedSymbol, "EURUSD")
            compare(face(picker), "EURUSD")
            compare(host.commits, 1)
        }
    }
}
