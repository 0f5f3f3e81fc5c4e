import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 700
    height: 900

    Component { id: viewModelComponent; FakeInstanceDetailViewModel {} }
    Component { id: tableComponent; PositionsTable { width: 560 } }

    TestCase {
        name: "PositionsTable"
        when: windowShown

        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        property var controls: []
        function cleanup() {
            // The controls let go of the view model before it goes.
            for (const c of controls)
                c.viewModel = null
            controls = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function makeTable(positions, values) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            vm.Settings = AppSettings
            vm.status = "Hedging"
            for (const k in values)
                vm[k] = values[k]
            const rows = []
            for (const p of positions || [])
                rows.push(vm.addPosition(p))
            const table = createTemporaryObject(tableComponent, scene, { viewModel: vm })
            controls.push(table)
            return { vm: vm, table: table, rows: rows }
        }
        function cards(table) {
            const list = findChild(table, "PositionsList")
            const found = []
            for (let i = 0; i < list.children.length; ++i)
                if (list.children[i].objectName === "PositionCard")
                    found.push(list.children[i])
            return found
        }
        function closeButton(table, index) { return findChild(cards(table)[index], "CloseButton") }
        function armed(table, index) { return findChild(closeButton(table, index), "ConfirmCaption").visible }

        // A read of the legs that failed: the notice in the legs' place, the net "—" in no
        // colour of gain or loss, and Retry (a real click) runs the view model's command.
        function test_aFailedReadShowsRetryInsteadOfTheLegs() {
            const made = makeTable([{ ticket: "82749301" }])
            made.vm.PositionsReadFailed = true
            UiTest.render(made.table)
            const failed = findChild(made.table, "ReadFailed")
            verify(failed.visible)
            verify(!findChild(made.table, "PositionsList").visible)
            compare(findChild(made.table, "NetValue").text, "\u2014")
            compare(findChild(made.table, "NetValue").color, ConnStateColors.forTone(0))
            compare(findChild(failed, "LedgerReadFailedBanner").title, "The ledger could not be read.")
            verify(made.table.implicitHeight >= findChild(made.table, "Header").height + failed.implicitHeight,
                   "the table makes room for the notice")
            const retry = findChild(failed, "LedgerRetryButton")
            mouseClick(retry, retry.width / 2, retry.height / 2)
            compare(made.vm.retries, 1)
            made.vm.PositionsReadFailed = false
            verify(!failed.visible)
            verify(findChild(made.table, "PositionsList").visible)
            compare(cards(made.table).length, 1)
        }

        function test_emptyTable() {
            const made = makeTable([])
            compare(findChild(made.table, "Title").text, "Open hedge legs")
            compare(findChild(made.table, "NetValue").text, "+$0.00")
            compare(findChild(made.table, "NetValue").color, Theme.NorvAccentBrush)
            compare(findChild(made.table, "NetCaption").text, "net floating")
            compare(cards(made.table).length, 0)
        }

        function test_cardTexts() {
            const made = makeTable([
                { ticket: 1001, role: 1, side: "BUY", pnl: "-12.5", slip: "0.03" },
                { ticket: 1002, role: 2, side: "SELL", pnl: "5", slip: "-0.02" },
                { ticket: 0, role: 0, side: "SELL", filled: false, status: "Pending" },
                { ticket: 1004, role: 3, status: "Closing", slip: "0" },
            ])
            compare(findChild(made.table, "NetValue").text, "-$7.50")
            compare(findChild(made.table, "NetValue").color, Theme.NorvDangerBrush)
            const [a, b, pending, closing] = cards(made.table)
            compare(findChild(a, "LegStripe").color, Theme.NorvAccentBrush)
            compare(findChild(b, "LegStripe").color, Theme.NorvBlueBrush)
            compare(findChild(pending, "LegStripe").styleClasses, ["legNone"])
            compare(findChild(closing, "LegStripe").color, Theme.NorvAmberBrush)
            compare(findChild(a, "SideLabel").text, "LONG")
            compare(findChild(a, "SidePill").color, Theme.NorvAccentBrush)
            compare(findChild(b, "SideLabel").text, "SHORT")
            compare(findChild(b, "SidePill").color, Theme.NorvDangerBrush)
            compare(findChild(a, "PnlText").text, "-$12.50")
            compare(findChild(a, "PnlText").color, Theme.NorvDangerBrush)
            compare(findChild(a, "TicketText").text, "#1001")
            compare(findChild(a, "LotText").text, "0.10 lot")
            compare(findChild(a, "EntryText").text, "2315.40")
            compare(findChild(a, "CurrentText").text, "2316.10")
            compare(findChild(a, "EntryCaption").text, "Entry")
            compare(findChild(a, "SlippageText").text, "worse 3 pts")
            compare(findChild(a, "SlippageText").color, Theme.NorvDangerBrush)
            compare(findChild(b, "SlippageText").text, "improved 2 pts")
            compare(findChild(b, "SlippageText").color, Theme.NorvAccentBrush)
            compare(findChild(closing, "SlippageText").text, "slip 0 pts")
            compare(findChild(closing, "SlippageText").color, Theme.NorvMutedBrush)
            for (const name of ["LotText", "EntryText", "CurrentText", "PnlText"])
                compare(findChild(pending, name).text, "—")
            compare(findChild(pending, "TicketText").text, "#—")
            verify(closeButton(made.table, 0).visible)
            verify(!closeButton(made.table, 2).visible)
            verify(!closeButton(made.table, 3).visible)
        }

        function test_aLongAccountNameIsCutToOneLine() {
            const made = makeTable([{ ticket: 1, server: "A-very-long-trade-server-name-that-cannot-fit-the-card-at-all-Live-Server-07" }])
            const primary = findChild(cards(made.table)[0], "AccountPrimary")
            verify(primary.truncated)
            compare(primary.lineCount, 1)
        }

        function test_firstClickArmsExpiryDisarmsLaterClickSendsOne() {
            const made = makeTable([{ ticket: 1001 }, { ticket: 1002, role: 2 }])
            mouseClick(closeButton(made.table, 0))
            verify(armed(made.table, 0))
            verify(!armed(made.table, 1))
            compare(closeButton(made.table, 0).styleClasses, ["pt-close-button", "armed"])
            compare(findChild(closeButton(made.table, 0), "ConfirmCaption").text, "Click to confirm")
            made.vm.advance(3000)
            verify(!armed(made.table, 0))
            compare(findChild(closeButton(made.table, 0), "ActionCaption").text, "Close")

            mouseClick(closeButton(made.table, 0))
            made.vm.advance(1000)
            mouseClick(closeButton(made.table, 0))
            compare(made.vm.closes, [1001])
            verify(!armed(made.table, 0))
        }

        function test_aDoubleClickOnlyArms() {
            const made = makeTable([{ ticket: 1001 }])
            mouseDoubleClickSequence(closeButton(made.table, 0))
            compare(made.vm.closes, [])
            verify(armed(made.table, 0))
        }

        function test_anotherCardMovesTheArm() {
            const made = makeTable([{ ticket: 1001 }, { ticket: 1002, role: 2 }])
            mouseClick(closeButton(made.table, 0))
            made.vm.advance(1000)
            mouseClick(closeButton(made.table, 1))
            verify(!armed(made.table, 0))
            verify(armed(made.table, 1))
            compare(made.vm.closes, [])
        }

        function test_allCloseButtonsAreDisabledWhileOneRuns() {
            const made = makeTable([{ ticket: 1001 }, { ticket: 1002, role: 2 }], { holdAnswers: true })
            mouseClick(closeButton(made.table, 0))
            made.vm.advance(1000)
            mouseClick(closeButton(made.table, 0))
            compare(made.vm.closes, [1001])
            verify(!closeButton(made.table, 0).enabled)
            verify(!closeButton(made.table, 1).enabled)
            mouseClick(closeButton(made.table, 1))
            verify(!armed(made.table, 1))
            made.vm.answer(true)
            tryVerify(function() { return closeButton(made.table, 1).enabled }, 60000)
            mouseClick(closeButton(made.table, 1))
            verify(armed(made.table, 1))
            compare(made.vm.closes, [1001])
        }

        function test_aReplacementRowUnderThePointerIsArmedNotClosed() {
            const made = makeTable([{ ticket: 1001 }, { ticket: 1002, role: 2 }])
            const button = closeButton(made.table, 0)
            mouseClick(button)
            made.vm.advance(1000)
            const x = button.width / 2, y = button.height / 2
            const point = button.mapToItem(made.table, x, y)
            // The armed row leaves and another takes its place before the second click.
            made.vm.removePosition(made.rows[0])
            made.vm.addPosition({ ticket: 1003 }, 0)
            tryVerify(function() { return findChild(cards(made.table)[0], "TicketText").text === "#1003" }, 60000)
            mouseClick(made.table, point.x, point.y)
            compare(made.vm.closes, [])
            verify(armed(made.table, 0))
        }

        function test_theRowLeavingBetweenPressAndReleaseSendsNothing() {
            const made = makeTable([{ ticket: 1001 }])
            mouseClick(closeButton(made.table, 0))
            made.vm.advance(1000)
            const button = closeButton(made.table, 0)
            const point = button.mapToItem(made.table, button.width / 2, button.height / 2)
            mousePress(button)
            made.vm.removePosition(made.rows[0])
            mouseRelease(made.table, point.x, point.y)
            compare(made.vm.closes, [])
        }

        function test_captionsFollowTheLanguage() {
            const made = makeTable([{ ticket: 1001 }])
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(made.table, "Title").text, AppSettings.Translate("PtHeaderTitle"))
            compare(findChild(made.table, "NetCaption").text, AppSettings.Translate("PtNetFloatingLabel"))
            const card = cards(made.table)[0]
            compare(findChild(card, "EntryCaption").text, AppSettings.Translate("PtEntryPriceLabel"))
            compare(findChild(card, "ActionCaption").text, AppSettings.Translate("PtCloseAction"))
            compare(findChild(card, "SideLabel").text, AppSettings.Translate("PtSideBuy"))
            mouseClick(closeButton(made.table, 0))
            compare(findChild(card, "ConfirmCaption").text, AppSettings.Translate("PtCloseConfirm"))
        }
    }
}
