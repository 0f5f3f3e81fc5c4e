import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Picks one trading symbol of a leg: a searchable select over plain symbol strings.
// `selectedSymbol` and the select's selection follow each other: a value set here moves the
// select to it (a blank one clears the select and stays as it is), and a row the user commits
// becomes `selectedSymbol` when it differs (ordinal comparison, nothing trimmed), after which
// `symbolChanged` is raised, also for the symbol already selected. Hosts feed
// `selectedSymbol` with a Binding and write back on `symbolChanged`.
Item {
    id: root

    property var symbols: null
    property string selectedSymbol: ""
    property string searchPlaceholder: "Search symbol"
    property string emptyText: "No symbols found."

    // After each commit of a row by the user.
    signal symbolChanged()

    implicitWidth: picker.implicitWidth
    implicitHeight: picker.implicitHeight

    function isBlank(text) {
        return text === undefined || text === null || String(text).trim() === ""
    }

    function syncSelectedSymbolToPicker() {
        picker.selectedItem = isBlank(root.selectedSymbol) ? null : root.selectedSymbol
    }

    function takeCommittedSymbol() {
        const item = picker.selectedItem
        if (typeof item !== "string")
            return
        if (item !== root.selectedSymbol)
            root.selectedSymbol = item
        root.symbolChanged()
    }

    onSelectedSymbolChanged: syncSelectedSymbolToPicker()
    Component.onCompleted: syncSelectedSymbolToPicker()

    // Shown again (a wizard page coming back), the select takes the symbol once more.
    readonly property var attachedWindow: Window.window
    onAttachedWindowChanged: if (attachedWindow) syncSelectedSymbolToPicker()

    SearchSelect {
        id: picker
        objectName: "Picker"
        width: root.width
        itemsSource: root.symbols
        placeholderText: root.searchPlaceholder
        searchPlaceholder: root.searchPlaceholder
        emptyText: root.emptyText
        matchTriggerWidth: true
        popupWidth: 0

        onSelectionChanged: root.takeCommittedSymbol()
    }
}
