// The new-strategy wizard's leg blocks and the strategy list's catalogue: leg cards A (filled,
// with symbol and lot) and B (empty), the leg C block switched on with a reserved account and
// its account list open, the block switched off, and the "Available Strategies" section with
// the hedging card and a card that is not available yet.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1320
    height: 900
    color: Theme.NorvAppBgBrush

    readonly property string language: AppSettings.LanguageCode
    // The blocks take the wizards once these carry the settings object, as the real one does
    // from its construction.
    property bool ready: false

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }

    FakeStrategyWizardViewModel { id: wizard }
    FakeStrategyWizardViewModel { id: offWizard }
    FakeStrategyCatalog { id: catalog }
    FakeCommand { id: openWizard }

    readonly property var accounts: [
        wizard.makeAccount({ accountId: "acc-1", login: "5512093", server: "ICMarkets-Live07", broker: "IC Markets", color: "#2563EB" }),
        wizard.makeAccount({ accountId: "acc-2", login: "880214", server: "Pepperstone-Edge", broker: "Pepperstone", color: "#0E9F6E" }),
        wizard.makeAccount({ accountId: "acc-3", login: "3090771", server: "Exness-Real9", broker: "Exness", color: "#B97800" })
    ]
    // The catalogue is built again in each language, as the strategy screen does.
    readonly property var entries: (language, catalog.build(AppSettings))

    Component.onCompleted: {
        wizard.SetSettings(AppSettings)
        offWizard.SetSettings(AppSettings)
        wizard.SetEligibleAccounts(accounts)
        offWizard.SetEligibleAccounts(accounts)
        wizard.LegA.Title = "Primary"
        wizard.LegA.AvailableSymbols = ["XAUUSD", "EURUSD"]
        wizard.LegA.Symbol = "XAUUSD"
        wizard.LegA.Account = accounts[0]
        wizard.LegA.LotText = "0.25"
        wizard.LegB.Title = "Hedge"
        wizard.UseLegC = true
        wizard.LegC.Title = "Event-driven"
        ready = true
        openList.start()
    }

    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // The leg C card's account list, open, so its reserved account shows.
    Timer {
        id: openList
        interval: 0
        onTriggered: {
            const combo = findNamed(legCBlock, "AccountCombo")
            if (combo)
                combo.popup.open()
        }
    }

    Row {
        x: 24
        y: 24
        spacing: 28

        Column {
            spacing: 12
            Heading { text: "LegConfigSlot A · B" }
            LegConfigSlot { width: 400; row: page.ready ? wizard.LegA : null; role: 1 }
            LegConfigSlot { width: 400; row: page.ready ? wizard.LegB : null; role: 2 }
            Heading { text: "LegCBlock off" }
            LegCBlock { width: 400; viewModel: page.ready ? offWizard : null }
        }
        Column {
            spacing: 12
            Heading { text: "LegCBlock on (A's account reserved)" }
            LegCBlock { id: legCBlock; width: 400; viewModel: page.ready ? wizard : null }
        }
    }

    PageSection {
        id: section
        x: 24
        y: 520
        width: 720
        title: AppSettings.IxAvailableTitle
        count: "4 types · 1 ready"
        body: Row {
            spacing: 12
            CatalogCard { width: 320; row: page.entries[0]; settings: AppSettings; configureCommand: openWizard }
            CatalogCard { width: 320; row: page.entries[2]; settings: AppSettings; configureCommand: openWizard }
        }
    }
    PageSection {
        x: 780
        y: 520
        width: 500
        title: AppSettings.IxRunningTitle
        count: " "
        tools: Rectangle { width: 90; height: 24; radius: 6; color: Theme.NorvControlBgBrush; border.color: Theme.NorvBorderBrush }
    }
}
