import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views
import Norv.Testing.Controls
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
        id: panelComponent
        UnrecordedOrdersPanel { width: 600 }
    }
    Component {
        id: hostComponent
        ScreenHost { anchors.fill: parent }
    }
    Component {
        id: toastsComponent
        ToastHost { anchors.fill: parent }
    }
    Component {
        id: clockComponent
        ManualClock {}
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

        // The shell over the real update service and checker, with the window's toast layer
        // over it; the first check (5 minutes after the start) has found 1.4.0.
        function updateScene(feed) {
            const view = createTemporaryObject(shellComponent, scene, { viewModel: ShellModels.shellWithUpdate(feed) })
            const toasts = createTemporaryObject(toastsComponent, scene, {
                service: ShellModels.updateToasts(), clock: createTemporaryObject(clockComponent, test) })
            const bar = part(view, "UpdateOfferBar")
            compare(bar.visible, false)
            ShellModels.advanceUpdateClock(300)
            tryVerify(() => bar.visible, 60000, "the found update is not offered")
            return { view: view, toasts: toasts, bar: bar, install: part(bar, "UpdateOfferInstallButton") }
        }

        function toastBodies(host) {
            const bodies = []
            const stack = findChild(host, "ToastStack")
            for (let i = 0; i < stack.children.length; ++i) {
                const banner = findChild(stack.children[i], "ToastBanner")
                if (banner) bodies.push(banner.body)
            }
            return bodies
        }

        function test_aSignedInUserInstallsTheUpdateFromTheBarWithRealClicks() {
            const s = updateScene("good")
            compare(part(s.bar, "UpdateOfferText").text,
                    "Version 1.4.0 is ready. Installing closes the program and starts the new version.")
            // The find was told, with words that say where to install it.
            tryVerify(() => toastBodies(s.toasts).indexOf(
                          "v1.4.0 is available — install it now or later from the bar at the top") >= 0, 60000)
            verify(s.bar.y < part(s.view, "TabPages").y)
            // The words follow the language.
            AppSettings.UseChineseCommand.Execute(undefined)
            tryCompare(part(s.bar, "UpdateOfferText"), "text", "版本 1.4.0 已可安装。安装时将关闭程序并启动新版本。", 5000)
            compare(s.install.text, "立即安装")
            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(s.install.text, "Install now")
            verify(s.install.visible)
            verify(s.install.enabled)

            // A double click installs once: the second click meets a running install.
            mouseDoubleClickSequence(s.install)
            tryVerify(() => ShellModels.updateSteps().length === 3, 60000, "the apply did not run")
            compare(ShellModels.updateSteps(), ["shutdown", "helper", "exit 0"])
            compare(ShellModels.packageRequests(), 1)
        }

        function test_aFeedThatIsNoLongerReadableOrACutOffDownloadIsSaidInTheWindow() {
            const cases = [["notJson", "Updates could not be checked: the release feed could not be read (",
                            "This version keeps working."],
                           ["cutOff", "The update download did not complete (", "nothing was installed."]]
            for (const [feed, start, end] of cases) {
                const s = updateScene(feed)
                ShellModels.spoilUpdate()
                mouseClick(s.install)
                tryVerify(() => toastBodies(s.toasts).some(body => body.startsWith(start)), 60000, feed)
                const said = toastBodies(s.toasts).filter(body => body.startsWith(start))
                compare(said.length, 1, feed)
                verify(said[0].endsWith(end), said[0])
                // Nothing closed; the offer stays for another try.
                compare(ShellModels.updateSteps(), [], feed)
                tryVerify(() => s.install.enabled, 60000, feed)
                verify(s.bar.visible, feed)
            }
        }

        function test_thePackageManagersCopySaysItsUpdatesComeThroughThePackageManager() {
            const view = createTemporaryObject(shellComponent, scene, { viewModel: ShellModels.shellWithUpdate("packaged") })
            const bar = part(view, "UpdateOfferBar")
            tryVerify(() => bar.visible, 5000)
            const text = part(bar, "UpdateOfferText")
            compare(text.text, "This copy was installed by the package manager; its updates come through the "
                               + "package manager (for example, apt upgrade).")
            // No button that would do nothing.
            compare(part(bar, "UpdateOfferInstallButton").visible, false)
            AppSettings.UseChineseCommand.Execute(undefined)
            tryVerify(() => text.text.startsWith("此副本由软件包管理器安装"), 5000)
            // Later puts the bar away.
            mouseClick(part(bar, "UpdateOfferLaterButton"))
            tryVerify(() => !bar.visible, 5000)
        }

        function test_ordersTheLedgerDoesNotHoldAreShownOnEveryTabUntilTheyGo() {
            ShellModels.clearUnrecorded()
            const view = createTemporaryObject(shellComponent, scene, { viewModel: ShellModels.shellWithUnrecordedOrders() })
            const panel = part(view, "ShellUnrecordedOrders")
            ShellModels.advanceLedgerClock(0)
            wait(0)
            verify(!panel.visible, "nothing listed: nothing shown")
            compare(panel.height, 0)

            ShellModels.listUnrecorded("acc-A", "880001", "Sell", "0.30")
            ShellModels.listUnrecorded("acc-B", "990007", "Buy", "1.5")
            ShellModels.advanceLedgerClock(2)
            tryVerify(() => panel.visible, 5000)
            compare(part(panel, "UnrecordedOrdersTitle").text, "Open at the broker, not recorded by this program")
            compare(part(panel, "UnrecordedOrderRow_880001").text, "#880001 · XAUUSD · Sell · 0.30 lots · acc-A")
            compare(part(panel, "UnrecordedOrderRow_990007").text, "#990007 · XAUUSD · Buy · 1.5 lots · acc-B")
            verify(part(panel, "UnrecordedOrdersNote").text.indexOf("never closes") >= 0)
            verify(panel.y < part(view, "TabPages").y)

            // Every tab, reached with real clicks, keeps it in view.
            const header = part(view, "AppHeader")
            for (const tab of ["StrategyTab", "HistoryTab", "MineTab", "HomeTab"]) {
                mouseClick(part(header, tab))
                verify(panel.visible, tab)
                verify(panel.height > 0, tab)
            }

            // An instance's panel narrows it to its own accounts.
            const own = createTemporaryObject(panelComponent, scene, { source: view.viewModel.UnrecordedOrders,
                                                                       accountIds: ["acc-B"] })
            tryVerify(() => own.visible, 5000)
            compare(own.rows.length, 1)
            compare(own.rows[0].ticket, "990007")
            const none = createTemporaryObject(panelComponent, scene, { source: view.viewModel.UnrecordedOrders,
                                                                        accountIds: ["acc-C"] })
            verify(!none.visible)
            // On an instance's screen: its own accounts' orders, under a title that says so.
            const instance = { Accounts: [{ AccountId: "acc-A" }, { AccountId: "acc-C" }] }
            const onInstance = createTemporaryObject(panelComponent, scene, { source: view.viewModel.UnrecordedOrders,
                                                                              instance: instance })
            tryVerify(() => onInstance.visible, 5000)
            compare(onInstance.rows.map(function(r) { return r.ticket }), ["880001"])
            compare(part(onInstance, "UnrecordedOrdersTitle").text,
                    "Open at this instance's brokers, not recorded by this program")
            compare(part(panel, "UnrecordedOrdersTitle").text, "Open at the broker, not recorded by this program")

            AppSettings.UseChineseCommand.Execute(undefined)
            tryCompare(part(panel, "UnrecordedOrderRow_880001"), "text", "#880001 · XAUUSD · 卖出 · 0.30 手 · acc-A", 5000)
            compare(part(panel, "UnrecordedOrdersTitle").text, "在经纪商处持仓，本程序未记录")
            compare(part(onInstance, "UnrecordedOrdersTitle").text, "在本实例账户的经纪商处持仓，本程序未记录")

            // Closed by the owner: the next sweep's empty list hides it.
            ShellModels.clearUnrecorded()
            ShellModels.advanceLedgerClock(2)
            tryVerify(() => !panel.visible, 5000)
            verify(!own.visible)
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
