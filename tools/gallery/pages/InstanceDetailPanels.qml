// The instance screen's result panels: the running summary (a realised loss under a larger
// floating profit), the ended summary with three legs, the past sets rail with one set
// selected, and the instance's execution-set log with one set expanded.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1480
    height: 1080
    color: Theme.NorvAppBgBrush

    readonly property string language: AppSettings.LanguageCode
    property bool ready: false

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }
    component Panel: Rectangle {
        color: Theme.NorvPanelBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush
        radius: 10
        clip: true
    }

    InstanceRowBuilder { id: rows }
    FakeInstancePanelsViewModel { id: running }
    FakeInstancePanelsViewModel { id: ended }
    FakeInstancePanelsViewModel { id: empty }

    readonly property var instance: rows.make({
        Id: "inst-7f3a2c", Symbol: "XAUUSD", Settings: AppSettings,
        Accounts: [{ server: "ICMarkets-Live07", color: "#2563EB", leg: 1, login: "5512093" },
                   { server: "Pepperstone-Edge", color: "#0E9F6E", leg: 2, login: "880214" },
                   { broker: "Exness", color: "#B97800", leg: 3, login: "3090771" }]
    })

    // The view models' own texts in the language shown, as the instance screen writes them.
    function fill() {
        const common = { Settings: AppSettings, Symbol: "XAUUSD", ThresholdText: "20–35 " + AppSettings.Translate("InPointUnit"),
                         ExitText: "12 " + AppSettings.Translate("InPointUnit"), LotAText: "0.10", LotBText: "0.10",
                         ModeText: AppSettings.Translate("InModeAuto"), FilledText: "4",
                         CreatedAt: "2025-03-01 09:30:00", Runtime: "8h 15m" }
        for (const k in common) {
            running.set(k, common[k])
            ended.set(k, common[k])
        }
        empty.set("Settings", AppSettings)
        running.set("RealizedPnlText", "-$3.20")
        running.set("FloatingPnlSubLine", AppSettings.Translate("InFloatingPnlPrefix") + " +$18.75")
        running.set("HasFloatingPnl", true)
        running.set("PnlIsPositive", true)
        ended.set("PnlText", "+$86.40")
        ended.set("PnlIsPositive", true)
        ended.set("EndedAt", "2025-03-01 17:45:10")
        ended.set("EndedChipText", AppSettings.Translate("InEndedChipFmt").replace("{0}", "user stop"))
        ended.set("IsEnded", true)
        ended.set("Accounts", instance.Accounts)
    }
    onLanguageChanged: fill()

    function leg(role, side, server, color, values) {
        const base = { Ticket: String(82749300 + role), Server: server, ColorHex: color, Role: role, Symbol: "XAUUSD",
                       Side: side, Lot: "0.10", Px: side === "buy" ? "2351.42" : "2351.88", FillMs: 80 + 6 * role,
                       Pnl: side === "buy" ? "31.20" : "-18.40", HasPnl: true, Status: "filled" }
        for (const k in values)
            base[k] = values[k]
        return base
    }
    Component.onCompleted: {
        fill()
        const pips = instance.Accounts.slice(0, 2)
        // Its opens not confirmed yet: no latency read.
        running.addPastSet({ Id: "SET-8f21a9", Status: "running", CreatedAt: "2025-03-02T09:12:00Z", Lot: "0.10",
                             LatencyMs: null, Pnl: "0", Legs: pips })
        const chosen = running.addPastSet({ Id: "SET-77c0d2", Status: "completed", CreatedAt: "2025-03-01T08:40:00Z",
                                            Lot: "0.10", LatencyMs: 92, Pnl: "12.8", Legs: instance.Accounts })
        running.addPastSet({ Id: "SET-5b93e1", Status: "partial", CreatedAt: "2025-02-27T14:02:00Z", Lot: "0.10",
                             LatencyMs: 140, Pnl: "-3.2", Legs: pips })
        running.addPastSet({ Id: "SET-0aa4f7-with-a-very-long-identifier-that-is-cut", Status: "failed",
                             CreatedAt: "2025-02-25T06:15:00Z", Lot: "0.10", LatencyMs: 310, Pnl: "-0.5", Legs: pips })
        running.SelectPastSetCommand.Execute(chosen.Id)

        const acc = [{ Id: "a1", Server: "ICMarkets-Live07", ColorHex: "#2563EB" },
                     { Id: "a2", Server: "Pepperstone-Edge", ColorHex: "#0E9F6E" },
                     { Id: "a3", Broker: "Exness", ColorHex: "#B97800" }]
        ended.reloadSets([
            { Id: "SET-77c0d2", Created: "2025-03-02T09:41:07.125Z", Symbols: ["XAUUSD"], Accounts: acc.slice(0, 2),
              Pnl: "12.80", LatencyMs: 92, Status: "completed",
              Legs: [leg(1, "buy", "ICMarkets-Live07", "#2563EB", { Slip: "-0.02", HasSlippage: true }),
                     leg(2, "sell", "Pepperstone-Edge", "#0E9F6E", { Slip: "0.03", HasSlippage: true })] },
            { Id: "SET-5b93e1", Created: "2025-03-01T16:05:44.310Z", Symbols: ["XAUUSD", "XAGUSD"], Accounts: acc,
              Pnl: "-3.20", LatencyMs: 140, Status: "partial",
              Legs: [leg(1, "buy", "ICMarkets-Live07", "#2563EB", {}), leg(2, "sell", "Pepperstone-Edge", "#0E9F6E", {}),
                     leg(3, "buy", "", "#B97800", { Status: "pending", Pnl: "-1.10" })] },
            { Id: "SET-0aa4f7-with-a-very-long-identifier-that-is-cut-in-its-column", Created: "2025-02-25T06:15:00.000Z",
              Symbols: ["XAUUSD"], Accounts: acc.slice(0, 2), Pnl: "0", LatencyMs: 310, Status: "failed",
              Legs: [leg(1, "buy", "ICMarkets-Live07", "#2563EB", { Status: "rejected", HasPnl: false, Pnl: "0" }),
                     leg(2, "sell", "Pepperstone-Edge", "#0E9F6E", { Status: "canceled", HasPnl: false, Pnl: "0" })] }
        ])
        ended.ToggleInstanceExecutionSetCommand.Execute(ended.setAt(0))
        ready = true
    }

    ColumnLayout {
        x: 24
        y: 24
        width: page.width - 48
        height: page.height - 48
        spacing: 10

        Heading { text: "InstanceSummary" }
        Panel {
            Layout.fillWidth: true
            implicitHeight: runningSummary.implicitHeight
            InstanceSummary { id: runningSummary; width: parent.width; viewModel: page.ready ? running : null }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 18

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10

                Heading { text: "EndedSummary" }
                Panel {
                    Layout.fillWidth: true
                    implicitHeight: endedSummary.implicitHeight
                    EndedSummary { id: endedSummary; width: parent.width; viewModel: page.ready ? ended : null }
                }
                Heading { text: "InstanceExecutionSetsLog" }
                Panel {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    InstanceExecutionSetsLog { anchors.fill: parent; viewModel: page.ready ? ended : null }
                }
                Panel {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 150
                    InstanceExecutionSetsLog { anchors.fill: parent; viewModel: page.ready ? empty : null }
                }
            }
            ColumnLayout {
                Layout.fillWidth: false
                Layout.preferredWidth: 320
                Layout.fillHeight: true
                spacing: 10
                Heading { text: "PastSetsRail" }
                Panel {
                    Layout.preferredWidth: 320
                    Layout.fillHeight: true
                    PastSetsRail { anchors.fill: parent; viewModel: page.ready ? running : null }
                }
                Panel {
                    Layout.preferredWidth: 320
                    Layout.preferredHeight: 200
                    PastSetsRail { anchors.fill: parent; viewModel: page.ready ? empty : null }
                }
            }
        }
    }
}
