// The wizard's configuration builder, the loading of a stored configuration, and the start over
// the real session: two accounts on the simulated broker, the real strategy host and ledger.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HomeTestSupport.h"
#include "SimulatedSessionSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/ReviewCardModel.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardConfigBuilder.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidator.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace Norv::SessionTesting;
using Norv::Base::Decimal;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::SimulatedBroker;
using Norv::Testing::Home::PumpUntil;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyCatalogItem;
using namespace Norv::Vorerev::App::ViewModels::Strategies;
using Engine::Testing::D;

// The tail of the banner about lost accounts. Tests put the opening and the leg letters in front,
// such as "Previous accounts (Leg B", so the closing bracket belongs here, and they compare the
// whole text for equality.
constexpr const char* UnboundText = ") are no longer connected. Pick replacements before re-arming.";

// Holds one session with the accounts acc-a and acc-b, and the wizards a test creates on it. A
// start is seen from three sides: the id handed to the callback, the audit row and the list of
// active instances. The members are public, so the lambdas of a case table that receive the
// fixture can use them.
class WizardStartTest : public ::testing::Test {
public:
    // The broker is built from the rig's clock, so the rig has to exist first; the order of the
    // member declarations ensures that. The session is opened in the body because it needs both.
    WizardStartTest() : m_broker(m_rig.HostClock) {
        m_settings.SetLanguage(AppLanguage::English);
        m_session = OpenTwoAccountSession(m_rig, m_broker);
        // Both accounts begin as logins that may trade. SetFigures reaches the platform through
        // m_session, so this has to follow the opening of the session.
        for (const char* id : {"acc-a", "acc-b"}) SetFigures(id, false);
    }
    ~WizardStartTest() override {
        // The wizards go first, while the settings they point to, the queue and the session still
        // exist. Work already under way is then finished and its queued results drained before the
        // session is disposed, so nothing runs against a closed session.
        m_wizards.clear();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_ui->Drain();
        m_session->Dispose();
    }

    // Replaces the account's whole figures, so a second call with false undoes an earlier investor
    // login. Tradeable stays true either way, which leaves the investor flag as the one difference
    // a test sees.
    void SetFigures(const char* id, bool investor) {
        auto info = Norv::Testing::Home::Figures("10000", "10000");
        info.Tradeable = true;
        info.BaseCurrencyKnown = true;
        info.IsInvestor = investor;
        info.AccountId = AccountId(id);
        Platform(id)->SetAccountInfo(info);
    }
    // The cast gives null when the session's api for the id is not a FakePlatform. SetFigures uses
    // the result directly, so it may be called just for accounts the session still holds.
    std::shared_ptr<FakePlatform> Platform(const char* id) {
        return std::dynamic_pointer_cast<FakePlatform>(m_session->GetAccountApi(AccountId(id)));
    }

    // The reference stays valid when later wizards are added: the vector holds pointers, so its
    // growth moves the pointers and not the wizards. With the default UTC zone, the hours in the
    // form and in the configuration are the same numbers.
    StrategyWizardViewModel& NewWizard(QTimeZone zone = QTimeZone::utc()) {
        StrategyCatalogItem catalog;
        catalog.Id = "hedging";
        catalog.Name = "Gold hedge";
        catalog.Available = true;
        m_wizards.push_back(std::make_unique<StrategyWizardViewModel>(&m_settings, catalog, m_session, m_rig.Clock, m_ui,
                                                                      std::function<void()>{}, zone));
        auto& wizard = *m_wizards.back();
        // The rig's modal records the alerts a start shows. The callback collects the ids of
        // started instances, so the size of m_started tells how often a wizard reported success.
        wizard.SetStartServices(m_rig.Modal, [this](const std::string& id) { m_started.push_back(id); });
        return wizard;
    }
    // Looks an account up in leg A's list, also when it is meant for leg B. An id that is not
    // eligible gives null, which leaves the leg without an account and shows up later as a
    // disabled Next.
    static StrategyAccount* Eligible(StrategyWizardViewModel& wizard, const QString& id) {
        for (StrategyAccount* account : wizard.LegA()->EligibleAccounts()) {
            if (account->AccountId() == id) return account;
        }
        return nullptr;
    }
    // The smallest form that can be started: both legs have an account, a symbol and a lot, and
    // the rest stays at the wizard's defaults. Symbols and lots differ between the legs, so a
    // mix-up of A and B changes the result.
    StrategyWizardViewModel& ReadyWizard(QTimeZone zone = QTimeZone::utc()) {
        auto& wizard = NewWizard(std::move(zone));
        wizard.LegA()->SetAccount(Eligible(wizard, "acc-a"));
        wizard.LegA()->SetSymbol("XAUUSD");
        wizard.LegA()->SetLot(D("0.10"));
        wizard.LegB()->SetAccount(Eligible(wizard, "acc-b"));
        wizard.LegB()->SetSymbol("XAUUSD.m");
        wizard.LegB()->SetLot(D("0.20"));
        return wizard;
    }
    static void ToReview(StrategyWizardViewModel& wizard) {
        while (!wizard.IsLastStep()) {
            // A fatal assertion leaves just this helper, not the calling test, but it does stop
            // the loop. Without it, a step with a disabled Next would be tried forever.
            ASSERT_TRUE(wizard.NextCommand()->CanExecute(QVariant())) << wizard.ProgressLabel().toStdString();
            wizard.NextCommand()->Execute(QVariant());
        }
    }
    // Presses Next and pumps the queue until the start has ended, in success or refusal. A press
    // that starts nothing is fine too, since the condition then holds from the outset.
    void Press(StrategyWizardViewModel& wizard) {
        wizard.NextCommand()->Execute(QVariant());
        ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return !wizard.IsStarting(); }));
    }
    // Builds from a snapshot of the form without starting anything, so a test can look at the
    // configuration alone or compare it with what the wizard shows.
    Engine::HedgingConfig Built(const StrategyWizardViewModel& wizard) const {
        return WizardConfigBuilder::Build(wizard.SnapshotForm(), Svc::HedgingDefaultsProvider());
    }
    // Counts starts in the audit trail, independently of the callback that fills m_started. A
    // start that was recorded but not reported, or the reverse, makes the two counts differ.
    std::size_t StartedRows() const {
        const auto events = m_rig.Audit->Events();
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                      [](const auto& e) { return e.Action == "strategy.started"; }));
    }

    // Stays the first member: m_broker is constructed from its clock, and members are destroyed in
    // reverse order, so the rig outlives the broker.
    SessionRig m_rig;
    SimulatedBroker m_broker;
    std::shared_ptr<Svc::GlobalSession> m_session;
    // Results of a start wait here until a test pumps the queue. That is what lets a test look at
    // a wizard while its start is still running.
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    AppSettingsViewModel m_settings;
    std::vector<std::unique_ptr<StrategyWizardViewModel>> m_wizards;
    std::vector<std::string> m_started;
};

// ---- Builder

TEST_F(WizardStartTest, BuildWritesEveryMemberTheFormHolds) {
    auto& wizard = ReadyWizard();
    const auto config = Built(wizard);
    EXPECT_EQ(config.Accounts->A->AccountInstanceId, "acc-a");
    EXPECT_EQ(config.Accounts->A->Symbol, "XAUUSD");
    EXPECT_EQ(config.Accounts->A->VolumeLots, D("0.10"));
    EXPECT_EQ(config.Accounts->B->AccountInstanceId, "acc-b");
    EXPECT_EQ(config.Accounts->B->Symbol, "XAUUSD.m");
    EXPECT_EQ(config.Accounts->B->VolumeLots, D("0.20"));
    // A leg that is not used is stored as disabled and with no account id at all, rather than with
    // an empty one.
    EXPECT_FALSE(config.Accounts->C->Enabled);
    EXPECT_FALSE(config.Accounts->C->AccountInstanceId.has_value());
    // The instrument carries the product's name, although leg B trades it as XAUUSD.m. The point
    // of 0.01 goes with two digits.
    EXPECT_EQ(config.Instrument->NormalizedSymbol, "XAUUSD");
    EXPECT_EQ(config.Instrument->PointSize, D("0.01"));
    EXPECT_EQ(config.Instrument->Digits, 2);
    EXPECT_EQ(config.Execution->Mode, Engine::ExecutionMode::Single);
    EXPECT_EQ(config.EntryRule->Direction, Engine::EntryDirection::Auto);
    EXPECT_TRUE(config.EntryRule->AutoEntry);
    EXPECT_EQ(config.EntryRule->BasisRange->MinPoints, D("30"));
    EXPECT_EQ(config.EntryRule->BasisRange->MaxPoints, D("500"));
    EXPECT_EQ(config.CloseRule->Mode, Engine::CloseMode::Automatic);
    // The form counts holding time in minutes and the configuration in seconds, so 300 stands for
    // five minutes.
    EXPECT_EQ(config.CloseRule->Automatic->Conditions->MinHoldingSeconds, 300);
    EXPECT_EQ(config.SurvivorRule->Mode, Engine::SurvivorMode::ImmediateClose);
    EXPECT_EQ(config.MarketProtection->MaxQuoteTimeDiffMs, 500);
    EXPECT_EQ(config.MarketProtection->MaxQuoteAgeMs, 1000);
    EXPECT_FALSE(config.EventLegC->Enabled);
    // Single values can each be as expected while the whole is still refused. This makes sure that
    // a form with just the legs filled in passes the engine's own check.
    EXPECT_FALSE(Engine::Deciders::ConfigValidator::Validate(config).HasErrors());
    EXPECT_EQ(config.EntryRule->OpenFailureProtection->MaxCount, 3);
    EXPECT_EQ(config.Execution->IntervalSeconds, 10);
}

// One row of the table: Change edits a ready wizard through its setters, Holds judges the
// configuration built from it, and Name tells the rows apart when one fails.
struct MemberCase {
    const char* Name;
    std::function<void(StrategyWizardViewModel&)> Change;
    std::function<bool(const Engine::HedgingConfig&)> Holds;
};

TEST_F(WizardStartTest, EachFormMemberReachesItsConfigurationMember) {
    using namespace Engine;
    const std::vector<MemberCase> cases{
        {"direction", [](auto& w) { w.SetDirection("a-short-b-long"); },
         [](const auto& c) { return c.EntryRule->Direction == EntryDirection::AShortBLong; }},
        {"band", [](auto& w) { w.SetEntryMax(D("120")); w.SetEntryMin(D("-40")); },
         [](const auto& c) { return c.EntryRule->BasisRange->MinPoints == D("-40") && c.EntryRule->BasisRange->MaxPoints == D("120"); }},
        {"guard and floor", [](auto& w) { w.SetEntryQualityGuardEnabled(true); w.SetMinEffectiveEdgePoints(D("12")); },
         [](const auto& c) { return c.EntryRule->EntryQualityGuardEnabled && c.EntryRule->MinEffectiveEdgePoints == D("12"); }},
        {"manual entry", [](auto& w) { w.SetAutoExecuteKey("manual"); }, [](const auto& c) { return !c.EntryRule->AutoEntry; }},
        {"fixed cadence", [](auto& w) { w.SetExecutionModeKey("fixed"); w.SetExecutions(7); w.SetExecutionIntervalSeconds(45); },
         [](const auto& c) {
             // The number of executions is stored as MaxExecutionSets. The infinite cadence below
             // leaves that member empty instead of storing a very large number.
             return c.Execution->Mode == ExecutionMode::FixedCount && c.Execution->MaxExecutionSets == 7 &&
                    c.Execution->IntervalSeconds == 45;
         }},
        {"infinite cadence", [](auto& w) { w.SetExecutionModeKey("infinite"); },
         [](const auto& c) { return c.Execution->Mode == ExecutionMode::Infinite && !c.Execution->MaxExecutionSets; }},
        {"open failure", [](auto& w) { w.OpenFailureProtection()->SetActionKey("pause"); w.OpenFailureProtection()->SetPauseSeconds(90); w.OpenFailureProtection()->SetMaxCount(5); },
         [](const auto& c) {
             const auto& f = *c.EntryRule->OpenFailureProtection;
             return f.Action == FailureAction::Pause && f.PauseSeconds == 90 && f.MaxCount == 5;
         }},
        {"entry quality failure", [](auto& w) { w.EntryQualityFailureProtection()->SetActionKey("ignore"); },
         [](const auto& c) { return c.EntryRule->EntryQualityFailureProtection->Action == FailureAction::Ignore; }},
        {"manual close", [](auto& w) { w.SetCloseModeKey("manual"); }, [](const auto& c) { return c.CloseRule->Mode == CloseMode::Manual; }},
        {"holding minutes to seconds", [](auto& w) { w.SetMinHoldingMinutes(15); },
         [](const auto& c) { return c.CloseRule->Automatic->Conditions->MinHoldingSeconds == 900; }},
        {"profit", [](auto& w) { w.SetMinProfitAmount(D("-25.5")); },
         [](const auto& c) {
             // The row sets the amount alone and still expects the condition to be on, so it
             // relies on the profit condition being enabled by default. A negative amount is kept
             // with its sign.
             const auto& conditions = *c.CloseRule->Automatic->Conditions;
             return conditions.MinProfitEnabled && conditions.MinProfitAmount == D("-25.5");
         }},
        // An amount the engine will not check is not stored.
        {"profit off", [](auto& w) { w.SetMinProfitEnabled(false); w.SetMinProfitAmount(D("-25.5")); },
         [](const auto& c) {
             const auto& conditions = *c.CloseRule->Automatic->Conditions;
             return !conditions.MinProfitEnabled && conditions.MinProfitAmount == Decimal();
         }},
        {"losing orders", [](auto& w) { w.SetCloseOrdersKey("losing"); },
         [](const auto& c) { return c.CloseRule->Automatic->CloseOrders == CloseOrders::LosingOrders; }},
        {"close failure", [](auto& w) { w.CloseFailureProtection()->SetMaxCount(9); },
         [](const auto& c) { return c.CloseRule->CloseFailureProtection->MaxCount == 9; }},
        {"survivor tp on, sl off", [](auto& w) { w.SetSurvivorModeKey("modify-tpsl"); w.SetSurvivorTpEnabled(true); w.SetSurvivorTpPoints(D("44")); w.SetSurvivorSlPoints(D("77")); },
         [](const auto& c) {
             // The stop loss gets 77 points but is not switched on, so zero is stored. Take profit
             // is switched on and keeps its 44.
             const auto& s = *c.SurvivorRule;
             return s.Mode == SurvivorMode::ModifyOrderTpSl && s.FixedTakeProfit->Enabled && s.FixedTakeProfit->Points == D("44") &&
                    !s.FixedStopLoss->Enabled && s.FixedStopLoss->Points == Decimal();
         }},
        {"market protection", [](auto& w) { w.SetMarketMaxQuoteTimeDiffMs(0); w.SetLatencyBudget(2500); w.SetMarketMaxSpreadPoints(D("35")); w.SetMarketBasisJumpEnabled(false); w.SetMarketMaxBasisJumpPoints(D("80")); },
         [](const auto& c) {
             // The latency budget of the form ends up as MaxQuoteAgeMs. A time difference of 0 is
             // kept and not replaced by a default. Unlike the survivor's exits, the basis jump
             // keeps its 80 points while it is off.
             const auto& m = *c.MarketProtection;
             return m.MaxQuoteTimeDiffMs == 0 && m.MaxQuoteAgeMs == 2500 && m.MaxSpreadPoints == D("35") &&
                    !m.BasisJump->Enabled && m.BasisJump->MaxPoints == D("80");
         }},
        {"backup leg", [](auto& w) {
             // The event is added to whatever the list already holds. Since the check below
             // compares the whole list with one entry, it also shows that no trigger is
             // preselected.
             w.BackupTriggerEvents()->append("execution-set-closed");
             w.SetBackupTriggerDelaySeconds(12);
             w.SetBackupDirectionModeKey("fixed");
             w.SetBackupFixedDirectionKey("sell");
             w.SetBackupSlEnabled(true);
             w.SetBackupStopLossPoints(D("60"));
         },
         [](const auto& c) {
             // Leg C's exits are judged by their points: the stop loss was enabled and gives 60,
             // while the take profit was left off and gives zero.
             const auto& e = *c.EventLegC;
             return *e.Trigger->Events == std::vector{EventLegCTriggerEvent::ExecutionSetClosed} && e.Trigger->DelaySeconds == 12 &&
                    e.Direction->Mode == EventLegCDirectionMode::Fixed &&
                    e.Direction->FixedDirection == Abs::OrderSide::Sell &&
                    e.ModifyOrderTpSl->TakeProfitPoints == Decimal() && e.ModifyOrderTpSl->StopLossPoints == D("60");
         }},
    };
    // Each case gets its own wizard, so a change made by one row cannot help or hide another. The
    // earlier wizards stay alive in m_wizards until the fixture ends.
    for (const auto& c : cases) {
        auto& wizard = ReadyWizard();
        c.Change(wizard);
        EXPECT_TRUE(c.Holds(Built(wizard))) << c.Name;
    }
}

TEST_F(WizardStartTest, KeysOutsideTheOfferedSetsAreRefused) {
    auto& wizard = ReadyWizard();
    // The bad keys are written into the form itself, past the wizard's setters, so it is the
    // builder that must refuse them. Matching is exact: "Automatic" fails where "automatic" is
    // accepted, "modify" is not taken for "modify-tpsl", and an empty key does not fall back to a
    // default.
    const std::vector<std::pair<const char*, std::function<void(WizardForm&)>>> cases{
        {"direction", [](WizardForm& f) { f.Direction = "sideways"; }},
        {"cadence", [](WizardForm& f) { f.ExecutionModeKey = "twice"; }},
        {"failure action", [](WizardForm& f) { f.CloseFailure.ActionKey = "panic"; }},
        {"close mode", [](WizardForm& f) { f.CloseModeKey = "Automatic"; }},
        {"close orders", [](WizardForm& f) { f.CloseOrdersKey = ""; }},
        {"survivor", [](WizardForm& f) { f.SurvivorModeKey = "modify"; }},
        {"trigger", [](WizardForm& f) { f.TriggerKeys = {"margin-call"}; }},
        {"backup direction", [](WizardForm& f) { f.BackupDirectionModeKey = "random"; }},
        {"fixed side", [](WizardForm& f) { f.BackupFixedDirectionKey = "long"; }},
    };
    for (const auto& [name, change] : cases) {
        // A fresh snapshot for each row leaves exactly one wrong key in the form, so the exception
        // can be put down to that key.
        WizardForm form = wizard.SnapshotForm();
        change(form);
        EXPECT_THROW(WizardConfigBuilder::Build(form, Svc::HedgingDefaultsProvider()), Norv::Base::ArgumentException) << name;
    }
}

TEST_F(WizardStartTest, InstrumentComesFromTheLegsNeverFromAnotherProductsDefaults) {
    // The legs report the same product at different scales: leg A with 0.001 and three digits, leg
    // B with 0.00001 and five. The built instrument must take leg B's pair, so the leg that comes
    // first does not simply win, and point and digits have to match each other.
    Abs::PlatformSymbolInfo five = Engine::Testing::SampleSymbolInfo("GBPUSD");
    five.Digits = 5;
    five.Point = D("0.00001");
    Abs::PlatformSymbolInfo three = Engine::Testing::SampleSymbolInfo("GBPUSD.m");
    three.Digits = 3;
    three.Point = D("0.001");
    // A newly made form already holds keys the builder accepts, so the product and the two legs
    // are all that has to be filled in.
    WizardForm form;
    form.Product = "GBPUSD";
    form.A = {"a", "GBPUSD.m", D("0.1"), three};
    form.B = {"b", "GBPUSD", D("0.1"), five};
    auto config = WizardConfigBuilder::Build(form, Svc::HedgingDefaultsProvider());
    EXPECT_EQ(config.Instrument->NormalizedSymbol, "GBPUSD");
    EXPECT_EQ(config.Instrument->PointSize, D("0.00001"));
    EXPECT_EQ(config.Instrument->Digits, 5);

    // No leg reports a point: XAUUSD's would be ten thousand times off for GBPUSD.
    form.A.SymbolInfo.reset();
    form.B.SymbolInfo.reset();
    // With no scale from either leg and none known for GBPUSD, the builder throws instead of
    // borrowing the point of another product.
    EXPECT_THROW(WizardConfigBuilder::Build(form, Svc::HedgingDefaultsProvider()), Norv::Base::ArgumentException);
    // The product's own defaults know its scale.
    form.Product = "XAUUSD";
    // The legs still name GBPUSD symbols and report nothing. Changing the product alone is enough
    // to find a point, so the defaults are looked up by product and not by the legs' symbols.
    config = WizardConfigBuilder::Build(form, Svc::HedgingDefaultsProvider());
    EXPECT_EQ(config.Instrument->PointSize, D("0.01"));
}

// ---- Loading and round trips

TEST_F(WizardStartTest, AllowedHoursAreUtcInTheConfigurationAndLocalInTheForm) {
    // Start and End are the local hours typed into the form; UtcStart and UtcEnd are what the
    // configuration must hold for that zone.
    struct ZoneCase {
        const char* Zone;
        int Start, End, UtcStart, UtcEnd;
    };
    // Shanghai is eight hours ahead of UTC, so 8 to 20 becomes 0 to 12. Bogota is five hours
    // behind: 8 becomes 13, and 20 becomes 25, which wraps to 1 on the next day. Neither zone
    // observes daylight saving, so the expected hours do not depend on the date of the run.
    for (const ZoneCase& c : {ZoneCase{"Asia/Shanghai", 8, 20, 0, 12}, ZoneCase{"America/Bogota", 8, 20, 13, 1}}) {
        auto& wizard = ReadyWizard(QTimeZone(c.Zone));
        wizard.SetAllowedHoursStart(c.Start);
        wizard.SetAllowedHoursEnd(c.End);
        const auto config = Built(wizard);
        EXPECT_EQ(config.EntryRule->AllowedHours->StartHour, c.UtcStart) << c.Zone;
        EXPECT_EQ(config.EntryRule->AllowedHours->EndHour, c.UtcEnd) << c.Zone;

        // A new wizard in the same zone has to turn the UTC hours back into the local ones,
        // including the window that wrapped past midnight.
        auto& loaded = NewWizard(QTimeZone(c.Zone));
        loaded.LoadConfiguration(config);
        EXPECT_EQ(loaded.AllowedHoursStart(), c.Start) << c.Zone;
        EXPECT_EQ(loaded.AllowedHoursEnd(), c.End) << c.Zone;
    }
}

TEST_F(WizardStartTest, LoadingAndBuildingAgainGivesTheSameConfiguration) {
    for (const char* zone : {"Asia/Shanghai", "America/Bogota"}) {
        auto& wizard = ReadyWizard(QTimeZone(zone));
        wizard.SetDirection("a-long-b-short");
        wizard.SetEntryMax(D("260"));
        wizard.SetEntryMin(D("45"));
        wizard.SetEntryQualityGuardEnabled(true);
        wizard.SetMinEffectiveEdgePoints(D("-20"));
        wizard.SetAutoExecuteKey("manual");
        wizard.SetExecutionModeKey("fixed");
        wizard.SetExecutions(4);
        wizard.SetExecutionIntervalSeconds(35);
        // The local window crosses midnight. In UTC it becomes 14 to 22 for Shanghai and 3 to 11
        // for Bogota, so loading has to restore a crossing that the stored hours no longer show.
        wizard.SetAllowedHoursStart(22);
        wizard.SetAllowedHoursEnd(6);
        wizard.OpenFailureProtection()->SetActionKey("pause");
        wizard.OpenFailureProtection()->SetPauseSeconds(120);
        wizard.SetCloseModeKey("automatic");
        // Whole minutes survive the trip through seconds: 25 becomes 1500 and comes back as 25. A
        // stored value between two minutes would not return unchanged.
        wizard.SetMinHoldingMinutes(25);
        wizard.SetMinProfitAmount(D("12.5"));
        wizard.SetCloseOrdersKey("profitable");
        wizard.SetSurvivorModeKey("modify-tpsl");
        wizard.SetSurvivorSlEnabled(true);
        wizard.SetSurvivorSlPoints(D("90"));
        wizard.SetMarketMaxSpreadPoints(D("70"));
        wizard.SetMarketBasisJumpEnabled(false);
        wizard.BackupTriggerEvents()->append("account-stop-out");
        wizard.SetBackupDirectionModeKey("follow-losing");
        wizard.SetBackupTpEnabled(true);
        wizard.SetBackupTakeProfitPoints(D("15"));
        const auto config = Built(wizard);

        auto& loaded = NewWizard(QTimeZone(zone));
        loaded.LoadConfiguration(config);
        // Compares the text of both configurations, which covers everything ToString writes in one
        // step. Both accounts are still in the session, so loading has no lost leg to report.
        EXPECT_EQ(Built(loaded).ToString(), config.ToString()) << zone;
        EXPECT_FALSE(loaded.HasError()) << zone;
        // The switches are checked on the form itself. For leg C they have to be recovered from
        // the stored exits, where 15 points means the take profit is on and zero means the stop
        // loss is off.
        EXPECT_TRUE(loaded.SurvivorSlEnabled());
        EXPECT_FALSE(loaded.SurvivorTpEnabled());
        EXPECT_TRUE(loaded.BackupTpEnabled());
        EXPECT_FALSE(loaded.BackupSlEnabled());
    }
}

TEST_F(WizardStartTest, LoadingRoundsSecondsUpAndNamesLegsNoLongerBound) {
    auto config = Engine::Testing::SampleConfig();
    config.Accounts->A->AccountInstanceId = "acc-a";
    // Neither acc-gone nor acc-old is in the session, while acc-a is. The message must therefore
    // name legs B and C and leave out A.
    config.Accounts->B->AccountInstanceId = "acc-gone";
    config.Accounts->C = Engine::OptionalLegAccountConfig{true, std::string("acc-old"), std::string("XAUUSD"), D("0.1")};
    // 90 seconds is one and a half minutes, which the form can hold only as a whole number.
    // Rounding up to 2 never makes the holding time shorter than the stored one; rounding down to
    // 1 would allow an earlier close.
    config.CloseRule->Automatic->Conditions->MinHoldingSeconds = 90;
    auto& wizard = NewWizard();
    wizard.LoadConfiguration(config);
    EXPECT_EQ(wizard.MinHoldingMinutes(), 2);
    EXPECT_EQ(wizard.LegA()->AccountId(), "acc-a");
    // The lost account is cleared from leg B, so its old id does not linger in the form. Leg C
    // stays switched on even though its account is gone as well.
    EXPECT_TRUE(wizard.LegB()->AccountId().isEmpty());
    EXPECT_TRUE(wizard.UseLegC());
    EXPECT_EQ(wizard.ErrorMessage(), QStringLiteral("Previous accounts (Leg B, C") + UnboundText);
    EXPECT_TRUE(wizard.HasError());
}

// ---- What the review shows is what starts

TEST_F(WizardStartTest, TheReviewShowsTheConfigurationThatIsBuilt) {
    // Zone is the wizard's local zone. It matters because the form takes local hours while the
    // review prints them in UTC.
    struct ReviewCase {
        const char* Name;
        const char* Zone;
        std::function<void(StrategyWizardViewModel&)> Change;
    };
    // In the west case 22 to 3 in Bogota must read 03:00 to 08:00 UTC. In the last row leg C's
    // stop loss gets 99 points without being switched on, so the review must show it as off, while
    // the take profit reads 15.0p.
    const std::vector<ReviewCase> cases{
        {"defaults", "UTC", [](auto&) {}},
        {"hours east", "Asia/Shanghai", [](auto& w) { w.SetAllowedHoursStart(8); w.SetAllowedHoursEnd(20); }},
        {"hours west", "America/Bogota", [](auto& w) { w.SetAllowedHoursStart(22); w.SetAllowedHoursEnd(3); }},
        {"guards and leg C exits", "UTC", [](auto& w) {
             w.SetMarketMaxSpreadPoints(D("35.5"));
             w.SetLatencyBudget(2500);
             w.SetBackupTpEnabled(true);
             w.SetBackupTakeProfitPoints(D("15"));
             w.SetBackupStopLossPoints(D("99"));
             w.LegB()->SetLot(D("0.4"));
         }},
    };
    // Formats the expected numbers: "D2" pads an hour to two digits, so 8 gives 08, and "F1" keeps
    // one decimal, so 35.5 stays 35.5.
    const auto f = [](const auto& value, const char* format) { return QString::fromStdString(Norv::Base::FormatNumber(value, format)); };
    for (const auto& c : cases) {
        auto& wizard = ReadyWizard(QTimeZone(c.Zone));
        c.Change(wizard);
        const auto config = Built(wizard);
        // The review model reads from the wizard, while the expected texts below come from the
        // built configuration. If the two ever convert a value differently, the texts no longer
        // match.
        Norv::Vorerev::App::Controls::ReviewCardModel review;
        review.SetViewModelValue(QVariant::fromValue<QObject*>(&wizard));
        const auto& hours = *config.EntryRule->AllowedHours;
        EXPECT_EQ(review.AllowedHoursText(), f(hours.StartHour, "D2") + ":00–" + f(hours.EndHour, "D2") + ":00 UTC") << c.Name;
        EXPECT_EQ(review.MaxSpreadText(), f(config.MarketProtection->MaxSpreadPoints, "F1") + "p") << c.Name;
        EXPECT_EQ(review.MaxQuoteAgeText(), QString::number(config.MarketProtection->MaxQuoteAgeMs) + " ms") << c.Name;
        EXPECT_EQ(review.LegASymLot(), QString::fromStdString(config.Accounts->A->Symbol) + " · " +
                                           f(config.Accounts->A->VolumeLots, "F2") + " lot") << c.Name;
        EXPECT_EQ(review.LegBSymLot(), QString::fromStdString(config.Accounts->B->Symbol) + " · " +
                                           f(config.Accounts->B->VolumeLots, "F2") + " lot") << c.Name;
        const auto& tpsl = *config.EventLegC->ModifyOrderTpSl;
        // Zero points is how the configuration says that an exit is off, so the review has to show
        // the translated word for it and not "0.0p".
        EXPECT_EQ(review.BackupTpText(), tpsl.TakeProfitPoints > Decimal() ? f(tpsl.TakeProfitPoints, "F1") + "p"
                                                                           : m_settings.Translate("RvOff")) << c.Name;
        EXPECT_EQ(review.BackupSlText(), tpsl.StopLossPoints > Decimal() ? f(tpsl.StopLossPoints, "F1") + "p"
                                                                         : m_settings.Translate("RvOff")) << c.Name;
    }
}

// ---- Start

TEST_F(WizardStartTest, SignAndStartStartsOneInstanceAndHandsItsId) {
    auto& wizard = ReadyWizard();
    ToReview(wizard);
    EXPECT_EQ(wizard.NextLabel(), "Sign & start instance");
    // A double click: the second press arrives while the first start runs.
    wizard.NextCommand()->Execute(QVariant());
    // The queue has not been pumped yet, so the start is still under way. Next, Back, Cancel and
    // the jump to a step are all disabled meanwhile, which keeps the form from being left or
    // started twice.
    EXPECT_TRUE(wizard.IsStarting());
    EXPECT_FALSE(wizard.NextCommand()->CanExecute(QVariant()));
    EXPECT_FALSE(wizard.BackCommand()->CanExecute(QVariant()));
    EXPECT_FALSE(wizard.CancelCommand()->CanExecute(QVariant()));
    EXPECT_FALSE(wizard.JumpToCommand()->CanExecute(0));
    // Calls Execute although CanExecute is false, so the second press must be ignored by the
    // command or the wizard itself and not just by a greyed button.
    wizard.NextCommand()->Execute(QVariant());
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return !wizard.IsStarting(); }));

    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_FALSE(m_started.front().empty());
    EXPECT_EQ(StartedRows(), 1u);
    EXPECT_EQ(m_rig.Instances->ListActive().size(), 1u);
    EXPECT_FALSE(wizard.HasError()) << wizard.ErrorMessage().toStdString();
    const auto stored = m_rig.Instances->ListActive().front();
    EXPECT_EQ(stored.Id, m_started.front());

    // After a success nothing starts again.
    EXPECT_FALSE(wizard.NextCommand()->CanExecute(QVariant()));
    wizard.NextCommand()->Execute(QVariant());
    // A wrongly begun start would report back later. Waiting for all work to finish first gives it
    // the chance to be counted by the checks below.
    Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
    EXPECT_EQ(m_started.size(), 1u);
    EXPECT_EQ(StartedRows(), 1u);
}

// One way for a start to be refused. Arrange receives the fixture as well as the wizard, because
// some causes lie outside the form, such as an investor login or an account removed from the
// session.
struct RefusalCase {
    const char* Name;
    std::function<void(WizardStartTest&, StrategyWizardViewModel&)> Arrange;
    std::function<bool(const QString&)> ShowsText;
};

TEST_F(WizardStartTest, EachRefusalStartsNothingAndSaysWhy) {
    const std::vector<RefusalCase> cases{
        {"investor login", [](WizardStartTest& t, auto&) { t.SetFigures("acc-b", true); },
         [](const QString& text) {
             // The account as the user knows it, and what to change in the wizard.
             return text.startsWith("The strategy can't be created") &&
                    text.contains("Leg B account 'Beta Trading-Live #5002' is a read-only (investor) login and "
                                  "cannot place orders.") &&
                    !text.contains("acc-b") && text.contains("on the accounts step");
         }},
        {"both close conditions off", [](WizardStartTest&, auto& w) { w.SetMinHoldingEnabled(false); w.SetMinProfitEnabled(false); },
         [](const QString& text) {
             // The engine's validator supplies this text. With both conditions off, an automatic
             // close has nothing left to wait for.
             return text.startsWith("The configuration failed the engine's checks:\n") && text.contains("MinHolding / MinProfit");
         }},
        {"max spread 0", [](WizardStartTest&, auto& w) { w.SetMarketMaxSpreadPoints(Decimal()); },
         [](const QString& text) { return text.contains("MarketProtection.MaxSpreadPoints must be > 0."); }},
        {"unbound account", [](WizardStartTest& t, auto&) { t.m_session->RemoveAccount(AccountId("acc-b")); },
         [](const QString& text) { return text == QStringLiteral("Previous accounts (Leg B") + UnboundText; }},
    };
    // The cases share one session, so the figures are reset on each pass to undo the investor
    // login of the first row. The unbound account has to stay the last row: it removes acc-b,
    // which the setup of a following pass would need.
    for (const auto& c : cases) {
        for (const char* id : {"acc-a", "acc-b"}) SetFigures(id, false);
        auto& wizard = ReadyWizard();
        ToReview(wizard);
        // The cause is put in place after the review has been reached, when the checks of the
        // earlier steps have already passed. The refusal therefore has to come from the start
        // itself.
        c.Arrange(*this, wizard);
        // The modal keeps its requests over all rows, so an alert is recognised by the growth of
        // the list and not by its size.
        const auto alertsBefore = m_rig.Modal->Requests().size();
        Press(wizard);
        EXPECT_TRUE(m_started.empty()) << c.Name;
        EXPECT_EQ(StartedRows(), 0u) << c.Name;
        EXPECT_TRUE(m_rig.Instances->ListActive().empty()) << c.Name;
        EXPECT_TRUE(c.ShowsText(wizard.ErrorMessage())) << c.Name << ": " << wizard.ErrorMessage().toStdString();
        EXPECT_TRUE(wizard.IsStepReview()) << c.Name;
        // Only the account check also shows an alert.
        const bool alerted = m_rig.Modal->Requests().size() > alertsBefore;
        EXPECT_EQ(alerted, std::string(c.Name) == "investor login") << c.Name;
        if (alerted) {
            // The alert and the banner must carry the same text, so the reason is still readable
            // after the alert has been closed.
            EXPECT_EQ(m_rig.Modal->Requests().back().Body, wizard.ErrorMessage());
        }
        // A fixed cause lets the next press start.
        EXPECT_TRUE(wizard.NextCommand()->CanExecute(QVariant()) || std::string(c.Name) == "unbound account") << c.Name;
    }
}

TEST_F(WizardStartTest, BlockingIssueAndARunningInstanceStartNothing) {
    // A leg without an account keeps Next disabled on the review; the review lists why.
    auto& blocked = ReadyWizard();
    // The review is reached with a complete form, and the account is taken away afterwards.
    // Without it from the outset, ToReview would stop at a disabled Next.
    ToReview(blocked);
    blocked.LegB()->SetAccount(nullptr);
    EXPECT_FALSE(blocked.NextCommand()->CanExecute(QVariant()));
    EXPECT_FALSE(blocked.ReviewBlockingIssues().isEmpty());
    Press(blocked);
    EXPECT_TRUE(m_started.empty());

    auto& first = ReadyWizard();
    ToReview(first);
    Press(first);
    ASSERT_EQ(m_started.size(), 1u);

    // A separate wizard is used on purpose. The first one no longer starts anything after its
    // success, so the refusal seen here has to come from the running instance.
    auto& second = ReadyWizard();
    ToReview(second);
    Press(second);
    EXPECT_EQ(m_started.size(), 1u);
    EXPECT_EQ(StartedRows(), 1u);
    EXPECT_EQ(m_rig.Instances->ListActive().size(), 1u);
    EXPECT_EQ(second.ErrorMessage(), "A strategy is already running.");
}

TEST_F(WizardStartTest, ARefusalsBannerGoesWhenALegChanges) {
    auto& wizard = ReadyWizard();
    ToReview(wizard);
    // Set after the steps are done, so the press is what finds the investor login.
    SetFigures("acc-b", true);
    Press(wizard);
    ASSERT_TRUE(wizard.HasError());
    // The banner speaks of the legs as they were: a change of leg B makes it stale.
    wizard.LegB()->SetLot(D("0.30"));
    // The login of acc-b is still read-only here. The banner goes because the leg changed, not
    // because the cause was checked again and found to be gone.
    EXPECT_FALSE(wizard.HasError());
    EXPECT_EQ(wizard.ErrorMessage(), "");
}

TEST_F(WizardStartTest, ANewAttemptClearsTheLastFailure) {
    auto& wizard = ReadyWizard();
    ToReview(wizard);
    wizard.SetMarketMaxSpreadPoints(Decimal());
    Press(wizard);
    ASSERT_TRUE(wizard.HasError());
    wizard.SetMarketMaxSpreadPoints(D("100"));
    // Executes without pumping, unlike Press, so the next check sees the wizard before any result
    // has arrived. The old error must be gone as soon as the new attempt begins, and the check
    // after the pump shows that it does not come back.
    wizard.NextCommand()->Execute(QVariant());
    EXPECT_FALSE(wizard.HasError());
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return !wizard.IsStarting(); }));
    EXPECT_FALSE(wizard.HasError()) << wizard.ErrorMessage().toStdString();
    EXPECT_EQ(m_started.size(), 1u);
}

} // namespace
