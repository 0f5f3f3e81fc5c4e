import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 600
    height: 400

    Component { id: warnComponent; WizardWarn { x: 10; y: 10; width: 520 } }

    TestCase {
        name: "WizardWarn"
        when: windowShown

        function init() { AppSettings.UseLightThemeCommand.Execute(undefined) }
        function part(warn, name) { return findChild(warn, name) }
        function colour(actual, expected) { verify(Qt.colorEqual(actual, expected), actual + " is not " + expected) }
        function centreY(item, warn) { return item.mapToItem(warn, 0, 0).y + item.height / 2 }

        function test_iconLeadAndTextInAmber() {
            const warn = createTemporaryObject(warnComponent, scene, { leadText: "Same broker on both legs.", text: "Use two brokers." })
            UiTest.render(warn)
            const icon = part(warn, "WarnIcon"), lead = part(warn, "LeadText"), body = part(warn, "WarnText")
            verify(lead.visible)
            compare(lead.font.weight, Font.Bold)
            colour(part(warn, "Card").color, Theme.NorvWarningSoftBrush)
            colour(part(warn, "Card").border.color, Theme.NorvAmberBrush)
            for (const t of [lead, body])
                colour(t.color, Theme.NorvAmberBrush)
            colour(icon.color, Theme.NorvAmberBrush)
            // Icon, lead and text left to right, 10 apart.
            compare(lead.x, icon.x + icon.width + 10)
            compare(body.x, lead.x + lead.width + 10)
        }

        function test_anEmptyLeadLeavesNoGap_data() {
            return [{ tag: "unset" }, { tag: "empty", lead: "" }]
        }
        function test_anEmptyLeadLeavesNoGap(data) {
            const props = { text: "The two legs must hedge the same product." }
            if (data.lead !== undefined)
                props.leadText = data.lead
            const warn = createTemporaryObject(warnComponent, scene, props)
            UiTest.render(warn)
            const icon = part(warn, "WarnIcon")
            verify(!part(warn, "LeadText").visible)
            compare(part(warn, "WarnText").x, icon.x + icon.width + 10)
        }

        function test_anEmptyTextStillShowsIconAndLead() {
            const warn = createTemporaryObject(warnComponent, scene, { leadText: "Product mismatch between legs." })
            UiTest.render(warn)
            verify(part(warn, "WarnIcon").visible && part(warn, "LeadText").visible)
            verify(warn.height >= 16 + 20)
        }

        function test_aLongTextWrapsBesideIconAndLeadWhichStayCentred() {
            const longText = "This strategy needs different liquidity sources to capture cross-broker spread, "
                       + "so pick two accounts at two brokers before going on to the entry rules."
            const warn = createTemporaryObject(warnComponent, scene, { leadText: "Same broker on both legs.", text: longText, width: 360 })
            UiTest.render(warn)
            const icon = part(warn, "WarnIcon"), lead = part(warn, "LeadText"), body = part(warn, "WarnText")
            verify(body.lineCount > 1, body.lineCount)
            // The text stays right of the lead and inside the card.
            verify(body.x >= lead.x + lead.width)
            verify(body.x + body.width <= warn.width - 14 + 0.5)
            // The card grows with the text.
            compare(warn.height, body.height + 20)
            fuzzyCompare(centreY(icon, warn), centreY(body, warn), 1)
            fuzzyCompare(centreY(lead, warn), centreY(body, warn), 1)
        }
    }
}
