// Live figures gone stale beside fresh ones: the quote panel with leg A's quote 52 s old (its
// prices and the basis muted, its age on the card), the positions table with leg A's profit
// and price 52 s old (muted, with the age, and the net with it) and the console card whose
// floating profit and basis were worked out from quotes 52 s old, and the same instance's card
// of the strategies list.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1800
    height: 640
    color: Theme.NorvAppBgBrush

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }
    component Frame: Rectangle {
        color: Theme.NorvPanelBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush
        radius: 8
    }

    FakeInstanceDetailViewModel { id: quotes; status: "WaitingEntry" }
    InstanceRowBuilder { id: rows }
    FakeStrategiesIndexViewModel { id: list }
    readonly property var cardRow: rows.make({
        Id: "inst-7f3a21", TypeCode: "multi_account_hedge_arbitrage", Label: "Gold A/B spread", Symbol: "XAUUSD",
        StartedAt: "2025-03-01 09:30:00", Runtime: "2h 05m", Filled: 14, State: 1, RealizedPnl: "1200",
        FloatingPnl: "34.56", BasisALong: "12", BasisAShort: "3", Settings: AppSettings,
        Accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1, login: "5512093" },
                   { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2, login: "880214" }],
        StaleSeconds: 52 })
    FakeInstanceDetailViewModel { id: positions; status: "Hedging" }
    FakeTerminalViewModel {
        id: home
        activeInstanceId: "inst-7f3a21"
        Component.onCompleted: {
            addInstance({ Id: "inst-7f3a21", BrokerLine: "IC Markets ↔ Pepperstone", Symbol: "XAUUSD", Legs: 2,
                          State: 1, Runtime: "2h 05m", StartedAt: "2024-05-18 12:01:44", Filled: 14,
                          RealizedPnl: "1200.00", FloatingPnl: "34.56", BasisALong: "12", BasisAShort: "3",
                          StaleSeconds: 52 })
        }
    }

    Component.onCompleted: {
        quotes.Settings = AppSettings
        positions.Settings = AppSettings
        quotes.setAccounts(2)
        quotes.tick(0, "2315.40", "2315.52")
        quotes.tick(1, "2315.646", "2315.78")
        quotes.advance(40000)
        quotes.tick(1, "2315.70", "2315.82")
        quotes.advance(12000)
        positions.addPosition({ ticket: 50021871, role: 1, side: "BUY", pnl: "118.4", slip: "-0.02", staleSeconds: 52 })
        positions.addPosition({ ticket: 77310492, role: 2, side: "SELL", pnl: "-96.25", slip: "0.05", staleSeconds: 3 })
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        ColumnLayout {
            Layout.preferredWidth: 470
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Heading { text: "QuotePanel · leg A quiet for 52 s" }
            Frame {
                Layout.fillWidth: true
                implicitHeight: quotePanel.implicitHeight
                QuotePanel { id: quotePanel; width: parent.width; viewModel: quotes; settings: AppSettings }
            }
        }
        ColumnLayout {
            Layout.preferredWidth: 460
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Heading { text: "PositionsTable · leg A's figures 52 s old" }
            Frame {
                Layout.fillWidth: true
                implicitHeight: table.implicitHeight
                PositionsTable { id: table; width: parent.width; viewModel: positions }
            }
        }
        ColumnLayout {
            Layout.preferredWidth: 360
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Heading { text: "StrategyConsole · figures 52 s old" }
            StrategyConsole {
                Layout.preferredWidth: 360
                Layout.preferredHeight: 420
                viewModel: home
            }
        }
        ColumnLayout {
            Layout.preferredWidth: 380
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Heading { text: "RunningInstanceCard · figures 52 s old" }
            RunningInstanceCard {
                Layout.preferredWidth: 380
                row: page.cardRow
                settings: AppSettings
                openCommand: list.OpenInstanceCommand
                restartCommand: list.RestartInstanceCommand
                pauseCommand: list.PauseInstanceCommand
                stopCommand: list.StopInstanceCommand
                resumeParkedCommand: list.ResumeInstanceCommand
                endParkedCommand: list.EndInstanceCommand
            }
        }
    }
}
