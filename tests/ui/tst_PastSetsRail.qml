import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

// The past sets rail: its empty state as rows come and go, selection by real clicks, the
// rows' texts, pips and colours, a replaced view model and the inert filter button.
Item {
    id: scene
    width: 420
    height: 640

    Component { id: viewModelComponent; FakeInstancePanelsViewModel {} }
    Component { id: foreignComponent; QtObject { property string label: "not a view model" } }
    Component { id: railComponent; PastSetsRail { width: 320; height: 600 } }
    InstanceRowBuilder { id: rows }

    TestCase {
        name: "PastSetsRail"
        when: windowShown

        property var rails: []
        readonly property var instance: rows.make({
            Id: "inst-1", Symbol: "XAUUSD", Settings: AppSettings,
            Accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1, login: "5512093" },
                       { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2, login: "880214" },
                       { broker: "Exness", color: "#B97800", leg: 3, login: "3090771" }]
        })

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            for (const r of rails)
                r.viewModel = null
            rails = []
        }
        function kids(item, name) {
            const out = []
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === name)
                    out.push(item.children[i])
            return out
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function makeViewModel() {
            const vm = createTemporaryObject(viewModelComponent, scene)
            vm.set("Settings", AppSettings)
            return vm
        }
        function addSet(vm, id, values) {
            const base = { Id: id, Status: "completed", CreatedAt: "2025-02-20T09:30:00Z", Symbol: "XAUUSD", Lot: "0.1",
                           LatencyMs: 87, Pnl: "12.5", Legs: instance.Accounts.slice(0, 2) }
            for (const k in values)
                base[k] = values[k]
            return vm.addPastSet(base)
        }
        function makeRail(vm) {
            const rail = createTemporaryObject(railComponent, scene, { viewModel: vm })
            rails.push(rail)
            return rail
        }
        function rowItems(rail) {
            const list = findChild(rail, "SetList")
            list.forceLayout()
            return kids(list.contentItem, "PastSetRow")
                .sort(function(a, b) { return a.y - b.y })
        }
        function click(item) {
            mouseClick(findChild(item, "RowButton"))
        }

        function test_emptyStateAtZeroAndBackAfterTheLastRow() {
            const vm = makeViewModel()
            const rail = makeRail(vm)
            compare(findChild(rail, "CountPill").text, "0")
            verify(findChild(rail, "EmptyState").visible)
            verify(!findChild(rail, "SetList").visible)
            compare(findChild(rail, "EmptyTitle").text, "No sets yet.")
            compare(findChild(rail, "EmptyHint").text, "Once the entry condition fires, fills will appear here.")

            const first = addSet(vm, "SET-1")
            verify(!findChild(rail, "EmptyState").visible)
            verify(findChild(rail, "SetList").visible)
            compare(findChild(rail, "CountPill").text, "1")
            vm.removePastSet(first)
            verify(findChild(rail, "EmptyState").visible)
            verify(!findChild(rail, "SetList").visible)
            compare(findChild(rail, "CountPill").text, "0")
        }

        // A failed read is neither empty nor a list: the rail says so, counts "—", and Retry
        // (a real click) runs the view model's command.
        function test_aFailedReadShowsRetryInsteadOfTheEmptyState() {
            const vm = makeViewModel()
            vm.LedgerReadFailed = true
            const rail = makeRail(vm)
            UiTest.render(rail)
            const failed = findChild(rail, "ReadFailed")
            verify(failed.visible)
            verify(!findChild(rail, "EmptyState").visible)
            verify(!findChild(rail, "SetList").visible)
            compare(findChild(rail, "CountPill").text, "\u2014")
            compare(findChild(failed, "LedgerReadFailedBanner").title, "The ledger could not be read.")
            const retry = findChild(failed, "LedgerRetryButton")
            mouseClick(retry, retry.width / 2, retry.height / 2)
            compare(vm.RetryRuns, 1)
            vm.LedgerReadFailed = false
            verify(!failed.visible)
            verify(findChild(rail, "EmptyState").visible)
        }

        function test_rowShowsTheSetsTexts() {
            const vm = makeViewModel()
            const partial = addSet(vm, "SET-8f21a9", { Status: "partial", Pnl: "-3" })
            addSet(vm, "SET-77", { Status: "running", Pnl: "0", Legs: instance.Accounts })
            addSet(vm, "SET-running", { Status: "running", Pnl: null, LatencyMs: null })
            addSet(vm, "SET-gone", { ClosedAtBroker: true, Pnl: null })
            const rail = makeRail(vm)
            const items = rowItems(rail)
            compare(items.length, 4)
            // A set whose profit is not read: the dash in the neutral colour.
            const notRead = findChild(items[2], "PnlText")
            compare(notRead.text, "\u2014")
            compare(notRead.styleClasses, [])
            same(notRead.color, Theme.NorvMutedBrush, "not read")
            // Nor is its latency while no open is confirmed: a dash, never "0ms".
            compare(findChild(items[2], "MetaText").text, "XAUUSD · 0.10 lot · \u2014")
            compare(findChild(items[0], "IdText").text, "SET-8f21a9")
            compare(findChild(items[0], "MetaText").text, "XAUUSD · 0.10 lot · 87ms")
            // The creation as the set log and Home write it: the day, then the local time to the second.
            const created = findChild(items[0], "CreatedText").text
            compare(created, partial.Created)
            verify(/^Feb \d+ · \d\d:\d\d:\d\d$/.test(created), created)
            compare(findChild(items[0], "StatusBadge").text, "partial")
            compare(findChild(items[0], "StatusBadge").kind, 3)
            // A completed set with a leg its broker closed without figures says so, in the neutral kind.
            compare(findChild(items[3], "StatusBadge").text, "closed at broker")
            compare(findChild(items[3], "StatusBadge").kind, 0)
            const loss = findChild(items[0], "PnlText")
            compare(loss.text, "-$3.00")
            compare(loss.styleClasses, ["neg"])
            same(loss.color, Theme.NorvDangerBrush, "loss")
            const even = findChild(items[1], "PnlText")
            compare(even.text, "+$0.00")
            compare(even.styleClasses, ["pos"])
            same(even.color, Theme.NorvAccentBrush, "zero")

            // A pip for each account the set has a leg on: three 16-pixel pips, each 4 over the
            // one before, the first 4 into the padding; two for a two-leg set.
            compare(kids(findChild(items[0], "Pips"), "LegPip").length, 2)
            const pips = kids(findChild(items[1], "Pips"), "LegPip")
            compare(pips.length, 3)
            compare(pips.map(function(p) { return p.width }), [16, 16, 16])
            compare(pips.map(function(p) { return p.x }), [0, 12, 24])
            compare(findChild(items[1], "Pips").x, -4)
            compare(findChild(pips[2], "Letter").text, "E")

            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(items[0], "StatusBadge").text, "部分成交")
            compare(findChild(items[0], "MetaText").text, "XAUUSD · 0.10 手 · 87ms")
            compare(findChild(items[3], "StatusBadge").text, AppSettings.Translate("StatusClosedAtBroker"))
            const createdZh = findChild(items[0], "CreatedText").text
            compare(createdZh, partial.Created)
            verify(createdZh !== created, "the month follows the language: " + createdZh)
            compare(findChild(rail, "Title").text, AppSettings.PsrTitle)
        }

        function test_clickSelectsOneRowAndAReclickChangesNothing() {
            const vm = makeViewModel()
            const a = addSet(vm, "SET-A")
            const b = addSet(vm, "SET-B")
            const rail = makeRail(vm)
            const items = rowItems(rail)
            for (const item of items) {
                verify(!findChild(item, "AccentBar").visible)
                compare(item.styleClasses, [])
            }
            click(items[0])
            compare(vm.SelectRuns, 1)
            verify(a.IsSelected)
            verify(!b.IsSelected)
            verify(findChild(items[0], "AccentBar").visible)
            compare(items[0].styleClasses, ["selected"])
            same(items[0].color, Theme.NorvControlBgBrush, "highlight")

            click(items[1])
            verify(!a.IsSelected)
            verify(b.IsSelected)
            verify(!findChild(items[0], "AccentBar").visible)
            verify(findChild(items[1], "AccentBar").visible)
            compare(vm.SelectedPastSet, b)

            // Again on the selected row: it stays selected, the other stays clear.
            click(items[1])
            compare(vm.SelectRuns, 3)
            verify(b.IsSelected)
            verify(!a.IsSelected)
            verify(findChild(items[1], "AccentBar").visible)
            compare(vm.SelectedPastSet, b)
        }

        function test_replacedViewModelTakesTheClicks() {
            const first = makeViewModel()
            addSet(first, "SET-1")
            const second = makeViewModel()
            const other = addSet(second, "SET-2")
            const rail = makeRail(first)
            rail.viewModel = second
            const items = rowItems(rail)
            compare(items.length, 1)
            click(items[0])
            compare(first.SelectRuns, 0)
            compare(second.SelectRuns, 1)
            verify(other.IsSelected)

            // Another kind of view model: nothing listed, nothing run.
            rail.viewModel = createTemporaryObject(foreignComponent, scene)
            compare(findChild(rail, "CountPill").text, "")
            verify(!findChild(rail, "SetList").visible)
            verify(!findChild(rail, "EmptyState").visible)
        }

        function test_filterButtonIsInertWithItsTooltip() {
            const vm = makeViewModel()
            addSet(vm, "SET-1")
            const rail = makeRail(vm)
            const button = findChild(rail, "FilterButton")
            compare(button.width, 32)
            compare(button.height, 32)
            compare(button.toolTip, "Filter")
            compare(button.command, null)
            compare(findChild(button, "FilterGlyph").name, "FilterVariant")
            mouseClick(button)
            compare(vm.SelectRuns, 0)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(button.toolTip, AppSettings.PsrFilterTooltip)
        }

        function test_longIdIsCutNotWrapped() {
            const vm = makeViewModel()
            addSet(vm, "SET-" + "9".repeat(80))
            const rail = makeRail(vm)
            const id = findChild(rowItems(rail)[0], "IdText")
            verify(id.truncated)
            compare(id.lineCount, 1)
            verify(id.width < rail.width)
        }
    }
}
