import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Item {
    id: scene
    width: 400
    height: 600

    Component { id: accountComponent; FakeTerminalAccountItem {} }
    Component { id: viewModelComponent; FakeTerminalAccountsViewModel { Component.onCompleted: Settings = AppSettings } }
    Component { id: panelComponent; BoundAccountsPanel { width: 280; height: 560 } }

    TestCase {
        name: "BoundAccountsPanel"
        when: windowShown

        property var panels: []
        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        function cleanup() {
            for (const p of panels)
                p.viewModel = null
            panels = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function make() {
            const vm = createTemporaryObject(viewModelComponent, scene)
            const rows = [["5512093", "IC Markets", "ICMarkets-Live07", "MT4"],
                          ["881204", "Pepperstone", "Pepperstone-Edge", "MT5"],
                          ["300777", "Exness", "Exness-Real9", "MT4"]]
            const accounts = rows.map(function(r) {
                const a = createTemporaryObject(accountComponent, scene)
                a.fill(r[0], r[1], r[2], r[3])
                return a
            })
            vm.setAccounts(accounts)
            const panel = createTemporaryObject(panelComponent, scene, { viewModel: vm })
            panels.push(panel)
            waitForItemPolished(findChild(panel, "AccountList"))
            return { vm: vm, accounts: accounts, panel: panel, list: findChild(panel, "AccountList") }
        }
        function titles(list) {
            const out = []
            for (let i = 0; i < list.count; ++i) {
                list.currentIndex = i
                out.push(findChild(list.currentItem, "RowTitle").text)
            }
            return out
        }

        function test_typingNarrowsAtEachKeyAndABlankSearchListsAll() {
            const c = make()
            compare(c.list.count, 3)
            const box = findChild(c.panel, "SearchBox")
            mouseClick(box)
            keyClick(Qt.Key_E)
            compare(c.vm.SearchText, "e")
            compare(c.list.count, 3)   // every server holds an e
            keyClick(Qt.Key_X)
            compare(c.vm.SearchText, "ex")
            compare(titles(c.list), ["Exness-Real9"])
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            compare(c.vm.SearchText, "")
            compare(c.list.count, 3)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            compare(c.vm.SearchText, "  ")
            compare(c.list.count, 3, "blanks are trimmed")
            compare(c.vm.searchWrites, 6, "one write per keystroke")
        }

        function test_exactlyOneSegmentIsOn() {
            const c = make()
            const all = findChild(c.panel, "FilterAll")
            const mt5 = findChild(c.panel, "FilterMt5")
            const mt4 = findChild(c.panel, "FilterMt4")
            compare(all.contentItem.text, "All")
            verify(all.x < mt5.x && mt5.x < mt4.x)
            const on = function() { return [all, mt5, mt4].filter(function(b) { return b.styleClasses.indexOf("rrSegBtnOn") >= 0 }) }
            compare(on(), [all])
            mouseClick(mt4)
            compare(on(), [mt4])
            compare(titles(c.list), ["ICMarkets-Live07", "Exness-Real9"])
            // Hovering the active segment keeps its background.
            mouseMove(mt4, 5, 5)
            tryVerify(function() { return mt4.isPointerOver }, 60000)
            verify(Qt.colorEqual(mt4.presenterBackground, Theme.NorvAppBgBrush))
            mouseClick(mt5)
            compare(on(), [mt5])
            compare(titles(c.list), ["Pepperstone-Edge"])
        }

        function test_aClickOnARowSelectsItEvenWhenSelected() {
            const c = make()
            c.list.currentIndex = 1
            const row = c.list.currentItem
            mouseClick(row)
            compare(c.vm.SelectedAccount, c.accounts[1])
            compare(c.vm.selectRuns, 1)
            mouseClick(row)
            compare(c.vm.selectRuns, 2)
            compare(c.vm.SelectedAccount, c.accounts[1])
            compare(c.list.count, 3)
        }

        function test_anEmptyListShowsNoPlaceholder() {
            const c = make()
            c.vm.setAccounts([])
            compare(c.list.count, 0)
            let shown = 0
            for (let i = 0; i < c.list.contentItem.children.length; ++i)
                if (c.list.contentItem.children[i].visible)
                    ++shown
            compare(shown, 0)
        }

        function test_languageSwitchAndBindButton() {
            const c = make()
            compare(findChild(c.panel, "Title").text, "Bound Accounts")
            compare(findChild(c.panel, "BindText").text, AppSettings.BindAccount)
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(c.panel, "Title").text, AppSettings.BoundAccountsTitle)
            compare(findChild(c.panel, "FilterAll").contentItem.text, AppSettings.FilterAll)
            compare(findChild(c.panel, "SearchPlaceholder").text, AppSettings.SearchAccountPlaceholder)
            mouseClick(findChild(c.panel, "BindButton"))
            compare(c.vm.openRuns, 1)
            verify(c.vm.IsBindModalOpen)
        }
    }
}
