import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 900
    height: 520

    Component { id: accountComponent; FakeTerminalAccountItem {} }
    Component { id: viewModelComponent; FakeTerminalAccountsViewModel { Component.onCompleted: Settings = AppSettings } }
    Component { id: bareViewModelComponent; FakeTerminalAccountsViewModel {} }
    Component { id: panelComponent; AccountPanel { width: 880; height: 500 } }
    Component { id: foreignComponent; QtObject { property string label: "not a view model" } }

    TestCase {
        name: "AccountPanel"
        when: windowShown

        readonly property var labelNames: ["disconnectLabel", "connectLabel", "removeLabel", "connectionLabel",
            "balanceLabel", "equityLabel", "floatingPnlLabel", "marginLabel", "freeMarginLabel", "marginLevelLabel"]

        // Panels let go of their view model before the test's rows and commands go.
        property var panels: []
        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        function cleanup() {
            for (const p of panels)
                p.viewModel = null
            panels = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function makeAccount(conn) {
            const account = createTemporaryObject(accountComponent, scene)
            account.fill("5512093", "IC Markets", "ICMarkets-Live07", "MT4")
            account.setConnState(conn)
            return account
        }
        function selected(conn) {
            const vm = createTemporaryObject(viewModelComponent, scene)
            const account = makeAccount(conn)
            vm.SelectedAccount = account
            const panel = createTemporaryObject(panelComponent, scene, { viewModel: vm })
            panels.push(panel)
            return { vm: vm, account: account, panel: panel }
        }

        function test_withoutAUsableViewModelTheFallbackLabelsAndNoAccount_data() {
            return [
                { tag: "missing", make: function() { return null } },
                { tag: "foreign", make: function() { return createTemporaryObject(foreignComponent, scene) } },
                { tag: "settings-less", make: function() { return createTemporaryObject(bareViewModelComponent, scene) } },
            ]
        }
        function test_withoutAUsableViewModelTheFallbackLabelsAndNoAccount(data) {
            AppSettings.UseChineseCommand.Execute(undefined)
            const vm = data.make()
            const panel = createTemporaryObject(panelComponent, scene, { viewModel: vm })
            compare(panel.panelSettings, FallbackSettings)
            compare(panel.disconnectLabel, FallbackSettings.AccountActionDisconnect)
            compare(panel.marginLevelLabel, FallbackSettings.StatLabelMarginLevel)
            verify(!findChild(panel, "AccountContent").visible)
        }

        function test_aLanguageSwitchRelabelsAllTen() {
            const c = selected(0)
            compare(c.panel.panelSettings, AppSettings)
            const english = labelNames.map(function(n) { return c.panel[n] })
            compare(english, ["Disconnect", "Connect", "Remove", "CONNECTION", "BALANCE", "EQUITY",
                              "FLOATING P/L", "MARGIN", "FREE MARGIN", "MARGIN LEVEL"])
            AppSettings.UseChineseCommand.Execute(undefined)
            for (let i = 0; i < labelNames.length; ++i) {
                const now = c.panel[labelNames[i]]
                verify(now !== english[i] && now !== "", labelNames[i] + " follows the language")
                compare(now, AppSettings[["AccountActionDisconnect", "AccountActionConnect", "AccountActionRemove",
                    "StatLabelConnection", "StatLabelBalance", "StatLabelEquity", "StatLabelFloatingPnl",
                    "StatLabelMargin", "StatLabelFreeMargin", "StatLabelMarginLevel"][i]])
            }
            // The shown captions follow too.
            compare(findChild(findChild(c.panel, "RemoveButton"), "Caption").text, AppSettings.AccountActionRemove)
            compare(findChild(findChild(c.panel, "MarginLevelCell"), "Label").text, AppSettings.StatLabelMarginLevel)
        }

        function test_toggleShowsConnectOrDisconnectByState_data() {
            return [
                { tag: "online", conn: 0, icon: "LinkOff", caption: "Disconnect", dot: "NorvAccentBrush" },
                { tag: "connecting", conn: 1, icon: "LinkPlus", caption: "Connect", dot: "#B97800" },
                { tag: "offline", conn: 2, icon: "LinkPlus", caption: "Connect", dot: "NorvMutedBrush" },
                { tag: "auth error", conn: 3, icon: "LinkPlus", caption: "Connect", dot: "NorvDangerBrush" },
            ]
        }
        function test_toggleShowsConnectOrDisconnectByState(data) {
            const c = selected(data.conn)
            const toggle = findChild(c.panel, "ToggleButton")
            compare(findChild(toggle, "Icon").name, data.icon)
            compare(findChild(toggle, "Caption").text, data.caption)
            const expected = data.dot.startsWith("#") ? data.dot : Theme[data.dot]
            verify(Qt.colorEqual(findChild(c.panel, "StateDot").color, expected))
            verify(Qt.colorEqual(findChild(findChild(c.panel, "ConnectionCell"), "Value").color, expected))
        }

        function test_buttonsRunTheItemsCommands() {
            const c = selected(0)
            mouseClick(findChild(c.panel, "ToggleButton"))
            compare(c.account.toggleRuns, 1)
            compare(c.account.removeRuns, 0)
            mouseClick(findChild(c.panel, "RemoveButton"))
            compare(c.account.removeRuns, 1)
            compare(c.account.toggleRuns, 1)
        }

        function test_removeHoverTurnsDangerAndToggleHoverOnlyFills() {
            const c = selected(0)
            const remove = findChild(c.panel, "RemoveButton")
            const toggle = findChild(c.panel, "ToggleButton")
            mouseMove(remove, remove.width / 2, remove.height / 2)
            tryVerify(function() { return remove.isPointerOver }, 60000)
            verify(Qt.colorEqual(remove.presenterBackground, Theme.NorvDangerSoftBrush))
            verify(Qt.colorEqual(remove.presenterBorderBrush, Theme.NorvDangerBrush))
            verify(Qt.colorEqual(findChild(remove, "Icon").color, Theme.NorvDangerBrush))
            verify(Qt.colorEqual(findChild(remove, "Caption").color, Theme.NorvDangerBrush))
            mouseMove(toggle, toggle.width / 2, toggle.height / 2)
            tryVerify(function() { return toggle.isPointerOver && !remove.isPointerOver }, 60000)
            verify(Qt.colorEqual(toggle.presenterBackground, Theme.NorvControlBgBrush))
            verify(Qt.colorEqual(toggle.presenterBorderBrush, Theme.NorvBorderBrush))
            verify(Qt.colorEqual(findChild(toggle, "Caption").color, Theme.NorvTextBrush))
            verify(Qt.colorEqual(remove.presenterBackground, "transparent"))
        }

        function test_zeroFloatingCountsAsUp() {
            const c = selected(0)
            const cell = findChild(c.panel, "FloatingPnlCell")
            c.account.setText("FloatingPnlText", "+$0.00")
            c.account.setText("FloatingPctText", "+0.00%")
            verify(Qt.colorEqual(findChild(cell, "Value").color, Theme.NorvAccentBrush))
            verify(Qt.colorEqual(findChild(cell, "Delta").color, Theme.NorvAccentBrush))
            compare(findChild(cell, "Value").text, "+$0.00")
            compare(findChild(cell, "Delta").text, "+0.00%")
        }

        // The broker line's facts wrap like words; a "·" stands only between two facts on one
        // line, never at a line's start or end, and nothing overlaps.
        function test_theBrokerLineSeparatesOnlyFactsSideBySide_data() {
            return [
                { tag: "one line", width: 880, separators: 2 },
                { tag: "wrapped", width: 300 },
                { tag: "one fact a line", width: 150 },
                { tag: "no broker", width: 300, texts: { Broker: "" } },
                { tag: "no leverage", width: 880, texts: { LeverageDisplay: "" }, separators: 1 },
                { tag: "no leverage, wrapped", width: 260, texts: { LeverageDisplay: "" } },
                { tag: "no state", width: 880, texts: { ConnText: "" }, separators: 1 },
            ]
        }
        function test_theBrokerLineSeparatesOnlyFactsSideBySide(data) {
            const c = selected(0)
            for (const name in data.texts || {})
                c.account.setText(name, data.texts[name])
            c.panel.width = data.width
            const line = findChild(c.panel, "MetaLine")
            UiTest.render(c.panel)
            const shown = []
            for (let i = 0; i < line.children.length; ++i) {
                const item = line.children[i]
                if (item.visible && item.width > 0)
                    shown.push({ name: item.objectName, left: item.x, right: item.x + item.width,
                                 middle: item.y + item.height / 2, separator: item.objectName === "MetaSeparator" })
            }
            const lines = {}
            for (const item of shown) {
                const key = Math.round(item.middle)
                lines[key] = (lines[key] || []).concat([item])
            }
            let separators = 0
            for (const key in lines) {
                const row = lines[key].sort((a, b) => a.left - b.left)
                verify(!row[0].separator, "a line starts with a separator: " + JSON.stringify(row))
                verify(!row[row.length - 1].separator, "a line ends with a separator: " + JSON.stringify(row))
                for (let i = 1; i < row.length; ++i) {
                    verify(row[i].left >= row[i - 1].right, "overlap: " + JSON.stringify(row))
                    verify(!(row[i].separator && row[i - 1].separator), "two separators: " + JSON.stringify(row))
                }
                for (const item of row) {
                    if (item.separator)
                        ++separators
                    else if (row.length > 1)
                        verify(item.right <= line.width + 0.5, item.name + " beyond the line")
                }
            }
            if (data.separators !== undefined) {
                compare(Object.keys(lines).length, 1, "one line")
                compare(separators, data.separators)
            } else {
                verify(Object.keys(lines).length > 1, "the line wraps")
            }
            verify(line.height >= Object.keys(lines).length * findChild(c.panel, "Broker").implicitHeight,
                   "the lines take their height")
        }

        function test_aSelectionChangeShowsTheNewAccountAndClearingHidesIt() {
            const c = selected(0)
            compare(findChild(c.panel, "Title").text, "ICMarkets-Live07")
            compare(findChild(c.panel, "AccountNumber").text, "#5512093")
            compare(findChild(c.panel, "PlatformText").text, "MT4")
            const other = makeAccount(2)
            other.fill("881", "Pepperstone", "", "MT5")
            c.vm.SelectedAccount = other
            compare(findChild(c.panel, "Title").text, "Pepperstone")
            compare(findChild(findChild(c.panel, "BalanceCell"), "Value").text, "$10,000.00")
            c.vm.SelectedAccount = null
            verify(!findChild(c.panel, "AccountContent").visible)
        }
    }
}
