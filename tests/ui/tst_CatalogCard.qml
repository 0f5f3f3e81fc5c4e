import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 420
    height: 420

    FakeStrategyCatalog { id: catalog }
    Component { id: commandComponent; FakeCommand {} }
    Component {
        id: cardComponent
        CatalogCard { x: 10; y: 10; width: 320 }
    }

    TestCase {
        name: "CatalogCard"
        when: windowShown

        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        function cleanup() { AppSettings.UseChineseCommand.Execute(undefined) }

        function makeCard(entry, extra) {
            const props = { row: entry, settings: AppSettings }
            for (const k in extra)
                props[k] = extra[k]
            const card = createTemporaryObject(cardComponent, scene, props)
            UiTest.render(card)
            return card
        }
        function cell(card, name) { return findChild(findChild(card, name), "Value").text }
        function caption(card, name) { return findChild(findChild(card, name), "Caption").text }

        function test_theHedgingEntryInEnglish() {
            const card = makeCard(catalog.entryOf(AppSettings, "hedging"))
            compare(findChild(card, "Name").text, AppSettings.CatHedgingName)
            compare(cell(card, "LegsCell"), "2")
            compare(cell(card, "HorizonCell"), "intra-tick")
            compare(cell(card, "RiskCell"), "neutral")
            compare(cell(card, "MinAccountsCell"), "2")
            compare(caption(card, "LegsCell"), "LEGS")
            compare(caption(card, "MinAccountsCell"), "MIN ACCTS")
            verify(!findChild(card, "ComingSoonPill").visible)
            compare(findChild(card, "CardFrame").opacity, 1.0)
            verify(findChild(card, "ConfigureButton").enabled)
            verify(findChild(card, "ConfigureLabel").visible)
            compare(findChild(card, "ConfigureLabel").text, "Configure instance")
            verify(findChild(card, "ArrowIcon").visible)
            verify(!findChild(card, "NotifyLabel").visible)
        }

        function test_theTrendFollowEntryInChinese() {
            AppSettings.UseChineseCommand.Execute(undefined)
            const card = makeCard(catalog.entryOf(AppSettings, "trend-follow"))
            compare(cell(card, "HorizonCell"), "波段")
            compare(cell(card, "RiskCell"), "方向性")
            compare(cell(card, "LegsCell"), "1")
            const pill = findChild(card, "ComingSoonPill")
            verify(pill.visible)
            compare(pill.text, "即将推出")
            compare(findChild(card, "CardFrame").opacity, 0.65)
            const button = findChild(card, "ConfigureButton")
            verify(!button.enabled)
            verify(findChild(card, "NotifyLabel").visible)
            compare(findChild(card, "NotifyLabel").text, "上线通知")
            verify(!findChild(card, "ArrowIcon").visible)
            verify(!findChild(card, "ConfigureLabel").visible)
        }

        function test_unknownCodesShowAsTheyAre() {
            const card = makeCard(catalog.entry({ Id: "x", Name: "X", Available: true, Horizon: "monthly",
                                                  RiskTier: "wild", Legs: 3, MinAccounts: 3 }))
            compare(cell(card, "HorizonCell"), "monthly")
            compare(cell(card, "RiskCell"), "wild")
        }

        function test_theButtonRunsTheCommandWithTheEntrysIdWhileItCan() {
            const command = createTemporaryObject(commandComponent, scene)
            const card = makeCard(catalog.entryOf(AppSettings, "hedging"), { configureCommand: command })
            const button = findChild(card, "ConfigureButton")
            mouseClick(button)
            compare(command.parameters, ["hedging"])
            // An active instance: the command cannot run, so the button is disabled.
            command.refuses = true
            verify(!button.enabled)
            mouseClick(button)
            compare(command.parameters, ["hedging"])
            command.refuses = false
            verify(button.enabled)
            // Only for its own id.
            command.acceptedParameter = "grid"
            verify(!button.enabled)
        }

        function test_theDescriptionTakesThreeLines() {
            const longText = "A very long description that keeps going well beyond what three lines of the card can hold, "
                       + "so the end of it must be cut off with an ellipsis rather than pushing the facts down the card."
            const longCard = makeCard(catalog.entry({ Id: "l", Available: true, Description: longText }))
            const text = findChild(longCard, "Description")
            compare(text.height, 54)
            verify(text.truncated)
            compare(text.lineCount, 3)
            const shortCard = makeCard(catalog.entry({ Id: "s", Available: true, Description: "One line." }))
            compare(findChild(shortCard, "Description").height, 54)
            compare(findChild(shortCard, "Facts").y, findChild(longCard, "Facts").y)
        }

        function test_captionsFollowTheSettingsObjectOrTheFallback() {
            const card = makeCard(catalog.entryOf(AppSettings, "grid"), { settings: null })
            compare(caption(card, "RiskCell"), FallbackSettings.IxRiskLabel)
            compare(cell(card, "RiskCell"), FallbackSettings.TranslateRiskTier("inventory"))
            card.settings = AppSettings
            compare(caption(card, "RiskCell"), "RISK")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(caption(card, "RiskCell"), "风险")
            compare(cell(card, "RiskCell"), "做市库存")
        }

        function test_noEntryShowsEmptyFactsAtFullOpacity() {
            const card = makeCard(null)
            compare(findChild(card, "CardFrame").opacity, 1.0)
            compare(cell(card, "HorizonCell"), "")
            compare(caption(card, "HorizonCell"), "HORIZON")
            verify(!findChild(card, "ConfigureButton").enabled)
        }
    }
}
