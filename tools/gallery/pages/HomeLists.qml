// The Home screen's lists: the execution sets table (one set expanded to its legs, sets of each
// status, a failed set whose second leg was rejected), the set detail with a set, with a set
// whose opens were both refused (its latency not read) and with none,
// and the strategy console with three instances (only the host's active one has live
// Pause and Stop) and with none; Home's own table over a set whose leg's close its broker
// refused, that leg offering its Close.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1740
    height: 1860
    color: Theme.NorvAppBgBrush
    readonly property var closeRefusedHome: TabModels.homeCloseRefused(page)
    readonly property bool settled: closeRefusedHome.Sets.Count === 1

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }

    FakeTerminalViewModel {
        id: home
        activeInstanceId: "inst-7f3a21"
        Component.onCompleted: {
            fillSampleSets(40)
            // The failed set expanded and selected instead of the first, so the detail shows its rejected leg.
            ToggleSetCommand.Execute(setAt(0))
            ToggleSetCommand.Execute(setAt(6))
            addInstance({ Id: "inst-7f3a21", BrokerLine: "IC Markets ↔ Pepperstone", Symbol: "XAUUSD", Legs: 2,
                          State: 1, Runtime: "2h 05m", StartedAt: "2024-05-18 12:01:44", Filled: 14,
                          RealizedPnl: "1200.00", FloatingPnl: "34.56", BasisALong: "12", BasisAShort: "3" })
            addInstance({ Id: "inst-9d04b7", Name: "legacy", BrokerLine: "Pepperstone ↔ IC Markets with a long server name",
                          Symbol: "GBPJPY", Legs: 3, State: 2, Runtime: "59s", StartedAt: "2024-05-18 14:10:31",
                          Filled: 2, RealizedPnl: "-12.50", FloatingPnl: "0", BasisALong: "4", BasisAShort: "2",
                          IsParked: true, NeedsAttention: true, CanResume: true })
            addInstance({ Id: "inst-2c91e0", BrokerLine: "Exness", Symbol: "EURUSD", Legs: 2, State: 0,
                          IsPaused: true, Runtime: "37m", StartedAt: "2024-05-18 13:30:02", Filled: 0,
                          RealizedPnl: "0", FloatingPnl: "0", BasisALong: "1", BasisAShort: "8" })
        }
    }
    FakeTerminalViewModel {
        id: emptyHome
    }
    // Both opens refused: no leg's open was confirmed, so the set has no latency to show. Built
    // again at each language switch, in that language, as the view model's rows would be.
    FakeTerminalViewModel {
        id: refusedHome
        function rebuild() {
            const t = function(key) { return AppSettings.Translate(key) }
            const leg = function(values) {
                const made = legComponent.createObject(refusedHome)
                made.fill(Object.assign({
                    TicketText: "—", RoleLabel: "A", IsLegA: true, AccountPrimaryDisplay: "IC Markets", Initial: "I",
                    AccountSubtitle: "5512093 · MT4", ColorBrush: "#2f6fdf", SideText: t("OrderSideBuy"), PosSide: 0,
                    Symbol: "XAUUSD", LotUnitText: "0.10 lot", PriceText: "2351.42", SlippageText: "—", FillMsText: "—",
                    PnlText: "—", StatusText: t("ExecLogOrderStatusRejected")
                }, values))
                return made
            }
            const legs = [leg({}), leg({ RoleLabel: "B", IsLegA: false, IsLegB: true, AccountPrimaryDisplay: "Pepperstone",
                                         Initial: "P", AccountSubtitle: "7730112 · MT4", ColorBrush: "#d9822b",
                                         SideText: t("OrderSideSell"), PosSide: 1 })]
            const set = setComponent.createObject(refusedHome)
            set.fill({ Id: "SET-refused", Strategy: "inst-7f3a21", StrategyKindDisplay: t("CatHedgingName"),
                       Created: "May 18 · 14:02:11", SymbolsText: "XAUUSD", Orders: legs, AccountChips: legs,
                       LegCountText: t("ExecLogAccountLegsFmt").replace("{0}", "2"), OrderCountText: "2",
                       LatencyMs: null, LatencyText: "—", PnlText: "—", SlippageSummaryText: "—",
                       StatusText: t("ExecLogSetStatusFailed"), StatusKind: 4 })
            setAccountSets([set])
        }
        Component.onCompleted: rebuild()
    }
    readonly property string language: AppSettings.LanguageCode
    onLanguageChanged: refusedHome.rebuild()
    Component { id: setComponent; FakeExecutionSetItem {} }
    Component { id: legComponent; FakeOrderLeg {} }

    ColumnLayout {
        x: 20
        y: 20
        width: page.width - 40
        spacing: 10

        Heading { text: "SetTable · set rows and leg rows" }
        SetTable {
            objectName: "Table"
            Layout.preferredWidth: 1300
            Layout.preferredHeight: 560
            viewModel: home
        }

        Heading { text: "SetTable · Home, a leg whose close the broker refused offers its Close" }
        SetTable {
            objectName: "CloseRefusedTable"
            Layout.preferredWidth: 1300
            Layout.preferredHeight: 230
            viewModel: page.closeRefusedHome
            legCloseCommand: page.closeRefusedHome.CloseLegCommand
        }

        RowLayout {
            spacing: 20

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 10
                Heading { text: "SetDetail · a failed set" }
                SetDetail {
                    Layout.preferredWidth: 600
                    Layout.preferredHeight: 430
                    viewModel: home
                }
                Heading { text: "SetDetail · both opens refused: latency not read" }
                SetDetail {
                    Layout.preferredWidth: 600
                    Layout.preferredHeight: 330
                    viewModel: refusedHome
                }
                Heading { text: "SetDetail · nothing selected" }
                SetDetail {
                    Layout.preferredWidth: 600
                    Layout.preferredHeight: 150
                    viewModel: emptyHome
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 10
                Heading { text: "StrategyConsole · console rows" }
                StrategyConsole {
                    Layout.preferredWidth: 360
                    Layout.preferredHeight: 620
                    viewModel: home
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 10
                Heading { text: "StrategyConsole · no active instance" }
                StrategyConsole {
                    Layout.preferredWidth: 360
                    Layout.preferredHeight: 200
                    viewModel: emptyHome
                }
            }
        }
    }
}
