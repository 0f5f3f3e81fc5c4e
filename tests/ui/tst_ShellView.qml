import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Shell

Item {
    id: scene
    width: 1480
    height: 900

    Component {
        id: shellComponent
        ShellView { anchors.fill: parent }
    }
    Component {
        id: hostComponent
        ScreenHost { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "ShellView"
        when: windowShown

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function part(root, name) {
            const found = findChild(root, name)
            verify(found, "no part " + name)
            return found
        }

        function test_theHostShowsTheShellViewForAShell() {
            const host = createTemporaryObject(hostComponent, scene)
            const shell = ShellModels.shell(0)
            host.model = shell
            compare(host.kind, "shell")
            // Built over the next frames, not inside the assignment: the UI thread goes on.
            compare(host.view, null)
            tryVerify(() => host.view !== null, 60000)
            compare(host.view.objectName, "ShellView")
            compare(host.view.viewModel, shell)
        }

        function test_theHeaderTabsSwitchThePagesWithRealClicks() {
            const view = createTemporaryObject(shellComponent, scene, { viewModel: ShellModels.shell(0) })
            const header = part(view, "AppHeader")
            compare(header.height, 56)
            const pages = part(view, "TabPages")
            compare(pages.currentIndex, 0)
            verify(part(view, "HomePage").visible)

            const tabs = [["StrategyTab", 1, "StrategyPage"], ["HistoryTab", 2, "HistoryPage"],
                          ["MineTab", 3, "MinePage"], ["HomeTab", 0, "HomePage"]]
            for (const [tab, index, page] of tabs) {
                mouseClick(part(header, tab))
                compare(view.viewModel.SelectedTab, index, tab)
                compare(pages.currentIndex, index, tab)
                tryVerify(() => part(view, page).visible, 60000, page)
            }
        }

        function test_theLedgerBannerSaysWhatIsUnstoredAndWhyUntilItClears() {
            ShellModels.setLedger(0, false, true)
            const view = createTemporaryObject(shellComponent, scene, { viewModel: ShellModels.shellWithLedgerBanner() })
            const bar = part(view, "LedgerHealthBar")
            const text = part(view, "LedgerHealthText")
            // The folder too small for the ledger is named at sign-in, before anything runs.
            ShellModels.advanceLedgerClock(0)
            tryVerify(() => bar.visible, 5000)
            compare(text.text, "The data folder /data/vorerev has 1.0 MB free; the ledger needs 9.0 MB. "
                               + "Ledger writes may fail on a full disk.")
            verify(bar.y < part(view, "TabPages").y)

            ShellModels.setLedger(3, true, false)
            ShellModels.advanceLedgerClock(2)
            tryCompare(text, "text", "3 ledger writes are not stored yet (disk full). They are kept and offered to "
                                     + "the ledger again.\nThe ledger is damaged: new sets and manual entry are "
                                     + "stopped. Open legs are still managed and closed.", 5000)
            // A language switch writes the banner again at once, before the ledger is read again.
            AppSettings.UseChineseCommand.Execute(undefined)
            verify(text.text.startsWith("3 条账本记录尚未保存（磁盘已满）"), text.text)
            AppSettings.UseEnglishCommand.Execute(undefined)
            verify(text.text.startsWith("3 ledger writes are not stored yet"), text.text)
            AppSettings.UseChineseCommand.Execute(undefined)
            ShellModels.advanceLedgerClock(2)
            tryVerify(() => text.text.startsWith("3 条账本记录尚未保存（磁盘已满）"), 5000)

            ShellModels.setLedger(0, false, false)
            ShellModels.advanceLedgerClock(2)
            tryVerify(() => !bar.visible, 5000)
            compare(text.text, "")
        }

        function test_theMineTabShowsTheDiagnosticsCardInBothLanguages() {
            const view = createTemporaryObject(shellComponent, scene, { viewModel: ShellModels.shell(3) })
            const mine = part(view, "MinePage")
            verify(mine.visible)
            const button = part(mine, "ReportIssueButton")
            verify(button.visible)
            compare(button.text, "Report an issue")
            compare(part(part(mine, "DiagnosticsCard"), "SectionTitle").text, "Diagnostics")
            verify(button.command !== null)
            verify(button.command.CanExecute(undefined))
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(button.text, "报告问题")
            compare(part(part(mine, "DiagnosticsCard"), "SectionTitle").text, "诊断")
        }
    }
}
