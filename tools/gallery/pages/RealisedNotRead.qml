// The realised P/L of instances that finished no set: one whose orders were read (nothing booked,
// a known zero) beside one the session just started, not read yet (a dash, never "+$0.00"), on the
// strategies list's card and on Home's console.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1200
    height: 760
    color: Theme.NorvAppBgBrush

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }

    InstanceRowBuilder { id: rows }
    FakeStrategiesIndexViewModel { id: list }
    function card(id, realised) {
        const fields = {
            Id: id, TypeCode: "multi_account_hedge_arbitrage", Label: "Gold A/B spread", Symbol: "XAUUSD",
            StartedAt: "2025-03-01 09:30:00", Runtime: "4m", Filled: 0, State: 0, FloatingPnl: "0",
            BasisALong: "12", BasisAShort: "3", Settings: AppSettings,
            Accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1, login: "5512093" },
                       { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2, login: "880214" }]
        }
        if (realised !== undefined) fields.RealizedPnl = realised
        return rows.make(fields)
    }
    readonly property var readRow: card("inst-7f3a21", "0")
    readonly property var unreadRow: card("inst-2c91e0")
    FakeTerminalViewModel {
        id: home
        activeInstanceId: "inst-7f3a21"
        Component.onCompleted: {
            addInstance({ Id: "inst-7f3a21", BrokerLine: "IC Markets ↔ Pepperstone", Symbol: "XAUUSD", Legs: 2,
                          State: 0, Runtime: "4m", StartedAt: "2024-05-18 12:01:44", Filled: 0,
                          RealizedPnl: "0", FloatingPnl: "0", BasisALong: "12", BasisAShort: "3" })
            addInstance({ Id: "inst-2c91e0", BrokerLine: "Exness ↔ IC Markets", Symbol: "XAUUSD", Legs: 2,
                          State: 0, Runtime: "0s", StartedAt: "2024-05-18 12:05:10", Filled: 0,
                          FloatingPnl: "0", BasisALong: "1", BasisAShort: "8" })
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        Repeater {
            model: [
                { caption: "RunningInstanceCard · read, nothing booked", row: page.readRow },
                { caption: "RunningInstanceCard · not read yet", row: page.unreadRow }
            ]
            delegate: ColumnLayout {
                required property var modelData
                Layout.preferredWidth: 380
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Heading { text: modelData.caption }
                RunningInstanceCard {
                    Layout.preferredWidth: 380
                    row: modelData.row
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
        ColumnLayout {
            Layout.preferredWidth: 360
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Heading { text: "StrategyConsole · read zero, then not read" }
            StrategyConsole {
                Layout.preferredWidth: 360
                Layout.preferredHeight: 720
                viewModel: home
            }
        }
    }
}
