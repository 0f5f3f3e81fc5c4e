// The instance screen's view model over hand-built rows and a scripted strategy host: what its
// texts and flags read, which commands may run, what a tick and a guard report change, and that
// disposal ends every feed and timer.

#include "../../engine/HedgingConfigSamples.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"
#include "InstanceTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Testing/Ui/FakeInstancePanelsViewModel.h"
#include "Norv/Testing/Ui/FakeStrategyInstanceViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::Instance::ScriptedSession;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::BasisEntrySide;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyInstanceItem;
using Norv::Vorerev::App::Services::StrategyInstanceState;
using Norv::Vorerev::App::Services::ToastMessage;
using Norv::Vorerev::App::Services::ToastService;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel;
using Status = Norv::Vorerev::Engine::StrategyInstanceStatus;
namespace Engine = Norv::Vorerev::Engine;

// The clock starts here, every row starts here and most ticks carry this stamp, so a run time read
// in a test is exactly what the test advanced the clock by. Row repeats the same moment as stored
// text.
const Instant T0 = Instant::FromUtc(2026, 3, 2, 9);

// Prices and amounts are parsed from text, so 2000.10 is exactly that and the point arithmetic of
// the tests carries no binary rounding.
Decimal D(const char* text) { return Decimal::Parse(text); }

// Holds one view model at a time over a session, clock, UI queue and toast service that outlive
// it. Time moves only when a test advances m_clock, and what the model posts takes effect only
// when m_ui is drained or pumped, so a test can look at the state before and after a hand-over.
class InstanceViewModelTest : public ::testing::Test {
protected:
    // English is set first because most expected texts are written out in it. Body and severity of
    // a toast are stored side by side, so the same index in both vectors belongs to one message.
    InstanceViewModelTest() {
        m_settings.SetLanguage(AppLanguage::English);
        m_toastSubscription = m_toasts->Messages().Subscribe([this](const ToastMessage& message) {
            m_toastTexts.push_back(message.Body);
            m_toastKinds.push_back(message.Severity);
        });
    }
    // The model goes first, while the clock, queue and session it uses are still there; then work
    // still on other threads is brought to its end by pumping the queue. The toast subscription is
    // ended by hand because the vectors its callback fills are declared after it and would be
    // destroyed before it.
    ~InstanceViewModelTest() override {
        DisposeModel();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_toastSubscription.Dispose();
    }

    // A row as the instance service builds it: id SI-1, two accounts, started at T0.
    StrategyInstanceItem* Row(StrategyInstanceState state, std::shared_ptr<const Engine::HedgingConfig> config,
                              const QString& symbol = QStringLiteral("XAUUSD"), int accounts = 2) {
        // The parent m_owner keeps the row alive for the whole test, so a row stays valid after
        // its model has been replaced or disposed.
        auto* row = new StrategyInstanceItem(&m_owner);
        row->SetId(QStringLiteral("SI-1"));
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetLabel(QStringLiteral("Gold pair"));
        row->SetSymbol(symbol);
        row->SetStartedAt(QStringLiteral("2026-03-02 09:00:00"));
        row->SetStartedAtUtc(T0);
        row->SetConfig(std::move(config));
        std::vector<StrategyAccount*> chips;
        for (int i = 0; i < accounts; ++i) {
            auto* account = new StrategyAccount();
            account->SetAccountId(QStringLiteral("acc-%1").arg(i));
            // Legs are numbered from 1 here while the account ids start at acc-0 and OnLegTick
            // counts legs from 0: leg A is acc-0, leg 1 and tick index 0.
            account->SetLeg(i + 1);
            chips.push_back(account);
        }
        row->SetAccounts(chips);
        row->SetState(state);
        return row;
    }
    static std::shared_ptr<const Engine::HedgingConfig> Config() {
        return std::make_shared<const Engine::HedgingConfig>(Engine::Testing::SampleConfig());
    }
    // Differs from the sample in entry and exit alone: no automatic entry, one direction, a range
    // whose ends are both 50, and a manual close. The rest, the quote age limit among it, stays as
    // the sample has it.
    static std::shared_ptr<const Engine::HedgingConfig> ManualConfig() {
        auto config = Engine::Testing::SampleConfig();
        config.EntryRule->AutoEntry = false;
        config.EntryRule->Direction = Engine::EntryDirection::AShortBLong;
        config.EntryRule->BasisRange = Engine::BasisRangeConfig{50, 50};
        config.CloseRule->Mode = Engine::CloseMode::Manual;
        return std::make_shared<const Engine::HedgingConfig>(config);
    }

    // Replaces the current model, so a reference from an earlier call dangles after the next one;
    // tests finish with the first model before they make the second. The row argument is built by
    // the caller and survives the change.
    StrategyInstanceViewModel& Make(StrategyInstanceItem* row) {
        DisposeModel();
        StrategyInstanceViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Time = m_clock;
        deps.Toasts = m_toasts;
        deps.UiPost = m_ui;
        deps.Logger = m_log;
        // The two callbacks stand for the navigation: going back is counted, and a restart keeps
        // the very pointer it was handed, so a test can compare identity and not just content.
        m_model = std::make_unique<StrategyInstanceViewModel>(
            row, &m_settings, deps, [this] { ++m_backs; },
            [this](std::shared_ptr<const Engine::HedgingConfig> config) { m_restarts.push_back(std::move(config)); });
        return *m_model;
    }
    // Waits for the asynchronous disposal to complete before the object is freed, since its
    // coroutines still use it until then. Without a model it does nothing, so a test may dispose
    // by itself and the destructor may call it again.
    void DisposeModel() {
        if (!m_model) return;
        QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
    }
    // Runs a command to its end. The continuation returns through the UI queue, so the queue must
    // be pumped or the command would never be done. The cast is unchecked: pass only commands that
    // are AsyncRelayCommand. A failed ASSERT leaves this helper, not the calling test.
    void Run(Norv::Vorerev::App::CommandBase* command) {
        auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync());
        ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return run.Result->Done; }));
        ASSERT_FALSE(run.Result->Error);
    }
    bool Can(Norv::Vorerev::App::CommandBase* command) const { return command->CanExecute(QVariant()); }
    // Arms, waits past a double click, confirms.
    void ForceClose(StrategyInstanceViewModel& vm) {
        Run(vm.ForceCloseCommand());
        // One second lies between two limits: long enough not to count as a double click, and well
        // inside the three seconds for which the command stays armed.
        m_clock->Advance(TimeSpan::FromSeconds(1));
        Run(vm.ForceCloseCommand());
    }

    // Declared first and so destroyed last: the rows parented to it are still there when the
    // members below, the model among them, are destroyed.
    QObject m_owner;
    AppSettingsViewModel m_settings;
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(T0);
    // Collects what is posted to the UI thread. Drain runs it and returns how many posts it ran,
    // which is how tests prove that a burst was handed over once.
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    // Scripted answers go in and call counts come out. Its Host says which instance the engine
    // holds and in which status, and its Events is the stream the model listens to.
    std::shared_ptr<ScriptedSession> m_session = std::make_shared<ScriptedSession>();
    std::shared_ptr<Norv::Testing::CapturingLogger> m_log = std::make_shared<Norv::Testing::CapturingLogger>("instance");
    std::shared_ptr<ToastService> m_toasts = std::make_shared<ToastService>();
    Norv::Base::Subscription m_toastSubscription;
    std::vector<QString> m_toastTexts;
    std::vector<Norv::Vorerev::App::StatusKind> m_toastKinds;
    std::unique_ptr<StrategyInstanceViewModel> m_model;
    int m_backs = 0;
    // What each restart was handed, in order.
    std::vector<std::shared_ptr<const Engine::HedgingConfig>> m_restarts;
};

// ---- Texts

TEST_F(InstanceViewModelTest, RuntimeReadsLiveUntilTheRowEndsThenItsStoredText) {
    struct Case {
        TimeSpan Elapsed;
        const char* Expected;
    };
    // Two units at most: 61 s is 1m 01s and 185 min is 3h 05m, with the smaller unit padded to two
    // digits. Hours do not roll over into days, and a negative span, as from a clock set back,
    // reads as zero.
    for (const auto& c : std::vector<Case>{{TimeSpan::FromSeconds(59), "59s"},
                                           {TimeSpan::FromSeconds(61), "1m 01s"},
                                           {TimeSpan::FromMinutes(185), "3h 05m"},
                                           {TimeSpan::FromHours(26), "26h 00m"},
                                           {TimeSpan::FromSeconds(-5), "0s"}}) {
        EXPECT_EQ(StrategyInstanceViewModel::FormatLiveRuntime(c.Elapsed), QString::fromUtf8(c.Expected));
    }
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    m_clock->Advance(TimeSpan::FromSeconds(61));
    EXPECT_EQ(vm.Runtime(), "1m 01s");

    // An ended row brings its run time as stored text. The two hours that pass afterwards must not
    // show, or a finished run would seem to go on.
    auto* ended = Row(StrategyInstanceState::Ended, Config());
    ended->SetRuntime(QStringLiteral("4m"));
    auto& endedVm = Make(ended);
    m_clock->Advance(TimeSpan::FromHours(2));
    EXPECT_EQ(endedVm.Runtime(), "4m");
}

TEST_F(InstanceViewModelTest, ConfigurationTextsFollowTheRulesAndTheLanguage) {
    auto& automatic = Make(Row(StrategyInstanceState::Waiting, Config()));
    // The two ends of the entry range, joined by an en dash; the lower one comes back below as
    // EntryMinDouble.
    EXPECT_EQ(automatic.ThresholdText(), "30–500 points");
    EXPECT_EQ(automatic.ExitText(), "≥5 min hold · set profit ≥ 10.00");
    EXPECT_EQ(automatic.ExitTargetPill(), "Auto exit · ≥5 min hold · set profit ≥ 10.00");
    EXPECT_EQ(automatic.ModePill(), "Auto-execute");
    EXPECT_EQ(automatic.LotAText(), "0.10");
    EXPECT_EQ(automatic.ForceCloseButtonHint(), m_settings.Translate("InForceCloseHedgeHint"));
    EXPECT_EQ(automatic.BasisChartEntrySide(), BasisEntrySide::Both);
    EXPECT_DOUBLE_EQ(automatic.EntryMinDouble(), 30.0);

    // Attached after the first reads, so that only the notices of the language change are counted.
    NotifyRecorder notices(&automatic);
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(automatic.ThresholdText(), "30–500点");
    EXPECT_EQ(automatic.ExitText(), "持仓 ≥5 分钟 · 组盈利 ≥ 10.00");
    // Each text that is put together from translated words must be announced by the model itself
    // when the language changes, and once: a missing notice leaves the old language on screen, a
    // second one costs a needless update.
    for (const char* name : {"ThresholdText", "ExitText", "ModeText", "FloatingPnlSubLine", "EndedChipText",
                             "StateLabel", "ForceCloseButtonText"}) {
        EXPECT_EQ(notices.Count(QString::fromLatin1(name)), 1) << name;
    }
    m_settings.SetLanguage(AppLanguage::English);

    auto& manual = Make(Row(StrategyInstanceState::Waiting, ManualConfig()));
    // With 50 at both ends the range is written as a single figure, not as 50–50.
    EXPECT_EQ(manual.ThresholdText(), "50 points");
    EXPECT_EQ(manual.ExitText(), m_settings.Translate("InExitManual"));
    EXPECT_EQ(manual.ExitTargetPill(), m_settings.Translate("InExitManualPill"));
    EXPECT_EQ(manual.ForceCloseButtonHint(), m_settings.Translate("InForceCloseHedgeManualHint"));
    // The configured direction AShortBLong leaves one side for the chart to mark; the automatic
    // sample above allows both.
    EXPECT_EQ(manual.BasisChartEntrySide(), BasisEntrySide::ShortOnly);
    EXPECT_FALSE(manual.AutoExecute());
    EXPECT_TRUE(manual.IsManualClose());
}

// The header's exit figure and the pill state the stored rule as the engine applies it: a
// condition that is off names nothing, the amount is money of leg A's deposit currency.
TEST_F(InstanceViewModelTest, ExitTextsStateTheStoredCloseRuleInBothLanguages) {
    // One stored close rule and the four texts it must give: the header's figure and the pill,
    // each in English and in Chinese. The flags are set on the configuration as they stand, so a
    // condition can be off while its amount or time is still stored.
    struct Rule {
        bool Manual;
        bool Hold;
        int HoldSeconds;
        bool Profit;
        const char* Currency;  // "" when the account has not reported one
        const char* ExitEn;
        const char* PillEn;
        const char* ExitZh;
        const char* PillZh;
    };
    // 300 s is written as 5 min, but 90 s stays in seconds because minutes would lose the half.
    // With both conditions off the text says so and does not stay empty. In the last row both
    // conditions are on, yet the manual mode wins and neither is named.
    const Rule rules[] = {
        {false, true, 300, true, "USD", "≥5 min hold · set profit ≥ 10.00 USD", "Auto exit · ≥5 min hold · set profit ≥ 10.00 USD",
         "持仓 ≥5 分钟 · 组盈利 ≥ 10.00 USD", "自动出场 · 持仓 ≥5 分钟 · 组盈利 ≥ 10.00 USD"},
        // The profit condition off: the stored amount is not promised.
        {false, true, 300, false, "USD", "≥5 min hold", "Auto exit · ≥5 min hold", "持仓 ≥5 分钟", "自动出场 · 持仓 ≥5 分钟"},
        {false, true, 90, false, "", "≥90 s hold", "Auto exit · ≥90 s hold", "持仓 ≥90 秒", "自动出场 · 持仓 ≥90 秒"},
        {false, false, 300, true, "EUR", "set profit ≥ 10.00 EUR", "Auto exit · set profit ≥ 10.00 EUR",
         "组盈利 ≥ 10.00 EUR", "自动出场 · 组盈利 ≥ 10.00 EUR"},
        {false, false, 300, true, "", "set profit ≥ 10.00", "Auto exit · set profit ≥ 10.00", "组盈利 ≥ 10.00",
         "自动出场 · 组盈利 ≥ 10.00"},
        {false, false, 300, false, "USD", "automatic, no conditions", "Auto exit · automatic, no conditions",
         "自动，未设条件", "自动出场 · 自动，未设条件"},
        {true, true, 300, true, "USD", "Manual", "Manual exit", "手动", "手动出场"},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(std::string(r.ExitEn) + " / " + r.Currency);
        auto config = Engine::Testing::SampleConfig();
        config.CloseRule->Mode = r.Manual ? Engine::CloseMode::Manual : Engine::CloseMode::Automatic;
        auto& conditions = *config.CloseRule->Automatic->Conditions;
        conditions.MinHoldingEnabled = r.Hold;
        conditions.MinHoldingSeconds = r.HoldSeconds;
        conditions.MinProfitEnabled = r.Profit;
        // The platform is registered under leg A's account id before the model is made, so that
        // the model's feeds can find it. It is leg A's deposit currency that the profit amount is
        // written in.
        auto platform = std::make_shared<Norv::Testing::FakePlatform>(Norv::Vorerev::Core::AccountId("acc-0"));
        m_session->Platforms["acc-0"] = platform;
        m_settings.SetLanguage(AppLanguage::English);
        auto& vm = Make(Row(StrategyInstanceState::Waiting, std::make_shared<const Engine::HedgingConfig>(config)));
        // Feeds are attached asynchronously. The account update below has to wait for them,
        // because an update published with nobody subscribed yet could be missed and the currency
        // would stay empty.
        QSignalSpy ready(&vm, &StrategyInstanceViewModel::FeedsReady);
        ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return ready.count() > 0; }));
        // An empty currency stands for an account that has not reported: nothing is published, and
        // the amount must then appear without a code and not with a guessed one.
        if (*r.Currency != '\0') {
            Norv::Vorerev::Platforms::Abstractions::BrokerAccountInfo info;
            info.BaseCurrencyKnown = true;
            info.Balance = Norv::Vorerev::Core::Money(D("1000"), r.Currency);
            platform->PublishAccountUpdate(info);
            // The update is posted to the UI queue; until it is drained the texts still lack the
            // currency.
            m_ui->Drain();
        }
        EXPECT_EQ(vm.ExitText(), r.ExitEn);
        EXPECT_EQ(vm.ExitTargetPill(), r.PillEn);
        // The same model is read again after the switch, so both the words and the currency
        // already received must survive a change of language.
        m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_EQ(vm.ExitText(), r.ExitZh);
        EXPECT_EQ(vm.ExitTargetPill(), r.PillZh);
        // The model is ended before its platform is let go, and the map is emptied so that the
        // next rule starts with a fresh account that has reported nothing.
        DisposeModel();
        m_session->Platforms.clear();
    }
    m_settings.SetLanguage(AppLanguage::English);
}

// The realised figure is coloured by its own sign, never by the total's; unread is neutral.
TEST_F(InstanceViewModelTest, TheRealisedFigureFollowsItsOwnSign) {
    auto* row = Row(StrategyInstanceState::Waiting, Config());
    auto& vm = Make(row);
    // No realised figure has been read so far: neither flag may be set, or an unknown amount would
    // be coloured as a gain or a loss.
    EXPECT_FALSE(vm.RealizedPnlIsPositive());
    EXPECT_FALSE(vm.RealizedPnlIsNegative());
    row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("-3")));
    // The total is -3 + 8 = 5 and so positive, while the realised part alone is a loss. The second
    // half turns this round: 4 - 9 = -5.
    row->SetFloatingPnl(D("8"));
    EXPECT_TRUE(vm.PnlIsPositive());
    EXPECT_TRUE(vm.RealizedPnlIsNegative());
    EXPECT_FALSE(vm.RealizedPnlIsPositive());
    row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("4")));
    row->SetFloatingPnl(D("-9"));
    EXPECT_TRUE(vm.PnlIsNegative());
    EXPECT_TRUE(vm.RealizedPnlIsPositive());
    // A zero that was really read has no sign either, so it is as neutral as an unread figure.
    row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("0")));
    EXPECT_FALSE(vm.RealizedPnlIsPositive());
    EXPECT_FALSE(vm.RealizedPnlIsNegative());
}

TEST_F(InstanceViewModelTest, StateTextsFollowTheMappingOfTheRowWhileTheEngineHostsSomethingElse) {
    struct Case {
        StrategyInstanceState State;
        const char* SubLabel;
        BadgeKind Kind;
        bool Active;
        const char* Label;
    };
    // The engine is busy with another instance. Its status must not leak into this row, so all
    // that follows has to come from the row's own state and sub label.
    m_session->Host->Hold("SI-OTHER", Status::Hedging);
    // How a sub label joins the state word: an empty one adds nothing, and one that repeats the
    // state is replaced, so Hedging with Hedging reads as Hedging · Open. One that already begins
    // with the state word does not get it a second time.
    for (const auto& c : std::vector<Case>{
             {StrategyInstanceState::Waiting, "", BadgeKind::Waiting, true, "Waiting"},
             {StrategyInstanceState::Hedging, "Hedging", BadgeKind::Hedging, true, "Hedging · Open"},
             // A row that needs attention (open legs among them) never reads as ended.
             {StrategyInstanceState::NeedsAttention, "", BadgeKind::Failed, true, "Needs attention"},
             {StrategyInstanceState::NeedsAttention, "Open positions", BadgeKind::Failed, true,
              "Needs attention · Open positions"},
             // A set left to the user: the state word once, and no "un-hedged" without one open leg.
             {StrategyInstanceState::NeedsAttention, "Needs attention · un-hedged leg — close at broker",
              BadgeKind::Failed, true, "Needs attention · open legs — close at broker"},
             {StrategyInstanceState::Ended, "Stopped by user", BadgeKind::Ended, false, "Ended · Stopped by user"},
         }) {
        auto* row = Row(c.State, Config());
        row->SetSubLabel(QString::fromUtf8(c.SubLabel));
        auto& vm = Make(row);
        EXPECT_EQ(vm.StateKind(), c.Kind) << c.Label;
        EXPECT_EQ(vm.IsActive(), c.Active) << c.Label;
        // Ended is the exact opposite of active; a row that needs attention is active and keeps
        // what an active row shows.
        EXPECT_EQ(vm.IsEnded(), !c.Active) << c.Label;
        EXPECT_EQ(vm.StateLabel(), QString::fromUtf8(c.Label));
    }
}

TEST_F(InstanceViewModelTest, AParkedRowShowsItsPositionsAndUnreadFiguresAsADash) {
    // Parked and in need of attention with two fills: the positions have to stay visible although
    // the state is not hedging, because the user has to deal with them.
    auto* row = Row(StrategyInstanceState::NeedsAttention, Config());
    row->SetIsParked(true);
    row->SetNeedsAttention(true);
    row->SetFilled(2);
    row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("4")));
    auto& vm = Make(row);
    EXPECT_TRUE(vm.ShowPositionsPanel());
    EXPECT_TRUE(vm.ShowStateCols());
    EXPECT_FALSE(vm.IsEnded());
    // Realised 4.00 plus a floating part of zero that still counts as known.
    EXPECT_EQ(vm.PnlText(), "+$4.00");

    NotifyRecorder notices(&vm);
    // From here the floating part is unknown. The total turns into a dash, since 4.00 alone would
    // pass for the whole result, while the realised part keeps its own figure.
    row->SetIsFloatingPnlKnown(false);
    row->SetIsFilledKnown(false);
    EXPECT_EQ(vm.PnlText(), "—");
    EXPECT_EQ(vm.FloatingPnlText(), "—");
    EXPECT_EQ(vm.RealizedPnlText(), "+$4.00");
    // The floating line is still shown, with the dash in it; hiding it would look as if nothing
    // were open.
    EXPECT_TRUE(vm.HasFloatingPnl());
    EXPECT_EQ(vm.FilledText(), "—");
    for (const char* name : {"PnlText", "FloatingPnlText", "FilledText"}) {
        EXPECT_GE(notices.Count(QString::fromLatin1(name)), 1) << name;
    }
}

TEST_F(InstanceViewModelTest, TheEnginesStatusOutranksTheRowWhileItHostsThisInstance) {
    auto* row = Row(StrategyInstanceState::Ended, Config());
    auto& vm = Make(row);
    EXPECT_TRUE(vm.IsEnded());
    // The row says ended, but the engine holds this very id. The getters ask the host when they
    // are read, so its status counts at once, without an event or a drain.
    m_session->Host->Hold("SI-1", Status::Paused);
    EXPECT_TRUE(vm.IsWaiting());
    EXPECT_TRUE(vm.IsPaused());
    EXPECT_EQ(vm.StateLabel(), "Waiting · Paused");
    // The time label follows the engine as well: it gives the start and not an end.
    EXPECT_EQ(vm.TimestampLabel(), m_settings.Translate("InStartedPrefix") + "2026-03-02 09:00:00");
}

TEST_F(InstanceViewModelTest, PnlAndChipTextsOfTheEdgeValues) {
    // No configuration at all: the texts and the chart side must still have values, here Both for
    // the entry side.
    auto* row = Row(StrategyInstanceState::Ended, nullptr);
    auto& vm = Make(row);
    // A dash means that nothing was read. It has to stay distinct from the known zero of the next
    // step, which is written as an amount with a plus sign.
    EXPECT_EQ(vm.PnlText(), "—") << "nothing read yet";
    row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("0")));
    EXPECT_EQ(vm.PnlText(), "+$0.00") << "a zero read, as the card writes it";
    EXPECT_EQ(vm.PositionsNetText(), "+$0.00");
    EXPECT_TRUE(vm.PositionsNetIsPositive());
    EXPECT_EQ(vm.EndedChipText(), "Ended");
    EXPECT_EQ(vm.BasisChartEntrySide(), BasisEntrySide::Both);
    // The number in the feeds text is that of the row's accounts, two here.
    EXPECT_EQ(vm.FeedsText(), m_settings.Translate("InFeedsTextFmt").replace("{0}", "2"));

    NotifyRecorder notices(&vm);
    // The total is 0 - 12.5. The minus stands before the currency sign and the amount is filled up
    // to two decimals.
    row->SetFloatingPnl(D("-12.5"));
    EXPECT_EQ(vm.PnlText(), "-$12.50");
    EXPECT_EQ(vm.FloatingPnlSubLine(), m_settings.Translate("InFloatingPnlPrefix") + " -$12.50");
    EXPECT_TRUE(vm.HasFloatingPnl());
    // One floating change moves several derived values. Each must be announced, but how often is
    // left open, so the check is for at least one notice.
    for (const char* name : {"PnlText", "PnlIsNegative", "RealizedPnlText", "FloatingPnlText", "HasFloatingPnl",
                             "FloatingPnlSubLine"}) {
        EXPECT_GE(notices.Count(QString::fromLatin1(name)), 1) << name;
    }
}

TEST_F(InstanceViewModelTest, StoredPropertiesAnnounceOnlyAChange) {
    auto& vm = Make(Row(StrategyInstanceState::Ended, Config()));
    NotifyRecorder notices(&vm);
    // The value is already false: a setter that announced regardless would make everything bound
    // to it update for nothing.
    vm.SetHasOrphanLegs(false);
    EXPECT_TRUE(notices.Names().isEmpty());
    // Open un-hedged legs close the gate of the stop command, so the flag has to make that command
    // ask its gate again; without the signal the button would keep its old look.
    QSignalSpy stopChanges(vm.StopCommand(), &Norv::Vorerev::App::CommandBase::CanExecuteChanged);
    // One flag, four notices: the flag itself and the three values computed from it.
    vm.SetHasOrphanLegs(true);
    EXPECT_EQ(notices.Count("HasOrphanLegs"), 1);
    EXPECT_EQ(notices.Count("ShowStateCols"), 1);
    EXPECT_EQ(notices.Count("ShowPositionsPanel"), 1);
    EXPECT_EQ(notices.Count("CanManualEntryOpen"), 1);
    EXPECT_EQ(stopChanges.count(), 1);
    EXPECT_TRUE(vm.ShowStateCols());
    EXPECT_TRUE(vm.ShowPositionsPanel());

    notices.Clear();
    ASSERT_TRUE(vm.HasManualEntry());
    auto* panel = vm.ManualEntry();
    // The setter must not delete the panel it lets go of, since the same pointer is put back two
    // steps later. Two changes make two notices for the panel and two for the flag derived from
    // it.
    vm.SetManualEntry(nullptr);
    EXPECT_FALSE(vm.HasManualEntry());
    vm.SetManualEntry(panel);
    EXPECT_TRUE(vm.HasManualEntry());
    EXPECT_EQ(notices.Count("ManualEntry"), 2);
    EXPECT_EQ(notices.Count("HasManualEntry"), 2);
}

// ---- Commands

TEST_F(InstanceViewModelTest, EachCommandRunsOnlyInTheStatesItServes) {
    // One engine status and the four gates it must give. The flags stand in the order pause, stop,
    // force close, manual entry.
    struct Case {
        const char* Host;  // the id the engine holds ("" for none)
        Status EngineStatus;
        bool Pause, Stop, ForceClose, Manual;
    };
    // Without this instance in the engine nothing may run. Manual entry is open in the wait for an
    // entry alone, force close while hedging alone. Opening and closing can be stopped but not
    // paused, and stopping or finished takes no further command.
    const std::vector<Case> cases{
        {"", Status::WaitingEntry, false, false, false, false},
        {"SI-OTHER", Status::Hedging, false, false, false, false},
        {"SI-1", Status::Initializing, false, true, false, false},
        {"SI-1", Status::WaitingEntry, true, true, false, true},
        {"SI-1", Status::Cooldown, true, true, false, false},
        {"SI-1", Status::Paused, true, true, false, false},
        {"SI-1", Status::Opening, false, true, false, false},
        {"SI-1", Status::Hedging, true, true, true, false},
        {"SI-1", Status::Closing, false, true, false, false},
        {"SI-1", Status::Stopping, false, false, false, false},
        {"SI-1", Status::Finished, false, false, false, false},
    };
    // One model serves all cases: the gates are asked afresh each time, so a changed host status
    // shows without building the model again.
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    for (const auto& c : cases) {
        // An empty id in the table becomes no instance at all, which is not the same as an
        // instance with an empty name.
        m_session->Host->Hold(std::string(c.Host).empty() ? std::nullopt : std::optional<std::string>(c.Host),
                              c.EngineStatus);
        const std::string what = std::string(c.Host) + " " + Engine::ToString(c.EngineStatus);
        EXPECT_EQ(Can(vm.PauseCommand()), c.Pause) << what;
        EXPECT_EQ(Can(vm.StopCommand()), c.Stop) << what;
        EXPECT_EQ(Can(vm.ForceCloseCommand()), c.ForceClose) << what;
        EXPECT_EQ(vm.CanManualEntryOpen(), c.Manual) << what;
    }
    // Hedging would allow a stop, as the table shows, so what closes the gate here can only be the
    // flag for un-hedged legs.
    m_session->Host->Hold("SI-1", Status::Hedging);
    vm.SetHasOrphanLegs(true);
    EXPECT_FALSE(Can(vm.StopCommand())) << "un-hedged legs: stop waits for them";
    EXPECT_TRUE(Can(vm.BackCommand()));
    EXPECT_FALSE(Can(vm.RestartCommand())) << "not ended";
}

TEST_F(InstanceViewModelTest, RestartHandsTheRowsConfigurationOnlyForAnEndedRowThatHasOne) {
    auto config = Config();
    auto& vm = Make(Row(StrategyInstanceState::Ended, config));
    ASSERT_TRUE(Can(vm.RestartCommand()));
    vm.RestartCommand()->Execute(QVariant());
    ASSERT_EQ(m_restarts.size(), 1U);
    // Compares pointers: the restart gets the row's own configuration object, not a copy.
    EXPECT_EQ(m_restarts[0], config);
    // Ended as before but without a configuration: there is nothing to start from, so the gate
    // stays shut. Going back does not depend on that.
    auto& without = Make(Row(StrategyInstanceState::Ended, nullptr));
    EXPECT_FALSE(Can(without.RestartCommand()));
    without.BackCommand()->Execute(QVariant());
    EXPECT_EQ(m_backs, 1);
}

TEST_F(InstanceViewModelTest, PauseResumesAPausedInstanceAndPausesARunningOne) {
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    // One command for both directions. Which request goes out is decided by the engine's status at
    // the press: waiting leads to a pause, paused to a resume.
    Run(vm.PauseCommand());
    EXPECT_EQ(m_session->Host->Pauses, 1);
    m_session->Host->Hold("SI-1", Status::Paused);
    Run(vm.PauseCommand());
    EXPECT_EQ(m_session->Host->Resumes, 1);
    // Still the one pause from before: a resume must not send a pause along with it.
    EXPECT_EQ(m_session->Host->Pauses, 1);
}

TEST_F(InstanceViewModelTest, AStopWhoseInstanceChangedMeanwhileSendsNothing) {
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    // The plain case first. It shows that a stop gets through when the instance is unchanged, so
    // the unchanged count further down means a refusal and not a dead command.
    Run(vm.StopCommand());
    EXPECT_EQ(m_session->StopCalls, 1);
    // The press still sees this instance; by the time the worker asks, another one runs.
    m_session->Host->HoldOffUiThread("SI-2");
    // The gate is asked on the UI thread and still finds SI-1, so it cannot catch the change. The
    // id has to be checked once more right before the request is sent, or the stop would hit SI-2.
    ASSERT_TRUE(Can(vm.StopCommand()));
    Run(vm.StopCommand());
    EXPECT_EQ(m_session->StopCalls, 1);
    // A request that is dropped this way leaves one line in the log, so that a press without
    // effect can be explained later.
    EXPECT_EQ(m_log->Containing("not sent").size(), 1U);
    // Pause checks the same way.
    Run(vm.PauseCommand());
    EXPECT_EQ(m_session->Host->Pauses, 0);
}

// A stop that could not close a leg leaves it to the user: the screen says so at once, as a
// danger, and an ended stop tells nothing of its own.
TEST_F(InstanceViewModelTest, AStopThatLeavesALegOpenTellsTheUserTheInstanceNeedsThem) {
    // Each outcome of a stop with the toasts expected for it; an empty list means that the model
    // must stay silent.
    const std::pair<Engine::StopOutcome, std::vector<QString>> cases[] = {
        {Engine::StopOutcome::Ended, {}},
        {Engine::StopOutcome::LeftToUser,
         {QStringLiteral("Stopped, but a leg could not be closed and is still open at its broker. The instance needs "
                         "your attention: close the leg from its row, or in the broker terminal.")}},
    };
    auto& vm = Make(Row(StrategyInstanceState::Hedging, Config()));
    for (const auto& [outcome, told] : cases) {
        m_toastTexts.clear();
        m_toastKinds.clear();
        // Set again for each round, so that both stops begin from an instance the engine holds as
        // hedging.
        m_session->Host->Hold("SI-1", Status::Hedging);
        m_session->StopAnswer = outcome;
        Run(vm.StopCommand());
        EXPECT_EQ(m_toastTexts, told);
        if (!told.empty()) {
            // The one message is a danger and not a warning, since a leg is left open and the user
            // has to act on it.
            EXPECT_EQ(m_toastKinds, std::vector{Norv::Vorerev::App::StatusKind::Danger});
        }
    }
}

TEST_F(InstanceViewModelTest, ForceCloseArmsThenSendsOnTheSecondPressAndDisarmsByItself) {
    auto& vm = Make(Row(StrategyInstanceState::Hedging, Config()));
    m_session->Host->Hold("SI-1", Status::Hedging);
    // The first press only arms. Text and hint of the button change to ask for the confirmation,
    // and nothing is sent.
    Run(vm.ForceCloseCommand());
    EXPECT_TRUE(vm.ForceCloseArmed());
    EXPECT_EQ(vm.ForceCloseButtonText(), m_settings.Translate("InForceCloseHedgeConfirm"));
    EXPECT_EQ(vm.ForceCloseButtonHint(), m_settings.Translate("InForceCloseHedgeConfirmHint"));
    // The window is 3000 ms: after 2999 the command is still armed, one more millisecond ends it.
    // The drain is needed because the timer hands its result over on the UI queue.
    m_clock->Advance(TimeSpan::FromMilliseconds(2999));
    m_ui->Drain();
    EXPECT_TRUE(vm.ForceCloseArmed());
    m_clock->Advance(TimeSpan::FromMilliseconds(1));
    m_ui->Drain();
    EXPECT_FALSE(vm.ForceCloseArmed()) << "the window passed";
    EXPECT_EQ(m_session->CloseCalls, 0);

    // Both presses fall on the same moment of the clock, which is what a double click looks like.
    // The second must not confirm, or a nervous click would close real positions.
    Run(vm.ForceCloseCommand());
    Run(vm.ForceCloseCommand());
    EXPECT_TRUE(vm.ForceCloseArmed()) << "the second click of a double click only arms";
    EXPECT_EQ(m_session->CloseCalls, 0);
    m_clock->Advance(TimeSpan::FromSeconds(1));
    Run(vm.ForceCloseCommand());
    // Sending uses the arming up, so a further press starts again with the first step.
    EXPECT_FALSE(vm.ForceCloseArmed());
    EXPECT_EQ(m_session->CloseCalls, 1);
    ASSERT_EQ(m_toastTexts.size(), 1U);
    EXPECT_EQ(m_toastTexts[0], "Close request sent to broker.");
    // The old window's timer does not disarm a later arm.
    Run(vm.ForceCloseCommand());
    m_clock->Advance(TimeSpan::FromSeconds(1));
    m_ui->Drain();
    EXPECT_TRUE(vm.ForceCloseArmed());
}

TEST_F(InstanceViewModelTest, ForceCloseOutcomesBecomeTheirToasts) {
    using Reason = Engine::ManualOrderRejectReason;
    // An answer of the engine with the severity and the text of the toast it must become.
    struct Case {
        Engine::ManualCloseResult Answer;
        Norv::Vorerev::App::StatusKind Kind;
        const char* Text;
    };
    // Reasons with a wording of their own keep the engine's detail in brackets, as in
    // (status=Closing). Another reason, such as a stale quote, falls back to a general text with
    // the name of the reason and its detail, so no refusal passes without a toast.
    const std::vector<Case> cases{
        // Sent, not done: what the broker made of it comes later.
        {Engine::ManualCloseResult::Ok(), Norv::Vorerev::App::StatusKind::Info, "Close request sent to broker."},
        {Engine::ManualCloseResult::Rejected(Reason::NoActiveExecutionSet, "no_active_set"),
         Norv::Vorerev::App::StatusKind::Warning, "Close request not sent — no active set (no_active_set)."},
        {Engine::ManualCloseResult::Rejected(Reason::StatusNotEligible, "status=Closing"),
         Norv::Vorerev::App::StatusKind::Warning, "Close request not sent — strategy is not hedging (status=Closing)."},
        {Engine::ManualCloseResult::Rejected(Reason::QuoteStale, "age=900"), Norv::Vorerev::App::StatusKind::Warning,
         "Close request rejected (QuoteStale / age=900)."},
    };
    auto& vm = Make(Row(StrategyInstanceState::Hedging, Config()));
    m_session->Host->Hold("SI-1", Status::Hedging);
    for (const auto& c : cases) {
        m_toastTexts.clear();
        m_toastKinds.clear();
        m_session->CloseAnswer = c.Answer;
        // Arms and confirms in full each time. The send disarms the command, so every case starts
        // from the same state.
        ForceClose(vm);
        ASSERT_EQ(m_toastTexts.size(), 1U) << c.Text;
        EXPECT_EQ(m_toastTexts[0], QString::fromUtf8(c.Text));
        EXPECT_EQ(m_toastKinds[0], c.Kind) << c.Text;
    }
}

TEST_F(InstanceViewModelTest, ManualEntryExistsForTwoLegsAndBothDirectionsShareOneGate) {
    // Three accounts: a long and a short leg are not defined between them, so there is no panel
    // for manual entry.
    EXPECT_FALSE(Make(Row(StrategyInstanceState::Waiting, Config(), QStringLiteral("XAUUSD"), 3)).HasManualEntry());
    auto* row = Row(StrategyInstanceState::Waiting, Config());
    auto& vm = Make(row);
    ASSERT_TRUE(vm.HasManualEntry());
    auto* aLong = vm.ManualEntry()->ALongBShort()->OpenCommand();
    auto* aShort = vm.ManualEntry()->AShortBLong()->OpenCommand();
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    EXPECT_FALSE(Can(aLong)) << "no basis yet";
    // Long A buys at A's ask and sells at B's bid: 2000.50 - 2000.10 = 0.40, or 40 points of 0.01.
    // Short A is the other way round: 2000.00 - 2000.60 = -0.60, or -60 points. Both need quotes
    // of both legs.
    vm.OnLegTick(0, D("2000.00"), D("2000.10"), T0);
    vm.OnLegTick(1, D("2000.50"), D("2000.60"), T0);
    m_ui->Drain();
    EXPECT_EQ(vm.ManualEntry()->ALongBShort()->BasisText(), "+40p");
    EXPECT_EQ(vm.ManualEntry()->AShortBLong()->BasisText(), "-60p");
    ASSERT_TRUE(Can(aLong));
    ASSERT_TRUE(Can(aShort));

    // Holds the open request inside the session, so that the gates can be looked at while it is
    // under way.
    Norv::Testing::OperationBlocker door;
    m_session->Door = [&] { door.Enter({}); };
    auto first = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(aLong)->ExecuteAsync());
    // Waits until the request has reached the session. Without this the checks below could run
    // before the open has really begun.
    door.WaitUntilEntered();
    EXPECT_FALSE(Can(aShort)) << "one open at a time, whichever direction";
    EXPECT_FALSE(Can(aLong));
    // Must come before the wait for the result: with the door shut the command cannot finish and
    // the pump would run out.
    door.Release();
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return first.Result->Done; }));
    EXPECT_EQ(m_session->OpenCalls, 1);
    ASSERT_EQ(m_toastTexts.size(), 1U);
    EXPECT_EQ(m_toastTexts[0], "Manual open · A long · B short → submitted to broker.");

    // The door is a local of this test while the session belongs to the fixture and lives longer,
    // so the callback that refers to it is taken out. The next open then runs through without a
    // stop.
    m_session->Door = nullptr;
    // The next open gets a refusal, to show that its text names the direction in question and the
    // detail of the engine.
    m_session->OpenAnswer =
        Engine::ManualOpenResult::Rejected(Engine::ManualOrderRejectReason::ExecutionSetActive, "active_set=S-1");
    // Notices that leave the availability as it was keep the accepted open's gate shut.
    vm.SetHasOrphanLegs(true);
    row->SetState(StrategyInstanceState::Hedging);
    m_ui->Drain();
    // The engine itself would still allow an entry. The two commands are shut for another reason:
    // an open was accepted, and a second one before the engine has moved on could double the
    // position.
    EXPECT_TRUE(vm.CanManualEntryOpen());
    EXPECT_FALSE(Can(aShort));
    EXPECT_FALSE(Can(aLong));
    // The engine leaving the wait is a change, and so is its coming back: the gate opens.
    m_session->Host->Hold("SI-1", Status::Hedging);
    // The state of the row is set merely to cause a notice, and on purpose to the opposite of the
    // engine's. The model reads the host again at that moment, and the host is what decides.
    row->SetState(StrategyInstanceState::Waiting);
    m_ui->Drain();
    EXPECT_FALSE(vm.CanManualEntryOpen());
    EXPECT_FALSE(Can(aShort));
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    row->SetState(StrategyInstanceState::Hedging);
    m_ui->Drain();
    ASSERT_TRUE(Can(aShort));
    Run(aShort);
    ASSERT_EQ(m_toastTexts.size(), 2U);
    EXPECT_EQ(m_toastTexts[1], "Manual open · A short · B long — there's already an active set (active_set=S-1).");
}

// ---- Quotes and basis

TEST_F(InstanceViewModelTest, PointSizeComesFromTheInstrumentElseFromTheDigitsFallback) {
    // A symbol with or without a configuration, and the digits and point size it must lead to.
    struct Case {
        const char* Symbol;
        bool WithConfig;
        int Digits;
        const char* Point;
    };
    // A point is one unit of the last digit: 2 digits give 0.01, 5 give 0.00001. Without an
    // instrument the digits are derived from the symbol, and the lower case of the last row must
    // not change the outcome.
    for (const auto& c : std::vector<Case>{{"XAUUSD", true, 2, "0.01"},
                                           {"XAUUSD", false, 2, "0.01"},
                                           {"USDJPY", false, 3, "0.001"},
                                           {"eurusd", false, 5, "0.00001"}}) {
        auto& vm = Make(Row(StrategyInstanceState::Waiting, c.WithConfig ? Config() : nullptr,
                            QString::fromLatin1(c.Symbol)));
        EXPECT_EQ(vm.PriceDigits(), c.Digits) << c.Symbol;
        EXPECT_EQ(vm.PointSize(), D(c.Point)) << c.Symbol;
    }
}

TEST_F(InstanceViewModelTest, ATickRoundsItsSpreadAndBothBasesAndABurstHandsOverOnce) {
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    NotifyRecorder notices(&vm);
    // Point 0.01: spread 0.125 / 0.01 = 12.5 points, kept to two decimals; no basis with one leg.
    vm.OnLegTick(0, D("2000.000"), D("2000.125"), T0);
    m_ui->Drain();
    ASSERT_TRUE(vm.LastQuote(0));
    EXPECT_EQ(*vm.LastQuote(0)->SpreadPips, D("12.5"));
    EXPECT_TRUE(vm.BasisChartPointsLong().isEmpty());
    // With one leg quoted there is no difference to form. The value stays empty instead of zero,
    // which would read as a real basis.
    EXPECT_FALSE(vm.BasisALongPips());

    // A long: B bid 2000.375 - A ask 2000.125 = 25 points; A short: A bid - B ask = -50.5 → -50.
    vm.OnLegTick(1, D("2000.375"), D("2000.505"), T0);
    vm.OnLegTick(1, D("2000.375"), D("2000.505"), T0);
    // The third tick of the burst lifts the long basis to 2000.380 - 2000.125 = 0.255, or 25.5
    // points; this is the value the checks below expect to be the newest.
    vm.OnLegTick(1, D("2000.380"), D("2000.505"), T0);
    EXPECT_EQ(notices.Count("BasisChartPointsLong"), 0) << "handed over on the UI queue";
    // The first tick posts the hand-over and the others join it. One post per tick would let a
    // fast market fill the queue.
    EXPECT_EQ(m_ui->Drain(), 1) << "one hand-over for the burst";
    EXPECT_EQ(notices.Count("BasisChartPointsLong"), 1);
    EXPECT_EQ(notices.Count("BasisChartLegendText"), 1);
    // A burst saves hand-overs but loses no point: all three ticks are in the series, and the
    // chart keeps 25.5 unrounded.
    ASSERT_EQ(vm.BasisChartPointsLong().size(), 3);
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsLong().back(), 25.5);
    // A half goes to the even neighbour here: 25.5 to 26, -50.5 to -50. The spread text further
    // down rounds its half away from zero, so the two must not share one rounding.
    EXPECT_EQ(*vm.BasisALongPips(), D("26")) << "25.5 to even";
    EXPECT_EQ(*vm.BasisAShortPips(), D("-50")) << "-50.5 to even";
    EXPECT_EQ(vm.BasisChartLegendText(), "BASIS · last 3 ticks");

    auto* quoteB = static_cast<Norv::Vorerev::App::ViewModels::Strategies::QuoteRow*>(vm.Quotes()->At(1));
    EXPECT_EQ(quoteB->BidText(), "2000.38") << "the newest tick of the burst, in the instrument's digits";
    EXPECT_EQ(quoteB->SpreadText(), "13p") << "12.5 points kept, shown whole away from zero";
    // This copy shares the old buffer and keeps it alive, so a new array cannot happen to get the
    // same address. The comparison below therefore really shows that the series was replaced.
    const QList<double> before = vm.BasisChartPointsLong();
    vm.OnLegTick(0, D("2000.000"), D("2000.125"), T0);
    m_ui->Drain();
    EXPECT_NE(vm.BasisChartPointsLong().constData(), before.constData()) << "a new array per tick";
}

// A quote older than the configuration's quote age limit (1 s here, the limit the engine decides
// entries on) is marked on the clock's beat, with no new quote: the card says its age, the feed
// dot is not the live one and the feeds line names the oldest leg; the manual entry's basis is
// marked with it. A quote that arrives again is fresh at once.
TEST_F(InstanceViewModelTest, AQuoteOlderThanTheConfigurationsQuoteAgeLimitIsMarkedOnTheBeatUntilItArrivesAgain) {
    using Norv::Vorerev::App::ViewModels::Strategies::QuoteRow;
    auto& vm = Make(Row(StrategyInstanceState::Waiting, ManualConfig()));
    // Guards the numbers of the table below: should the sample's limit ever change, the test stops
    // here instead of failing in every step.
    ASSERT_EQ(ManualConfig()->MarketProtection->MaxQuoteAgeMs, 1000);
    ASSERT_EQ(vm.StaleQuoteAge(), TimeSpan::FromSeconds(1));
    auto* a = static_cast<QuoteRow*>(vm.Quotes()->At(0));
    auto* b = static_cast<QuoteRow*>(vm.Quotes()->At(1));
    ASSERT_TRUE(vm.HasManualEntry());
    EXPECT_FALSE(vm.FeedsLive()) << "no leg has quoted yet";
    EXPECT_EQ(vm.FeedsAgeText(), "");
    // Stamped with the clock's present time and not with T0, because the age of a quote is what
    // this test measures.
    vm.OnLegTick(0, D("2000.00"), D("2000.10"), m_clock->GetUtcNow());
    m_ui->Drain();
    EXPECT_FALSE(vm.FeedsLive()) << "leg B has not quoted";
    vm.OnLegTick(1, D("2000.50"), D("2000.60"), m_clock->GetUtcNow());
    m_ui->Drain();
    EXPECT_TRUE(vm.FeedsLive());
    // Attached once the feeds are live, so the totals at the end count the steps of the table and
    // not the first quotes.
    NotifyRecorder notices(&vm);

    // One move of the clock, optionally followed by a quote of one leg, and what the cards, the
    // feeds line and the manual panels show afterwards.
    struct Step {
        const char* Name;
        TimeSpan Advance;
        const char* QuoteAgain;  // "A", "B" or nothing, after the advance
        bool AStale, BStale, Live;
        QString AAge, FeedsAge;
    };
    // Both legs quote at 0 s. At 1.000 s they are still fresh, since the age has to exceed the
    // limit. A quotes again at 8.0 s and B at 8.5 s; at 13.5 s A is 5.5 s old and B 5.0 s, so A is
    // named and its age is cut to 5. When both are equally old, A is named too.
    const std::vector<Step> steps{
        {"fresh", TimeSpan::FromMilliseconds(500), nullptr, false, false, true, "", ""},
        {"exactly the limit", TimeSpan::FromMilliseconds(500), nullptr, false, false, true, "", ""},
        {"1.001 s", TimeSpan::FromMilliseconds(1), nullptr, true, true, false, "1 s old", "A · 1 s old"},
        {"8 s, on the beat", TimeSpan::FromMilliseconds(6'999), nullptr, true, true, false, "8 s old", "A · 8 s old"},
        {"A quotes again", TimeSpan(), "A", false, true, false, "", "B · 8 s old"},
        {"B quotes again", TimeSpan::FromMilliseconds(500), "B", false, false, true, "", ""},
        {"both quiet again", TimeSpan::FromSeconds(5), nullptr, true, true, false, "5 s old", "A · 5 s old"},
    };
    for (const auto& step : steps) {
        m_clock->Advance(step.Advance);
        m_ui->Drain();
        if (step.QuoteAgain) {
            const int leg = std::string(step.QuoteAgain) == "A" ? 0 : 1;
            // The bid for A is the same as before, so its text stays 2000.00 in every step and
            // only the mark tells old from new.
            vm.OnLegTick(leg, D("2000.00"), D("2000.10"), m_clock->GetUtcNow());
            m_ui->Drain();
        }
        EXPECT_EQ(a->IsStale(), step.AStale) << step.Name;
        EXPECT_EQ(b->IsStale(), step.BStale) << step.Name;
        EXPECT_EQ(a->AgeText(), step.AAge) << step.Name;
        EXPECT_EQ(vm.FeedsLive(), step.Live) << step.Name;
        EXPECT_EQ(vm.FeedsAgeText(), step.FeedsAge) << step.Name;
        // A basis needs both legs, so one old quote is enough to mark both directions.
        EXPECT_EQ(vm.ManualEntry()->ALongBShort()->IsStale(), step.AStale || step.BStale) << step.Name;
        EXPECT_EQ(vm.ManualEntry()->AShortBLong()->IsStale(), step.AStale || step.BStale) << step.Name;
        EXPECT_EQ(a->BidText(), "2000.00") << step.Name << ": the price stays, marked";
    }
    // Live ends at 1.001 s, returns with B's quote and ends again at 13.5 s, which makes three.
    // The age line goes through A 1 s, A 8 s, B 8 s, empty and A 5 s, which makes five; each jump
    // of the clock is drained once, so the seconds in between are not announced.
    EXPECT_EQ(notices.Count("FeedsLive"), 3) << "only a change is announced";
    EXPECT_EQ(notices.Count("FeedsAgeText"), 5) << "only a change is announced";

    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // No new quote and no beat is needed: the ages already shown are put into the other language
    // at the switch.
    EXPECT_EQ(a->AgeText(), "5 秒前");
    EXPECT_EQ(vm.FeedsAgeText(), "A · 5 秒前");
}

// The screen's quote age limit is the configuration's, the one the engine decides on, and never
// longer than the link's stale figure age; without a limit of its own the link's age holds.
TEST(InstanceStaleQuoteAgeTest, TheConfigurationsQuoteAgeLimitUnderTheLinksStaleAge) {
    // The sample with another quote age limit in milliseconds and nothing else changed.
    const auto withLimit = [](std::int32_t ms) {
        auto config = Engine::Testing::SampleConfig();
        config.MarketProtection->MaxQuoteAgeMs = ms;
        return config;
    };
    auto noProtection = Engine::Testing::SampleConfig();
    noProtection.MarketProtection.reset();
    // These need names of their own because the table below points to them; they have to live as
    // long as the loop.
    const auto oneSecond = withLimit(1000);
    const auto thirty = withLimit(30'000);
    const auto exactlyTheLinks = withLimit(45'000);
    const auto longer = withLimit(120'000);
    const auto invalid = withLimit(0);
    struct Case {
        const char* Name;
        const Engine::HedgingConfig* Config;
        TimeSpan Expected;
    };
    // The result is the smaller of the configured limit and 45 s: 30 s stays, 120 s is cut to 45
    // s. Zero is taken as no limit at all; as a limit it would mark every quote as old at once.
    const std::vector<Case> cases{
        {"no configuration", nullptr, TimeSpan::FromSeconds(45)},
        {"no market protection", &noProtection, TimeSpan::FromSeconds(45)},
        {"1 s", &oneSecond, TimeSpan::FromSeconds(1)},
        {"30 s", &thirty, TimeSpan::FromSeconds(30)},
        {"exactly the link's 45 s", &exactlyTheLinks, TimeSpan::FromSeconds(45)},
        {"longer than the link's", &longer, TimeSpan::FromSeconds(45)},
        {"0 (invalid)", &invalid, TimeSpan::FromSeconds(45)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrategyInstanceViewModel::StaleQuoteAge(c.Config), c.Expected) << c.Name;
    }
}

TEST_F(InstanceViewModelTest, BothSeriesKeepTheNewestSixHundredPoints) {
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    // Bid and ask of A are both 2000.00, so the long basis is simply B's bid less 2000. Tick i
    // then gives i points, and each value in the series tells which tick it came from.
    vm.OnLegTick(0, D("2000.00"), D("2000.00"), T0);
    for (int i = 0; i < 650; ++i) {
        vm.OnLegTick(1, Decimal(2000) + Decimal(i) / Decimal(100), D("2001.00"), T0);
        // Some hand-overs fall in the middle of the run, so the trimming has to hold across
        // several of them and not just at the end.
        if (i % 100 == 0) m_ui->Drain();
    }
    m_ui->Drain();
    ASSERT_EQ(vm.BasisChartPointsLong().size(), StrategyInstanceViewModel::MaxBasisPoints);
    ASSERT_EQ(vm.BasisChartPointsShort().size(), StrategyInstanceViewModel::MaxBasisPoints);
    // 650 ticks less the 600 kept: points 0 to 49 are gone, 50 is the oldest left and 649 the
    // newest.
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsLong().front(), 50.0) << "the first 50 of 650 went";
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsLong().back(), 649.0);
    EXPECT_EQ(vm.BasisChartLegendText(), "BASIS · last 600 ticks");
}

// ---- Pre-trade checks

Engine::Deciders::EntryGuardSnapshot Report(const std::string& instance,
                                           std::vector<Engine::Deciders::EntryGuardEvaluation> rows) {
    // Builds the report that the engine's stream carries. The instance id decides whether a model
    // takes it, and the order of the evaluations becomes the order of the rows.
    Engine::Deciders::EntryGuardSnapshot snapshot;
    snapshot.InstanceId = instance;
    snapshot.At = T0;
    snapshot.Evaluations = std::make_shared<const std::vector<Engine::Deciders::EntryGuardEvaluation>>(std::move(rows));
    return snapshot;
}

using Norv::Vorerev::App::ViewModels::Strategies::PreCheckItem;

// The list hands out plain objects and the cast is unchecked, so the index must be one that the
// list has. The row still belongs to the list.
PreCheckItem* Check(const StrategyInstanceViewModel& vm, int index) {
    return static_cast<PreCheckItem*>(vm.PreChecks()->At(index));
}

// Each row as guard id = state (0 passed, 1 waiting, 2 failed).
std::string Rows(const StrategyInstanceViewModel& vm) {
    // Puts ids and states into one string, so that a wrong order, a missing row and a wrong state
    // all show up in a single comparison. Every entry ends with a space, the last one too.
    std::string text;
    // The ids are kept beside the rows. Were the two of different length, the pairs read below
    // would be wrong.
    EXPECT_EQ(vm.PreChecks()->Count(), static_cast<int>(vm.PreCheckIds().size()));
    for (int i = 0; i < vm.PreChecks()->Count(); ++i) {
        text += vm.PreCheckIds()[static_cast<std::size_t>(i)] + "=" + std::to_string(Check(vm, i)->StateValue()) + " ";
    }
    return text;
}

TEST_F(InstanceViewModelTest, GuardRowsWaitUntilAReportThenFollowItsRowsAndOrder) {
    using State = Engine::Deciders::EntryGuardState;
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    // Before the first report the rows come from the model itself, in a fixed order and all
    // waiting. Showing them as passed would promise an entry that the engine has not yet judged.
    EXPECT_EQ(Rows(vm), "active-set=1 cooldown=1 allowed-hours=1 direction=1 basis-range=1 market-protection=1 ")
        << "nothing is shown as passed before the engine says so";
    EXPECT_EQ(vm.PreChecksCountText(), "6");
    EXPECT_EQ(Check(vm, 0)->Label(), "Active set");
    EXPECT_EQ(Check(vm, 0)->StatusText(), "checking…");
    EXPECT_EQ(StrategyInstanceViewModel::GuardLabelKey("basis-range"), "PcLabelBasisRange");
    EXPECT_EQ(StrategyInstanceViewModel::GuardLabelKey("active-set"), "PcLabelActiveSet");

    // Through the engine's stream: updated, moved, one inserted, the rest removed.
    PreCheckItem* cooldown = Check(vm, 1);
    NotifyRecorder notices(&vm);
    m_session->Events->Publish(Report("SI-1", {{"cooldown", State::Fail, "12s", "0s"},
                                               {"active-set", State::Pass, "none", "must be none"},
                                               {"spread-guard", State::Skipped, "", ""}}));
    // Published last, yet it must neither be shown nor push out the report of SI-1 that is still
    // waiting on the queue.
    m_session->Events->Publish(Report("SI-OTHER", {{"cooldown", State::Pass, "", ""}}));
    m_ui->Drain();
    // A skipped guard is shown as waiting and not as passed, since the engine did not evaluate it.
    EXPECT_EQ(Rows(vm), "cooldown=2 active-set=0 spread-guard=1 ");
    EXPECT_EQ(Check(vm, 0), cooldown) << "updated in place and moved";
    // The two strings of the evaluation, joined by a slash: what was found and what is asked for.
    EXPECT_EQ(cooldown->StatusText(), "12s / 0s");
    EXPECT_EQ(Check(vm, 2)->Label(), m_settings.Translate("PcLabelSpreadGuard"));
    EXPECT_EQ(vm.PreChecksCountText(), "3");
    EXPECT_EQ(notices.Count("PreChecksCountText"), 1);

    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(Check(vm, 1)->Label(), "进行中的组");
    // The label is translated, but the strings that came from the engine stay as they were sent.
    EXPECT_EQ(Check(vm, 1)->StatusText(), "none / must be none");
    m_settings.SetLanguage(AppLanguage::English);
}

TEST_F(InstanceViewModelTest, AReportBurstAppliesOnlyTheNewest) {
    using State = Engine::Deciders::EntryGuardState;
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    // Both reports arrive before the queue is drained. The second takes the place of the first, so
    // the failed state is never shown and one post does for both.
    m_session->Events->Publish(Report("SI-1", {{"cooldown", State::Fail, "", ""}}));
    m_session->Events->Publish(Report("SI-1", {{"cooldown", State::Pass, "", ""}}));
    EXPECT_EQ(m_ui->Drain(), 1);
    EXPECT_EQ(Rows(vm), "cooldown=0 ");
}

TEST_F(InstanceViewModelTest, SelectingAPastSetMarksTheRowsOfThatIdOnly) {
    using Norv::Vorerev::App::Services::ExecSetRow;
    auto& vm = Make(Row(StrategyInstanceState::Ended, Config()));
    NotifyRecorder notices(&vm);
    std::vector<ExecSetRow*> rows;
    // Rows are added straight to the list: the count text and the flag derived from it have to
    // follow the list itself, one notice for each row added.
    for (const char* id : {"S-1", "S-2"}) {
        Norv::Vorerev::App::Services::ExecSetDto dto;
        dto.Id = id;
        auto* row = ExecSetRow::FromDto(dto, {}, m_clock, &m_owner);
        row->SetSettings(&m_settings);
        vm.PastSets()->Append(row);
        rows.push_back(row);
    }
    EXPECT_EQ(notices.Count("PastSetsCountText"), 2);
    EXPECT_EQ(notices.Count("HasPastSets"), 2);
    EXPECT_EQ(vm.PastSetsCountText(), "2");
    // The selection goes by id. The row is marked and is also given out as the selected one; the
    // two must agree.
    vm.SelectPastSetCommand()->Execute(QStringLiteral("S-2"));
    EXPECT_FALSE(rows[0]->IsSelected());
    EXPECT_TRUE(rows[1]->IsSelected());
    EXPECT_EQ(vm.SelectedPastSet(), rows[1]);
    vm.SelectPastSetCommand()->Execute(QString());
    EXPECT_EQ(vm.SelectedPastSet(), rows[1]) << "an empty id changes nothing";
    // Unlike an empty id, one that matches no row clears the selection, so that no row stays
    // marked for a set that is not there.
    vm.SelectPastSetCommand()->Execute(QStringLiteral("S-9"));
    EXPECT_FALSE(rows[1]->IsSelected());
    EXPECT_EQ(vm.SelectedPastSet(), nullptr);
}

// What the controls' stand-ins carry must exist on the real class, readable, of the same type
// (a stand-in may hold any object where the class names a row type).
TEST_F(InstanceViewModelTest, TheControlsStandInsReadOnlyWhatTheRealClassHas) {
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    const QMetaObject& real = *vm.metaObject();
    Norv::Testing::Ui::FakeStrategyInstanceViewModel instance;
    Norv::Testing::Ui::FakeInstancePanelsViewModel panels;
    for (const QObject* fake : {static_cast<const QObject*>(&instance), static_cast<const QObject*>(&panels)}) {
        const QMetaObject& meta = *fake->metaObject();
        // Begins behind the properties of QObject itself, such as objectName, which every class
        // has anyway.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            const QString name = QString::fromLatin1(property.name());
            if (name == "SelectRuns" || name == "ToggleRuns" || name == "RetryRuns") continue;  // the stand-in's own tally
            const int index = real.indexOfProperty(property.name());
            // Stops the test here, since the index is used for the lookup right after and -1 would
            // not give a property.
            ASSERT_GE(index, 0) << meta.className() << "." << property.name() << " is not on the real class";
            const QMetaProperty mine = real.property(index);
            const QByteArray fakeType = property.typeName();
            if (fakeType != "QObject*") {
                EXPECT_EQ(QByteArray(mine.typeName()), fakeType) << property.name();
            }
            EXPECT_TRUE(mine.isReadable()) << property.name();
        }
    }
}

// ---- Notices and lifetime

TEST_F(InstanceViewModelTest, TheRuntimeTicksEverySecondUntilTheRowEnds) {
    auto* row = Row(StrategyInstanceState::Waiting, Config());
    auto& vm = Make(row);
    NotifyRecorder notices(&vm);
    // Counted with the model in place, so its own timer is included; the end of the row must bring
    // the number down by exactly one.
    const auto timers = m_clock->ActiveTimersCount();
    m_clock->Advance(TimeSpan::FromSeconds(1));
    m_ui->Drain();
    EXPECT_EQ(notices.Count("Runtime"), 1);
    row->SetState(StrategyInstanceState::Ended);
    // The timer is given up as soon as the row ends, without waiting for a drain or for the next
    // second.
    EXPECT_EQ(m_clock->ActiveTimersCount(), timers - 1);
    // The change of state raised notices of its own; they are dropped so that the three seconds
    // below are judged alone.
    notices.Clear();
    m_clock->Advance(TimeSpan::FromSeconds(3));
    m_ui->Drain();
    EXPECT_EQ(notices.Count("Runtime"), 0);
    EXPECT_EQ(notices.Count("IsEnded"), 0);
    auto* ended = Row(StrategyInstanceState::Ended, Config());
    const auto before = m_clock->ActiveTimersCount();
    Make(ended);
    EXPECT_EQ(m_clock->ActiveTimersCount(), before) << "an ended row gets no timer";
}

TEST_F(InstanceViewModelTest, LifecycleEventsAndRowChangesRaiseTheStateNotices) {
    auto* row = Row(StrategyInstanceState::Waiting, Config());
    auto& vm = Make(row);
    NotifyRecorder notices(&vm);
    m_session->Host->Hold("SI-1", Status::Hedging);
    // The host is set before the event is sent, because the model reads the status from the host
    // when the event reaches it. The event itself arrives outside the UI thread's turn, so it may
    // only post.
    m_session->Events->Publish(Engine::StrategyLifecycleEvent::StatusChanged{"SI-1", T0, Status::WaitingEntry,
                                                                             Status::Hedging});
    EXPECT_EQ(notices.Count("IsHedging"), 0) << "posted, not raised on the engine's thread";
    m_ui->Drain();
    // One event must bring each of these once: they are all computed from the status, and one left
    // out would show the old state beside the new.
    for (const char* name : {"IsWaiting", "IsHedging", "StateKind", "StateLabel", "ShowPositionsPanel", "PanelTitle",
                             "CanManualEntryOpen"}) {
        EXPECT_EQ(notices.Count(QString::fromLatin1(name)), 1) << name;
    }
    notices.Clear();
    // A change of the row is raised directly, without the queue, and takes along the texts derived
    // from the count.
    row->SetFilled(3);
    EXPECT_EQ(notices.Count("Filled"), 1);
    EXPECT_EQ(notices.Count("FilledText"), 1);
    EXPECT_EQ(notices.Count("Throughput"), 1);
    EXPECT_EQ(vm.FilledText(), "3");
}

// Off screen a change of state is still raised, but the run time, which moves by itself, waits
// for the view and is raised once when it is back.
TEST_F(InstanceViewModelTest, OffScreenAStateChangeLeavesTheRunTimeUntilTheViewIsBack) {
    auto* row = Row(StrategyInstanceState::Waiting, Config());
    auto& vm = Make(row);
    // Set before the recorder is attached, so the notices of leaving the screen itself are not
    // counted.
    vm.SetIsOnScreen(false);
    NotifyRecorder notices(&vm);
    m_session->Host->Hold("SI-1", Status::Hedging);
    m_session->Events->Publish(Engine::StrategyLifecycleEvent::StatusChanged{"SI-1", T0, Status::WaitingEntry,
                                                                             Status::Hedging});
    m_ui->Drain();
    row->SetState(StrategyInstanceState::Hedging);
    m_clock->Advance(TimeSpan::FromSeconds(2));
    m_ui->Drain();
    // The state matters even when nobody looks, so it is raised regardless of the view.
    EXPECT_GT(notices.Count("IsHedging"), 0);
    EXPECT_EQ(notices.Count("Runtime"), 0);
    vm.SetIsOnScreen(true);
    // Two seconds were missed, but one notice is enough: the run time is computed from the clock
    // when it is read, so the view catches up in a single step.
    EXPECT_EQ(notices.Count("Runtime"), 1);
}

TEST_F(InstanceViewModelTest, DisposalEndsEverySubscriptionAndTimer) {
    // Taken before there is a model. This is the number that disposal has to bring back.
    const auto timers = m_clock->ActiveTimersCount();
    auto& vm = Make(Row(StrategyInstanceState::Hedging, Config()));
    m_session->Host->Hold("SI-1", Status::Hedging);
    Run(vm.ForceCloseCommand());  // arms: a second timer
    // One timer of the model itself for the beat and one for the armed window.
    EXPECT_EQ(m_clock->ActiveTimersCount(), timers + 2);
    DisposeModel();
    EXPECT_EQ(m_clock->ActiveTimersCount(), timers);
    // All three sources are stirred after disposal: the lifecycle events, the guard reports and
    // the clock, which moves past the three seconds of the armed window. A subscription or timer
    // still alive would leave a post on the queue and would later run into a model that is gone.
    m_session->Events->Publish(Engine::StrategyLifecycleEvent::Detached{"SI-1", T0});
    m_session->Events->Publish(Report("SI-1", {}));
    m_clock->Advance(TimeSpan::FromSeconds(5));
    EXPECT_EQ(m_ui->Pending(), 0U);
}

TEST_F(InstanceViewModelTest, ThePropertySurfaceIsTheBoundOne) {
    using Norv::Testing::PropertyAccess;
    using Norv::Testing::PropertyExpectation;
    using Norv::Testing::PropertyNotify;
    // The three helpers stand for the usual kinds of property: a text and a flag that announce
    // their changes, and a fixed one that is read-only and constant, so that a binding needs no
    // notice for it.
    const auto text = [](const char* name) { return PropertyExpectation{name, "QString"}; };
    const auto flag = [](const char* name) { return PropertyExpectation{name, "bool"}; };
    const auto fixed = [](const char* name, const char* type) {
        return PropertyExpectation{name, type, PropertyAccess::ReadOnly, PropertyNotify::Constant};
    };
    // Types are compared as the text the meta-object holds, so they have to be written with their
    // full namespace.
    const char* command = "Norv::Vorerev::App::CommandBase*";
    const char* list = "Norv::Vorerev::App::RowListModel*";
    auto& vm = Make(Row(StrategyInstanceState::Waiting, Config()));
    // Commands and lists count as fixed because the object behind the property stays the same: a
    // command tells of its gate through its own signal and a list of its rows through the model
    // interface. Whoever changes a type, the write access or the notice of a property on the class
    // has to change it here too.
    Norv::Testing::ExpectPropertySurface(vm, {
        fixed("Settings", "Norv::Vorerev::App::AppSettingsViewModel*"), flag("IsWaiting"), flag("IsHedging"),
        fixed("AutoExecute", "bool"), fixed("ManualExecute", "bool"), text("ModePill"),
        fixed("IsAutomaticClose", "bool"), fixed("IsManualClose", "bool"), text("ExitTargetPill"),
        text("AutoBannerText"), text("ManualWaitingText"), fixed("ForceCloseCommand", command),
        flag("ForceCloseArmed"), text("ForceCloseButtonText"), text("ForceCloseButtonHint"), text("EndedChipText"),
        fixed("CreatedAt", "QString"), text("EndedAt"), text("Runtime"), text("FilledText"), text("PnlText"),
        fixed("Accounts", "QList<QObject*>"), fixed("InstanceExecutionSets", list),
        text("InstanceExecutionSetsCountText"), text("InstanceExecutionOrdersCountText"),
        flag("HasNoInstanceExecutionSets"), flag("HasInstanceExecutionSets"),
        fixed("ToggleInstanceExecutionSetCommand", command), fixed("BackCommand", command), text("StrategyName"),
        fixed("Label", "QString"), fixed("Id", "QString"), fixed("BrokerLine", "QString"),
        fixed("HasBrokerLine", "bool"), text("TimestampLabel"), text("StateLabel"),
        PropertyExpectation{"StateKind", "Norv::Vorerev::App::BadgeKind"}, flag("IsActive"), flag("IsEnded"),
        flag("IsPaused"), fixed("PauseCommand", command), fixed("StopCommand", command),
        fixed("RestartCommand", command), fixed("Symbol", "QString"), text("ThresholdText"), text("ExitText"),
        flag("RealizedPnlIsPositive"), flag("RealizedPnlIsNegative"), fixed("LotAText", "QString"), fixed("LotBText", "QString"), text("ModeText"), text("RealizedPnlText"),
        text("FloatingPnlSubLine"), flag("HasFloatingPnl"), flag("PnlIsPositive"), flag("PnlIsNegative"),
        fixed("PastSets", list), text("PastSetsCountText"), flag("HasNoPastSets"), flag("HasPastSets"),
        fixed("Positions", list), text("PositionsNetText"), flag("PositionsNetIsPositive"),
        flag("PositionsNetIsStale"), text("PositionsNetAgeText"), fixed("PreChecks", list),
        fixed("Quotes", list), PropertyExpectation{"ManualEntry", "Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPanel*",
                            PropertyAccess::ReadWrite},
        flag("HasManualEntry"), flag("CanManualEntryOpen"),
        PropertyExpectation{"HasOrphanLegs", "bool", PropertyAccess::ReadWrite}, text("OrphanLegsBannerText"),
        flag("ShowStateCols"),
        flag("ShowPositionsPanel"), text("PanelTitle"), text("FeedsText"), flag("FeedsLive"), text("FeedsAgeText"),
        text("OpenLegsText"),
        text("PreChecksCountText"), PropertyExpectation{"Filled", "int"}, fixed("EntryMinDouble", "double"),
        fixed("BasisChartEntrySide", "Norv::Vorerev::App::BasisEntrySide"),
        PropertyExpectation{"BasisChartPointsLong", "QList<double>", PropertyAccess::ReadWrite},
        PropertyExpectation{"BasisChartPointsShort", "QList<double>", PropertyAccess::ReadWrite},
        text("BasisChartLegendText"), text("FloatingPnlText"), text("Throughput"),
        PropertyExpectation{"SelectedPastSet", "QObject*"}, fixed("SelectPastSetCommand", command),
        fixed("ClosePositionCommand", command),
    });
}

} // namespace
