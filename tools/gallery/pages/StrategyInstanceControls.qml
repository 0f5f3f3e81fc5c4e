// The strategy list's and the instance screen's building blocks: leg pips at their sizes, the
// strategy logo for each key in both looks, running-instance cards in six states (hedging,
// paused, manual intervention, parked and resumable, ended with and without its
// configuration) and the instance header running and ended.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1240
    height: 950
    color: Theme.NorvAppBgBrush

    readonly property string language: AppSettings.LanguageCode
    // The headers take their view models once these carry the settings object, as the real
    // one does from its construction.
    property bool headersReady: false

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }

    InstanceRowBuilder { id: rows }
    FakeStrategiesIndexViewModel { id: list }
    FakeStrategyInstanceViewModel { id: running }
    FakeStrategyInstanceViewModel { id: ended }

    readonly property var accounts: [
        { server: "ICMarkets-Live07", color: "#2563EB", leg: 1, login: "5512093" },
        { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2, login: "880214" },
        { broker: "Exness", color: "#B97800", leg: 3, login: "3090771" }
    ]
    function row(values) {
        const base = { Id: "inst-7f3a2c", TypeCode: "multi_account_hedge_arbitrage", Label: "Gold A/B spread",
                       Symbol: "XAUUSD", StartedAt: "2025-03-01 09:30:00", Runtime: "1h 05m", Filled: 4,
                       Accounts: accounts.slice(0, 2), Settings: AppSettings, BasisALong: "12", BasisAShort: "-3" }
        for (const k in values)
            base[k] = values[k]
        return rows.make(base)
    }
    readonly property var cardRows: [
        row({ State: 1, RealizedPnl: "1000", FloatingPnl: "234.5" }),
        row({ Id: "inst-91b0e4", State: 0, IsPaused: true, Label: "EURUSD overnight", Symbol: "EURUSD",
              Accounts: accounts, Runtime: "4m 09s", Filled: 0 }),
        row({ Id: "inst-c2d811", State: 2, IsRuntimeManualIntervention: true, NeedsAttention: true,
              RealizedPnl: "-0.004", Runtime: "37s" }),
        row({ Id: "inst-5e6a70", State: 0, IsParked: true, CanResume: true, RealizedPnl: "-3.2" }),
        row({ Id: "inst-0a1b2c", State: 3, HasConfig: true, EndedAt: "2025-03-01 17:45:10",
              RealizedPnl: "86.4", Runtime: "8h 15m", Filled: 12 }),
        row({ Id: "inst-ffe019", State: 3, IsEndedNoPosition: true, EndedAt: "2025-03-02 08:00:00",
              Label: "A very long instance label that cannot fit on the card", Runtime: "2m" }),
    ]

    // The header view models' texts, as the instance screen writes them in each language.
    function fillHeaders() {
        const common = { Settings: AppSettings, Label: "Gold A/B spread", Id: "inst-7f3a2c",
                         StrategyName: AppSettings.TranslateStrategyTypeName("multi_account_hedge_arbitrage") }
        for (const k in common) {
            running.set(k, common[k])
            ended.set(k, common[k])
        }
        running.set("BrokerLine", "ICMarkets-Live07 ↔ Pepperstone-Edge")
        running.set("HasBrokerLine", true)
        running.set("TimestampLabel", AppSettings.Translate("InStartedPrefix") + "2025-03-01 09:30:00")
        running.set("Runtime", "1h 05m")
        running.set("StateLabel", AppSettings.IxFilterHedging)
        running.set("StateKind", 6)
        running.set("IsActive", true)
        running.set("IsPaused", false)
        ended.set("HasBrokerLine", false)
        ended.set("TimestampLabel", AppSettings.Translate("InEndedPrefix") + "2025-03-01 17:45:10")
        ended.set("Runtime", "8h 15m")
        ended.set("StateLabel", AppSettings.IxFilterEnded)
        ended.set("StateKind", 7)
        ended.set("IsActive", false)
        ended.set("IsEnded", true)
    }
    onLanguageChanged: fillHeaders()
    Component.onCompleted: {
        fillHeaders()
        headersReady = true
        // Only the running instance can be paused or stopped; the other active card shows them disabled.
        list.PauseInstanceCommand.acceptedParameter = "inst-7f3a2c"
        list.StopInstanceCommand.acceptedParameter = "inst-7f3a2c"
    }

    ColumnLayout {
        x: 24
        y: 24
        width: page.width - 48
        spacing: 14

        Heading { text: "LegPip · StrategyLogo" }
        RowLayout {
            spacing: 14
            Repeater {
                model: [{ d: 16, t: "I", c: "#ff2563eb" }, { d: 20, t: "P", c: "#ff0e9f6e" },
                        { d: 20, t: "E", c: "#ffb97800" }, { d: 28, t: "?", c: "#ff808080" }, { d: 20, t: "", c: "transparent" }]
                LegPip {
                    required property var modelData
                    Layout.alignment: Qt.AlignVCenter
                    diameter: modelData.d
                    text: modelData.t
                    pipBackground: modelData.c
                }
            }
            Item { implicitWidth: 16 }
            Repeater {
                model: ["Layers", "Pulse", "Lightning", "Filter"]
                StrategyLogo {
                    required property string modelData
                    Layout.alignment: Qt.AlignVCenter
                    iconKey: modelData
                }
            }
            Item { implicitWidth: 16 }
            Repeater {
                model: ["Layers", "Pulse", "Lightning", "Filter"]
                StrategyLogo {
                    required property string modelData
                    Layout.alignment: Qt.AlignVCenter
                    iconKey: modelData
                    isAvailable: false
                }
            }
            Item { implicitWidth: 16 }
            StrategyLogo { Layout.alignment: Qt.AlignVCenter; size: 32; iconSize: 16 }
            StrategyLogo { Layout.alignment: Qt.AlignVCenter; size: 38; iconSize: 22; iconKey: "pulse" }
        }

        Heading { text: "RunningInstanceCard" }
        GridLayout {
            columns: 3
            columnSpacing: 16
            rowSpacing: 16
            Repeater {
                model: page.cardRows
                RunningInstanceCard {
                    required property var modelData
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 380
                    row: modelData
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

        Heading { text: "InstanceHeader" }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headers.implicitHeight
            radius: 12
            color: Theme.NorvPanelBgBrush
            border.width: 1
            border.color: Theme.NorvBorderBrush
            ColumnLayout {
                id: headers
                width: parent.width
                spacing: 0
                InstanceHeader { Layout.fillWidth: true; viewModel: page.headersReady ? running : null }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.NorvBorderBrush }
                InstanceHeader { Layout.fillWidth: true; viewModel: page.headersReady ? ended : null }
            }
        }
    }
}
