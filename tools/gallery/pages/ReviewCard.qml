// The wizard's review card: on the left with leg C in use and three start checks that block
// the start; on the right with legs A and B only, one leg without an account and nothing
// blocking.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1580
    height: 1040
    color: Theme.NorvAppBgBrush

    readonly property bool chinese: AppSettings.LanguageCode.indexOf("zh") === 0
    // The cards take the wizards once these carry the settings object, as the real one does
    // from its construction.
    property bool ready: false

    FakeStrategyWizardViewModel { id: full }
    FakeStrategyWizardViewModel { id: pair }

    // The wizard's own derived texts, in the language shown.
    function fill(wizard) {
        wizard.catalogName = chinese ? "跨账户对冲" : "Cross-account hedge"
        wizard.setTexts({
            Product: "XAUUSD",
            DirectionLabel: "A long · B short",
            ExecutionModeText: chinese ? "自动" : "Auto",
            ExecutionCadenceText: chinese ? "N 次 · 5 组，间隔 10 秒" : "N times · 5 sets, 10 s apart",
            EntryBandText: chinese ? "30–500点" : "30–500 points",
            ExitPolicyLabel: chinese ? "自动 · 持仓 ≥ 5 分钟" : "Auto · hold ≥ 5 min",
            EntryQualityGuardSummaryText: chinese ? "15 点" : "15 pips",
            AuditProductLine: chinese ? "两条腿均交易 XAUUSD — 产品已核对" : "Both legs trade XAUUSD — product reconciled",
            AuditMarginLine: (chinese ? "可用保证金足以支持 " : "Free margin sufficient for ")
                             + wizard.LegALotText + " / " + wizard.LegBLotText + (chinese ? " 手" : " lot")
        })
    }
    onChineseChanged: if (ready) { fill(full); fill(pair); fillChecks() }
    function fillChecks() {
        full.reviewBlockingLines = chinese
            ? ["B 腿需要选择账户和品种。", "A 腿与 B 腿使用同一账户。", "C 腿账户不能与 A 腿相同。"]
            : ["Leg B requires an account and a symbol.",
               "Leg A and leg B use the same account; a hedge needs two different accounts, one on each side.",
               "Leg C account must differ from leg A."]
    }

    Component.onCompleted: {
        for (const wizard of [full, pair]) {
            wizard.SetSettings(AppSettings)
            wizard.utcOffsetHours = 8
            wizard.AllowedHoursStart = 8
            wizard.AllowedHoursEnd = 20
            wizard.LatencyBudget = 1000
            wizard.MarketMaxSpreadPoints = "2.25"
            wizard.setTexts({ LegALotText: "0.10", LegBLotText: "0.25", LegCLotText: "0.10" })
            wizard.OpenFailureProtection.ActionKey = "pause"
            wizard.OpenFailureProtection.MaxCount = 3
            wizard.EntryQualityFailureProtection.ActionKey = "stop"
            wizard.EntryQualityFailureProtection.MaxCount = 2
            wizard.CloseOrdersKey = "profitable"
            wizard.CloseFailureProtection.ActionKey = "stop"
            wizard.CloseFailureProtection.MaxCount = 3
            wizard.SurvivorModeKey = "immediate"
        }
        full.LegA.Account = full.makeAccount({ accountId: "acc-1", login: "5512093", server: "Northwind-Live3",
                                               broker: "Northwind Markets", color: "#2563EB" })
        full.LegA.Symbol = "XAUUSD"
        full.LegB.Account = full.makeAccount({ accountId: "acc-2", login: "880214", server: "Harbor-Edge",
                                               broker: "Harbor Capital", color: "#0E9F6E" })
        full.LegB.Symbol = "XAUUSD.m"
        full.UseLegC = true
        full.LegC.Account = full.makeAccount({ accountId: "acc-3", server: "", broker: "Summit FX", color: "#B97800" })
        full.LegC.Symbol = "XAUUSD"
        full.EntryQualityGuardEnabled = true
        full.BackupTriggerEvents.append("execution-set-closed")
        full.BackupTriggerEvents.append("account-stop-out")
        full.BackupDirectionModeKey = "fixed"
        full.BackupFixedDirectionKey = "sell"
        full.BackupTpEnabled = true
        full.BackupTakeProfitPoints = "30"
        pair.LegA.Account = pair.makeAccount({ accountId: "acc-1", login: "5512093", server: "Northwind-Live3",
                                               broker: "Northwind Markets", color: "#2563EB" })
        pair.LegA.Symbol = "XAUUSD"
        fill(full)
        fill(pair)
        fillChecks()
        ready = true
    }

    Row {
        x: 24
        y: 24
        spacing: 40

        ReviewCard {
            objectName: "FullCard"
            width: 740
            viewModel: page.ready ? full : null
        }
        ReviewCard {
            objectName: "PairCard"
            width: 740
            viewModel: page.ready ? pair : null
        }
    }
}
