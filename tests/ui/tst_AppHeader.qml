import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Controls

Item {
    id: scene
    width: 1280
    height: 500

    Component {
        id: headerComponent
        AppHeader { width: scene.width }
    }
    Component {
        id: shellComponent
        ShellViewModelStandIn {}
    }

    TestCase {
        id: testCase
        name: "AppHeader"
        when: windowShown

        readonly property var tabNames: ["HomeTab", "StrategyTab", "HistoryTab", "MineTab"]

        function init() {
            AppSettings.UseChineseCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function cleanup() {
            AppSettings.UseChineseCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function makeHeader() {
            const shell = createTemporaryObject(shellComponent, testCase)
            shell.Settings = AppSettings
            const header = createTemporaryObject(headerComponent, scene, { viewModel: shell })
            verify(header)
            UiTest.render(header)
            return header
        }
        function part(header, name) {
            return findChild(header, name) || findChild(header.themeMenu.contentItem, name)
        }
        function activeTabs(header) {
            return tabNames.filter(n => part(header, n).styleClasses.indexOf("active") >= 0)
        }
        function openThemeMenu(header) {
            mouseClick(part(header, "ThemeButton"))
            tryCompare(header.themeMenu, "opened", true, 60000)
        }
        function isOn(row) {
            return row.styleClasses.indexOf("on") >= 0
        }

        function test_oneActiveTabTheFirstThenThePressedOne() {
            const header = makeHeader()
            const shell = header.viewModel
            compare(activeTabs(header), ["HomeTab"])
            // The active tab pressed again runs its command and changes no look.
            mouseClick(part(header, "HomeTab"))
            compare(shell.SelectHomeCommand.runs, 1)
            compare(shell.SelectedTab, 0)
            compare(activeTabs(header), ["HomeTab"])
            mouseClick(part(header, "StrategyTab"))
            compare(shell.SelectStrategyCommand.runs, 1)
            compare(activeTabs(header), ["StrategyTab"])
            mouseClick(part(header, "StrategyTab"))
            compare(shell.strategyInitialLoads, 1)
            mouseClick(part(header, "HistoryTab"))
            mouseClick(part(header, "HistoryTab"))
            compare(shell.historyReloads, 2)
            compare(activeTabs(header), ["HistoryTab"])
            mouseClick(part(header, "MineTab"))
            compare(activeTabs(header), ["MineTab"])
            mouseClick(part(header, "HomeTab"))
            compare(shell.SelectHomeCommand.runs, 2)
            compare(activeTabs(header), ["HomeTab"])
        }

        function test_aRefusedTabCommandMovesNothing() {
            const header = makeHeader()
            header.viewModel.SelectMineCommand.refuses = true
            mouseClick(part(header, "MineTab"))
            compare(header.viewModel.SelectMineCommand.runs, 0)
            compare(activeTabs(header), ["HomeTab"])
        }

        function test_tabLooksChangeOver180Milliseconds() {
            const header = makeHeader()
            const tab = part(header, "StrategyTab")
            const background = findChild(tab, "TabBackground")
            const label = findChild(tab, "TabLabel")
            verify(Qt.colorEqual(label.color, Theme.NorvMutedBrush))
            verify(Qt.colorEqual(background.color, "#00FFFFFF"))
            mouseClick(tab)
            mouseMove(scene, 10, 400)
            UiTest.advanceAnimations(90)
            verify(!Qt.colorEqual(background.color, Theme.NorvControlBgBrush))
            UiTest.advanceAnimations(100)
            verify(Qt.colorEqual(background.color, Theme.NorvControlBgBrush))
            verify(Qt.colorEqual(label.color, Theme.NorvTextBrush))
            verify(tab.height >= 32)
            compare(label.font.pixelSize, 13)
        }

        function test_defaultChineseLabelsAndTheLightRowChosen() {
            const header = makeHeader()
            compare(["HomeTab", "StrategyTab", "HistoryTab", "MineTab"].map(n => part(header, n).text),
                    ["交易账户", "策略", "执行日志", "设置"])
            compare(part(header, "HelpButton").toolTip, "报告问题")
            compare(part(header, "ThemeButton").toolTip, "主题")
            compare(part(header, "UserMenu").signOutCaption, "退出登录")
            openThemeMenu(header)
            verify(isOn(part(header, "LightThemeRow")))
            verify(part(header, "LightThemeRow").contentItem.children[2].children[0].visible)
            verify(!isOn(part(header, "SystemThemeRow")))
            verify(!isOn(part(header, "DarkThemeRow")))
        }

        function test_aThemeRowMovesTheCheckAndTheMenuStays() {
            const header = makeHeader()
            openThemeMenu(header)
            mouseClick(part(header, "DarkThemeRow"))
            verify(AppSettings.IsDarkThemeSelected)
            verify(Theme.IsDark)
            verify(isOn(part(header, "DarkThemeRow")))
            verify(!isOn(part(header, "LightThemeRow")))
            verify(header.themeMenu.opened)
            // The moon whatever the theme.
            compare(findChild(part(header, "ThemeButton"), "ThemeIcon").name, "WeatherNight")
            // The chosen row keeps the control fill while pressed.
            const dark = part(header, "DarkThemeRow")
            mousePress(dark)
            verify(Qt.colorEqual(dark.background.color, Theme.NorvControlBgBrush))
            mouseRelease(dark)
            mouseClick(part(header, "SystemThemeRow"))
            verify(isOn(part(header, "SystemThemeRow")))
            compare(findChild(part(header, "ThemeButton"), "ThemeIcon").name, "WeatherNight")
        }

        function test_aLanguageSwitchRelabelsTheOpenMenu() {
            const header = makeHeader()
            openThemeMenu(header)
            compare(part(header, "ThemeHeader").text, "主题")
            AppSettings.UseEnglishCommand.Execute(undefined)
            verify(header.themeMenu.opened)
            compare(part(header, "ThemeHeader").text, "Theme")
            compare(["SystemThemeRow", "LightThemeRow", "DarkThemeRow"].map(n => part(header, n).text),
                    ["System", "Light", "Dark"])
            compare(part(header, "HomeTab").text, "Accounts")
            compare(part(header, "LanguagePicker").headerText, "Language")
            compare(part(header, "LanguagePicker").selectedLanguage, "en")
        }

        function test_theThemeMenuClosesWhenThePointerLeaves() {
            const header = makeHeader()
            openThemeMenu(header)
            const menuBox = header.themeMenu.background
            const button = part(header, "ThemeButton")
            const buttonBox = button.mapToItem(scene, 0, 0, button.width, button.height)
            const frameBox = menuBox.mapToItem(scene, 0, 0, menuBox.width, menuBox.height)
            compare(frameBox.x + frameBox.width, buttonBox.x + buttonBox.width)
            compare(frameBox.y, buttonBox.y + buttonBox.height + 6)
            verify(frameBox.width >= 180)
            const system = part(header, "SystemThemeRow")
            verify(Qt.colorEqual(system.background.color, "#00FFFFFF"))
            mouseMove(menuBox, menuBox.width / 2, 3)
            mouseMove(system, 20, 10)
            verify(header.themeMenu.opened)
            verify(Qt.colorEqual(system.background.color, Theme.NorvControlBgBrush))
            mouseMove(part(header, "DarkThemeRow"), 20, 10)
            verify(Qt.colorEqual(system.background.color, "#00FFFFFF"))
            verify(header.themeMenu.opened)
            mouseMove(scene, 10, 480)
            tryCompare(header.themeMenu, "opened", false, 60000)
        }

        function test_helpAndSignOutRunTheirCommandsOnce() {
            const header = makeHeader()
            mouseClick(part(header, "HelpButton"))
            compare(header.viewModel.OpenSupportFeedbackCommand.runs, 1)
            const wallet = part(header, "UserMenu")
            compare(findChild(wallet, "ShortAddress").text, header.viewModel.WalletShortAddress)
            mouseClick(findChild(wallet, "WalletPill"))
            tryCompare(wallet.menu, "opened", true, 60000)
            compare(findChild(wallet.menu.contentItem, "NanoIdLine").text, header.viewModel.WalletNanoIdLine)
            mouseClick(findChild(wallet.menu.contentItem, "SignOutItem"))
            compare(header.viewModel.LogoutCommand.runs, 1)
            verify(!wallet.menu.opened)
        }

        function test_theBarIs56HighWithItsContentCentred() {
            const header = makeHeader()
            compare(header.height, 56)
            for (const name of ["HeaderLogo", "TabBar", "ToolGroup"]) {
                const item = part(header, name)
                const box = item.mapToItem(header, 0, 0, item.width, item.height)
                fuzzyCompare(box.y + box.height / 2, 28, 0.6)
            }
        }
    }
}
