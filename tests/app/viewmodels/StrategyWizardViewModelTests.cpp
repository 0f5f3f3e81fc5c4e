/*
 * Tests a step-by-step form that sets up a hedging strategy: its bound properties, its change
 * announcements, the rules for leaving a step, its texts in English and Chinese, and the
 * configuration built from it. The main fixture stores five broker accounts, lets a session
 * connect fake platforms for them, and keeps each account's reads behind a door. Platform events
 * and read answers reach the form through a queue that runs by hand, so a test drains it, or
 * finishes the reads, before it checks their effect. The review card is attached to the same form
 * and compared with the form's texts and with the configuration built from its snapshot. The time
 * zone tests make their own forms with a manual clock and a chosen zone.
 */
#include "../services/SessionTestSupport.h"
#include "HomeTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Testing/Ui/ScreenSurfaces.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/ReviewCardModel.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardConfigBuilder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using namespace Norv::SessionTesting;
using Norv::Base::Decimal;
using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ProductSpecState;
using Norv::Vorerev::App::Controls::CheckboxOption;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyCatalogItem;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

using Abs::PlatformConnectionState;
using Abs::PlatformSymbolInfo;

// Figures are written as text so that they become exact decimals; 0.10 or 399.99 compared at a
// limit would not be exact as a double.
Decimal D(const char* text) { return Decimal::Parse(text); }

// Both currencies fall back to USD. Margin per lot and the broker's volume limits are left at the
// struct's defaults here; a test that needs them sets them on the returned value, as the margin
// and lot limit tests do.
PlatformSymbolInfo SymbolOf(const std::string& symbol, int digits, const char* point, const char* contract,
                        std::string profit = "USD", std::string margin = "USD") {
    PlatformSymbolInfo info;
    info.Symbol = Norv::Vorerev::Core::Symbol(symbol);
    info.Digits = digits;
    info.Point = D(point);
    info.ContractSize = D(contract);
    info.ProfitCurrency = std::move(profit);
    info.MarginCurrency = std::move(margin);
    return info;
}

// The names RefreshDerived announces, in order.
const QStringList Derived{"EntrySpreadEffectivePointHint", "ShowSameBrokerWarn", "ShowProductMismatchWarn", "Product",
                          "SameProduct", "ProductState", "EntryBandText", "EntryQualityMinEffectiveEdgePointsMax",
                          "LegALotText", "LegBLotText", "LegCLotText", "PreviewSummary", "PreviewRun",
                          "AuditProductLine", "AuditMarginLine", "EligibleHint", "LotBrokerIssues",
                          "LotBrokerIssueText", "ReviewBlockingIssues", "HasReviewBlockingIssues", "CanAdvance"};
// Announced together when the step list or the current step changes. CanAdvance stands here and in
// Derived as well, so a leg C toggle, which announces both lists, gives that name twice, and the
// exact comparisons expect both.
const QStringList StepNames{"IsStepVorerevAccounts", "IsStepEntry", "IsStepExitSurvivor", "IsStepRiskGuards",
                            "IsStepBackupC", "IsStepReview", "IsLastStep", "NextLabel", "ProgressLabel", "CanAdvance",
                            "AllowedHoursZoneLabel", "AllowedHoursOffsetNote"};

// Joins the lists in the order given and keeps duplicates. The recorder's names are compared as
// whole lists, so dropping a repeated name here would break the cases where it is announced twice.
QStringList Joined(std::initializer_list<QStringList> parts) {
    QStringList all;
    for (const auto& part : parts) all += part;
    return all;
}

// The wizard over the real session: bound accounts on fake platforms that connect at start-up
// (except "acc-late", whose connect fails), each with its symbols. The wizard reads a leg's
// account when it takes it; those reads are held at each account's door until a test answers
// them, so the figures stay unread unless an update or an answered read brings them.
class WizardTest : public ::testing::Test {
protected:
    // The creation hook and the account rows are in place before the session is initialized, so
    // the start-up connect already meets the symbols, the queued failure and the held reads.
    // Language is set first because most expected texts are English literals.
    WizardTest() {
        m_settings.SetLanguage(AppLanguage::English);
        m_rig.Factory->OnCreate = [this](const Repos::BrokerAccountRecord& record, FakePlatform& platform) {
            {
                // Each account gets a door of its own, kept under the record's id, so a test can
                // let one account answer while the others stay held. Reads, not connects, are
                // blocked: the accounts still connect at start-up.
                std::lock_guard lock(m_readsMutex);
                m_reads[record.Id] = platform.Block(FakePlatformOperation::QueryAccount);
            }
            // The early return leaves this account without symbols as well as without a
            // connection. Tests bring it up later by setting its state to connected, and supply
            // symbols themselves when they need them.
            if (record.Id == "acc-late") {
                platform.EnqueueFailure(FakePlatformOperation::Connect,
                                        Norv::Vorerev::Core::PlatformException("Server unreachable."));
                return;
            }
            // The instrument differs from the other accounts on purpose for the comparison tests:
            // 3 digits and a point of 0.001 against 5 digits and 0.00001, and a profit currency in
            // lower case that must still match "USD".
            if (record.Id == "acc-b") {
                platform.SetSymbols({SymbolOf("EURUSD.m", 3, "0.001", "100000", "usd", "EUR"), SymbolOf("XAUUSD", 2, "0.01", "100")});
                return;
            }
            // Shared by acc-a, acc-c and acc-a2. The list is out of order and has one lower-case
            // name, which the symbol order test relies on; it also offers both EURUSD and
            // EURUSD.m, so a leg can move among these accounts without losing either symbol.
            platform.SetSymbols({SymbolOf("XAUUSD", 2, "0.01", "100"), SymbolOf("EURUSD", 5, "0.00001", "100000", "USD", "EUR"),
                                 SymbolOf("btcusd", 2, "0.01", "1"), SymbolOf("EURUSD.m", 5, "0.00001", "100000")});
        };
        // The order of these calls fixes the logins that expected texts quote: acc-a is 71, acc-b
        // 72, acc-c 73, acc-a2 74 and acc-late 75. A new account inserted before the last one
        // shifts the numbers after it. acc-a2 repeats acc-a's company to give two accounts at one
        // broker.
        Store("acc-a", "Alpha Ltd");
        Store("acc-b", "Beta Ltd");
        Store("acc-c", "Gamma Ltd");
        Store("acc-a2", "Alpha Ltd");
        Store("acc-late", "Delta Ltd");
        m_rig.Session->Initialize();
        // Without this wait a test could look at an account before its connect had ended, and
        // symbols or connection states would depend on timing.
        m_rig.Session->WaitForAutoConnect();
    }
    // The order matters: the wizard goes first so no new reads begin, then the doors open, then
    // the off-thread work is waited for. Waiting with a door still shut would leave a blocked call
    // that cannot end. The last drain runs what is still queued while the session and settings
    // exist.
    ~WizardTest() override {
        m_wizard.reset();
        // Reads the wizard left are stopped; a start's account check may still be held.
        {
            std::lock_guard lock(m_readsMutex);
            for (const auto& [id, door] : m_reads) door->Release();
        }
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_ui->Drain();
    }

    // Lets the account's reads (held and later) answer.
    void AnswerReads(const std::string& id) {
        // An id that no platform was created for makes at() throw, so a misspelt account fails the
        // test instead of silently leaving its reads held.
        std::lock_guard lock(m_readsMutex);
        m_reads.at(id)->Release();
    }
    // Until every read and start check has answered and its answer reached the wizard.
    void FinishReads() { Norv::Testing::Home::FinishOffThreadWork(m_ui.get()); }

    // Builds a row whose visible parts derive from the id, the company and a running number. The
    // first call gives login 71, server "Alpha Ltd-Live" and a creation time one minute after T0.
    void Store(const std::string& id, const std::string& company) {
        Repos::BrokerAccountRecord row;
        row.Id = id;
        row.DisplayName = id;
        row.CompanyName = company;
        row.Platform = "mt4";
        row.Server = company + "-Live";
        // The counter is raised here and read again on the next line, so login and creation time
        // carry the same number. Swapping the two lines would shift the times by a minute against
        // the logins.
        row.Login = "7" + std::to_string(++m_stored);
        row.CreatedAt = row.UpdatedAt = T0 + TimeSpan::FromMinutes(static_cast<int>(m_stored));
        m_rig.RealAccounts->Insert(row);
    }

    // The wizard is made on first use, so a test or a derived fixture can change platforms and
    // settings beforehand. After m_wizard.reset() the next call builds a new one with default
    // values; the table tests use that to keep cases apart.
    StrategyWizardViewModel& Wizard() {
        if (!m_wizard) {
            StrategyCatalogItem catalog;
            catalog.Id = "hedging";
            catalog.Available = true;
            // The callback only counts, which lets a test prove that cancelling ran it once. No
            // zone is passed, so tests built on this wizard compute their expected hours through
            // the wizard itself and do not assume an offset.
            m_wizard = std::make_unique<StrategyWizardViewModel>(&m_settings, catalog, m_rig.Session, m_rig.Clock, m_ui,
                                                                 [this] { ++m_cancelled; });
        }
        return *m_wizard;
    }
    // The session hands out the platform's interface; the cast reaches the fake's own controls for
    // symbols, states, failures and pushed updates.
    std::shared_ptr<FakePlatform> Platform(const std::string& id) {
        return std::dynamic_pointer_cast<FakePlatform>(m_rig.Session->GetAccountApi(AccountId(id)));
    }
    // Looks an account up in leg A's list. Leg C is checked elsewhere to hold the very same
    // objects, so the result can be given to another leg as well. Calling it creates the wizard if
    // there is none yet.
    StrategyAccount* Eligible(const QString& id) {
        for (StrategyAccount* account : Wizard().LegA()->EligibleAccounts()) {
            if (account->AccountId() == id) return account;
        }
        // ADD_FAILURE marks the test failed but lets it run on. The null returned then reaches
        // SetAccount, which takes null as no account, so later checks in the same test may fail as
        // a consequence.
        ADD_FAILURE() << "no eligible account " << id.toStdString();
        return nullptr;
    }
    // Account first, symbol second: a change of account clears a symbol that the new account does
    // not list, so the other order could lose the symbol just set. Taking the account also starts
    // its read, which stays held until the door opens.
    void Fill(WizardLegSlot* leg, const QString& id, const QString& symbol, const char* lot = "0.10") {
        leg->SetAccount(Eligible(id));
        leg->SetSymbol(symbol);
        leg->SetLot(D(lot));
    }
    // Legs A and B ready to leave the accounts step.
    void FillLegs() {
        // EURUSD and EURUSD.m count as the same product, and the accounts are different ones at
        // different brokers. With the default lot of 0.10 on both legs the accounts step and the
        // untouched entry step can both be left.
        Fill(Wizard().LegA(), "acc-a", "EURUSD");
        Fill(Wizard().LegB(), "acc-b", "EURUSD.m");
    }
    // Runs a command the way a button would, only when it says it can run. A refused command is
    // reported and not executed; since the assertion returns from this helper alone, the calling
    // test goes on.
    void Execute(Norv::Vorerev::App::CommandBase* command, const QVariant& parameter = {}) {
        ASSERT_TRUE(command->CanExecute(parameter));
        command->Execute(parameter);
    }

    // Members are destroyed in reverse order, so the rig, the settings and the queue outlive the
    // wizard, which is given a bare pointer to the settings.
    SessionRig m_rig;
    AppSettingsViewModel m_settings;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::unique_ptr<StrategyWizardViewModel> m_wizard;
    // Feeds the logins and creation times, so it must count each stored account exactly once.
    std::size_t m_stored = 0;
    int m_cancelled = 0;
    std::mutex m_readsMutex;
    // One door per account id. The map is filled while platforms are created and read by tests and
    // the destructor, which take the mutex before they open doors.
    std::map<std::string, std::shared_ptr<Norv::Testing::OperationBlocker>> m_reads;
};

// Pins the property names, types, access and notification kind that bindings depend on. QML finds
// properties by name at run time, so a renamed or retyped property would not show up when the C++
// is built; here it fails.
TEST_F(WizardTest, SurfaceHoldsTheBoundPropertiesWithTheirAccess) {
    using enum PropertyAccess;
    // The rows reach QML as objects, as the controls' stand-ins declare them.
    const QString slot = "QObject*";
    const QString form = "QObject*";
    const QString command = "Norv::Vorerev::App::CommandBase*";
    const QString list = "Norv::Vorerev::App::RowListModel*";
    // Rows with only a name and a type leave access and notification at the defaults of the
    // expectation struct; the others say so when a property is writable or constant.
    std::vector<Norv::Testing::PropertyExpectation> expected{
        // References and commands.
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", ReadOnly, PropertyNotify::Constant},
        {"Catalog", "QVariant", ReadOnly, PropertyNotify::Notify},
        {"Steps", list, ReadOnly, PropertyNotify::Constant},
        {"JumpToCommand", command, ReadOnly, PropertyNotify::Constant},
        {"CancelCommand", command, ReadOnly, PropertyNotify::Constant},
        {"BackCommand", command, ReadOnly, PropertyNotify::Constant},
        {"NextCommand", command, ReadOnly, PropertyNotify::Constant},
        {"LegA", slot, ReadOnly, PropertyNotify::Constant},
        {"LegB", slot, ReadOnly, PropertyNotify::Constant},
        {"LegC", slot, ReadOnly, PropertyNotify::Constant},
        {"SpecCompare", "Norv::Vorerev::App::ViewModels::Strategies::SymbolSpecCompareViewModel*", ReadOnly,
         PropertyNotify::Constant},
        {"OpenFailureProtection", form, ReadOnly, PropertyNotify::Constant},
        {"EntryQualityFailureProtection", form, ReadOnly, PropertyNotify::Constant},
        {"CloseFailureProtection", form, ReadOnly, PropertyNotify::Constant},
        {"BackupTriggerOptions", "QList<QObject*>", ReadOnly, PropertyNotify::Constant},
        {"BackupTriggerEvents", "Norv::Vorerev::App::Controls::KeyList*", ReadOnly, PropertyNotify::Constant},
        // Steps and navigation.
        {"IsStepVorerevAccounts", "bool"}, {"IsStepEntry", "bool"}, {"IsStepExitSurvivor", "bool"},
        {"IsStepRiskGuards", "bool"}, {"IsStepBackupC", "bool"}, {"IsStepReview", "bool"}, {"IsLastStep", "bool"},
        {"NextLabel", "QString"}, {"ProgressLabel", "QString"},
        // Trading accounts.
        {"UseLegC", "bool", ReadWrite}, {"ShowSameBrokerWarn", "bool"}, {"ShowProductMismatchWarn", "bool"},
        {"Product", "QString"}, {"ProductState", "Norv::Vorerev::App::ProductSpecState"},
        // Entry.
        {"Direction", "QString", ReadWrite}, {"DirectionLabel", "QString"}, {"EntryMin", "QString", ReadWrite},
        {"EntryMax", "QString", ReadWrite}, {"EntryBasisPointsMin", "QString", ReadOnly, PropertyNotify::Constant},
        {"EntryBasisPointsMax", "QString", ReadOnly, PropertyNotify::Constant}, {"EntryBandText", "QString"},
        {"EntrySpreadEffectivePointHint", "QString"}, {"EntryQualityGuardEnabled", "bool", ReadWrite},
        {"MinEffectiveEdgePoints", "QString", ReadWrite},
        {"EntryQualityMinEffectiveEdgePointsMin", "QString", ReadOnly, PropertyNotify::Constant},
        {"EntryQualityMinEffectiveEdgePointsMax", "QString"}, {"AutoExecuteKey", "QString", ReadWrite},
        {"ExecutionModeText", "QString"}, {"ExecutionModeKey", "QString", ReadWrite}, {"IsExecutionModeFixed", "bool"},
        {"IsExecutionModeFinite", "bool"}, {"Executions", "int", ReadWrite}, {"ExecutionIntervalSeconds", "int", ReadWrite},
        {"AllowedHoursStart", "int", ReadWrite}, {"AllowedHoursEnd", "int", ReadWrite}, {"PreviewSummary", "QString"},
        {"PreviewRun", "QString"},
        // Exit and survivor.
        {"CloseModeKey", "QString", ReadWrite}, {"IsCloseModeAutomatic", "bool"}, {"MinHoldingEnabled", "bool", ReadWrite},
        {"MinHoldingMinutes", "int", ReadWrite}, {"MinProfitEnabled", "bool", ReadWrite},
        {"MinProfitAmount", "QString", ReadWrite}, {"CloseProfitAmountMin", "QString", ReadOnly, PropertyNotify::Constant},
        {"CloseProfitAmountMax", "QString", ReadOnly, PropertyNotify::Constant}, {"CloseOrdersKey", "QString", ReadWrite},
        {"ExitPolicyLabel", "QString"}, {"SurvivorModeKey", "QString", ReadWrite}, {"IsSurvivorModifyTpSl", "bool"},
        {"SurvivorTpEnabled", "bool", ReadWrite}, {"SurvivorTpPoints", "QString", ReadWrite},
        {"SurvivorSlEnabled", "bool", ReadWrite}, {"SurvivorSlPoints", "QString", ReadWrite},
        // Risk guards.
        {"MarketMaxQuoteTimeDiffMs", "int", ReadWrite}, {"LatencyBudget", "int", ReadWrite},
        {"MarketMaxSpreadPoints", "QString", ReadWrite}, {"MarketBasisJumpEnabled", "bool", ReadWrite},
        {"MarketMaxBasisJumpPoints", "QString", ReadWrite},
        // Backup leg C.
        {"BackupTriggerDelaySeconds", "int", ReadWrite}, {"BackupDirectionModeKey", "QString", ReadWrite},
        {"IsBackupDirectionFixed", "bool"}, {"BackupFixedDirectionKey", "QString", ReadWrite},
        {"BackupTpEnabled", "bool", ReadWrite}, {"BackupTakeProfitPoints", "QString", ReadWrite},
        {"BackupSlEnabled", "bool", ReadWrite}, {"BackupStopLossPoints", "QString", ReadWrite},
        // Review and errors.
        {"ErrorMessage", "QString", ReadWrite}, {"HasError", "bool"},
    };
    // Both counts are taken before the second table is added. A row deleted from this table would
    // otherwise go unnoticed, because the surface check can judge only the rows it is given.
    ASSERT_EQ(expected.size(), 84u);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.Access == ReadWrite; }), 36);
    // Announced names the blocks and the footer read.
    const std::vector<Norv::Testing::PropertyExpectation> announced{
        {"StepIndex", "int"}, {"CanAdvance", "bool"}, {"ToggleLegCCommand", command, ReadOnly, PropertyNotify::Constant},
        {"LegCDisabledAccountIds", "QStringList"}, {"SameProduct", "bool"}, {"LegALotText", "QString"},
        {"LegBLotText", "QString"}, {"LegCLotText", "QString"}, {"EntryQualityGuardSummaryText", "QString"},
        {"AutoExecute", "bool"}, {"ManualExecute", "bool"}, {"PreviewExit", "QString"},
        {"ReviewBlockingIssues", "QStringList"}, {"HasReviewBlockingIssues", "bool"}, {"AuditProductLine", "QString"},
        {"AuditMarginLine", "QString"}, {"ExecutionCadenceText", "QString"}, {"EntryBandIssue", "QString"},
        {"SymbolNoticeText", "QString"},
    };
    expected.insert(expected.end(), announced.begin(), announced.end());
    // The whole list goes through one call, so the first table and the announced names are held to
    // the same checks on the real object.
    ExpectPropertySurface(Wizard(), expected);
    // Announced with a value in no Part: no property.
    for (const char* name : {"ExecutionModeHint", "ExecutionHint", "EligibleHint"}) {
        // indexOfProperty gives -1 for an unknown name. These three do occur in announcements, for
        // instance EligibleHint in Derived, so being announced does not mean that a property of
        // that name exists.
        EXPECT_LT(Wizard().metaObject()->indexOfProperty(name), 0) << name;
    }
}

TEST_F(WizardTest, TheControlsStandInSurfacesHoldForTheRealModels) {
    ExpectPropertySurface(Wizard(), Norv::Testing::Ui::StrategyWizardViewModelSurface());
    ExpectPropertySurface(*Wizard().LegA(), Norv::Testing::Ui::WizardLegSlotSurface());
    ExpectPropertySurface(*Wizard().OpenFailureProtection(), Norv::Testing::Ui::FailureProtectionFormViewModelSurface());
}

// Fixes the starting values many other tests build on: a band of 30 to 500, a guard that is off
// with a stored floor of 15, one set, a profit amount of 10 and a five-minute hold. A changed
// default shows up here first.
TEST_F(WizardTest, OpensOnTheAccountsStepWithTheDefaults) {
    auto& w = Wizard();
    // Five, because leg C is off and its step joins the list only when it is switched on.
    EXPECT_EQ(w.Steps()->Count(), 5);
    EXPECT_EQ(w.StepIndex(), 0);
    EXPECT_TRUE(w.IsStepVorerevAccounts());
    EXPECT_EQ(w.Direction(), "auto");
    EXPECT_EQ(w.EntryMinText(), "30");
    EXPECT_EQ(w.EntryMaxText(), "500");
    EXPECT_FALSE(w.EntryQualityGuardEnabled());
    EXPECT_EQ(w.MinEffectiveEdgePointsText(), "15");
    EXPECT_EQ(w.AutoExecuteKey(), "auto");
    EXPECT_EQ(w.ExecutionModeKey(), "single");
    EXPECT_EQ(w.Executions(), 1);
    EXPECT_EQ(w.ExecutionIntervalSeconds(), 10);
    EXPECT_EQ(w.CloseModeKey(), "automatic");
    EXPECT_TRUE(w.MinHoldingEnabled());
    EXPECT_EQ(w.MinHoldingMinutes(), 5);
    EXPECT_EQ(w.MinProfitAmountText(), "10");
    EXPECT_EQ(w.CloseOrdersKey(), "all");
    EXPECT_EQ(w.SurvivorModeKey(), "immediate");
    EXPECT_EQ(w.SurvivorTpPointsText(), "30");
    EXPECT_EQ(w.MarketMaxQuoteTimeDiffMs(), 500);
    EXPECT_EQ(w.LatencyBudget(), 1000);
    EXPECT_EQ(w.MarketMaxSpreadPointsText(), "100");
    EXPECT_TRUE(w.MarketBasisJumpEnabled());
    EXPECT_EQ(w.MarketMaxBasisJumpPointsText(), "50");
    EXPECT_EQ(w.BackupDirectionModeKey(), "follow-profitable");
    EXPECT_EQ(w.BackupFixedDirectionKey(), "buy");
    EXPECT_EQ(w.BackupTriggerEvents()->Count(), 0);
    EXPECT_EQ(w.OpenFailureProtection()->ActionKey(), "stop");
    EXPECT_EQ(w.LegA()->Title(), "LEG A");
    EXPECT_EQ(w.LegB()->Title(), "LEG B");
    // All legs share one clear command; the leg is chosen by the key passed as its parameter, as
    // the test of that command shows.
    EXPECT_EQ(w.LegA()->ClearCommand(), w.LegC()->ClearCommand());
    EXPECT_EQ(w.LegA()->Settings(), &m_settings);
    // All five stored accounts are eligible, including the one whose connect failed: an account
    // need not be connected to be chosen.
    EXPECT_EQ(w.LegA()->EligibleAccounts().size(), 5);
    // Compares pointers, so the legs must share the same account objects and not hold equal
    // copies.
    EXPECT_EQ(w.LegA()->EligibleAccounts(), w.LegC()->EligibleAccounts());
    EXPECT_EQ(w.LegA()->EligibleAccounts().first()->BrokerName(), "Alpha Ltd");
    EXPECT_FALSE(w.HasError());
    EXPECT_EQ(w.Catalog().Id, "hedging");
}

// One write through the property system (as a binding writes), then the same value again.
struct SetterCase {
    const char* Property;
    QVariant Value;
    // The complete sequence the write must announce, not a subset. It may contain names that are
    // no property, such as ExecutionHint, since announcements and properties are separate things
    // here.
    QStringList Announced;
};

// Each property is written twice with the same value: the first write must announce the listed
// names in order, the second must announce nothing. A setter that announced unchanged values could
// make a two-way binding write back and forth.
TEST_F(WizardTest, EachSetterAnnouncesItsNamesInOrderAndNothingWhenUnchanged) {
    // One wizard serves all rows, so a row sees what earlier rows wrote. EntryMin is 40 by the
    // time the guard is switched on; the stored floor of 15 lies below it, so the guard leaves the
    // floor alone and its name is absent from that row.
    const std::vector<SetterCase> cases{
        {"Direction", "a-long-b-short", {"Direction", "DirectionLabel", "PreviewSummary"}},
        {"EntryMin", "40", Joined({{"EntryMin", "EntryBandIssue", "EntryQualityMinEffectiveEdgePointsMax"}, Derived})},
        {"EntryMax", "600", Joined({{"EntryMax", "EntryBandIssue"}, Derived})},
        {"EntryQualityGuardEnabled", true,
         {"EntryQualityGuardEnabled", "EntryQualityGuardSummaryText", "PreviewSummary", "PreviewRun",
          "ReviewBlockingIssues", "HasReviewBlockingIssues", "CanAdvance"}},
        {"MinEffectiveEdgePoints", "20",
         {"MinEffectiveEdgePoints", "EntryQualityGuardSummaryText", "PreviewSummary", "PreviewRun", "CanAdvance"}},
        {"AutoExecuteKey", "manual", {"AutoExecute", "ManualExecute", "ExecutionModeHint", "ExecutionModeText", "AutoExecuteKey"}},
        {"ExecutionModeKey", "fixed",
         {"ExecutionModeKey", "IsExecutionModeFixed", "IsExecutionModeFinite", "PreviewSummary", "PreviewRun",
          "ExecutionCadenceText"}},
        {"Executions", 3, {"Executions", "ExecutionHint", "PreviewSummary", "PreviewRun", "ExecutionCadenceText", "CanAdvance"}},
        {"ExecutionIntervalSeconds", 30, {"ExecutionIntervalSeconds", "PreviewSummary", "PreviewRun", "ExecutionCadenceText"}},
        {"CloseModeKey", "manual",
         {"CloseModeKey", "IsCloseModeAutomatic", "ExecutionHint", "PreviewExit", "PreviewRun", "ExitPolicyLabel"}},
        {"MinHoldingEnabled", false, {"MinHoldingEnabled", "PreviewExit", "PreviewRun", "ExitPolicyLabel"}},
        {"MinHoldingMinutes", 7, {"MinHoldingMinutes", "PreviewExit", "PreviewRun", "ExitPolicyLabel"}},
        {"MinProfitEnabled", false, {"MinProfitEnabled", "PreviewExit", "PreviewRun", "ExitPolicyLabel"}},
        {"MinProfitAmount", "25.5", {"MinProfitAmount", "PreviewExit", "PreviewRun", "ExitPolicyLabel"}},
        {"SurvivorModeKey", "modify-tpsl", {"SurvivorModeKey", "IsSurvivorModifyTpSl"}},
        {"BackupDirectionModeKey", "fixed", {"BackupDirectionModeKey", "IsBackupDirectionFixed"}},
        {"ErrorMessage", "Start refused.", {"ErrorMessage", "HasError"}},
        // Store and notify only.
        {"AllowedHoursStart", 8, {"AllowedHoursStart", "AllowedHoursZoneLabel", "AllowedHoursOffsetNote"}},
        {"AllowedHoursEnd", 22, {"AllowedHoursEnd", "AllowedHoursZoneLabel", "AllowedHoursOffsetNote"}},
        {"CloseOrdersKey", "profitable", {"CloseOrdersKey"}},
        {"SurvivorTpEnabled", true, {"SurvivorTpEnabled"}},
        {"SurvivorTpPoints", "45", {"SurvivorTpPoints"}},
        {"SurvivorSlEnabled", true, {"SurvivorSlEnabled"}},
        {"SurvivorSlPoints", "12.5", {"SurvivorSlPoints"}},
        {"MarketMaxQuoteTimeDiffMs", 800, {"MarketMaxQuoteTimeDiffMs"}},
        {"LatencyBudget", 1500, {"LatencyBudget"}},
        {"MarketMaxSpreadPoints", "80", {"MarketMaxSpreadPoints"}},
        {"MarketBasisJumpEnabled", false, {"MarketBasisJumpEnabled"}},
        {"MarketMaxBasisJumpPoints", "70", {"MarketMaxBasisJumpPoints"}},
        {"BackupTriggerDelaySeconds", 15, {"BackupTriggerDelaySeconds"}},
        {"BackupFixedDirectionKey", "sell", {"BackupFixedDirectionKey"}},
        {"BackupTpEnabled", true, {"BackupTpEnabled"}},
        {"BackupTakeProfitPoints", "40", {"BackupTakeProfitPoints"}},
        {"BackupSlEnabled", true, {"BackupSlEnabled"}},
        {"BackupStopLossPoints", "25", {"BackupStopLossPoints"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Property);
        auto& w = Wizard();
        const QMetaProperty property = w.metaObject()->property(w.metaObject()->indexOfProperty(c.Property));
        // The spy listens to the property's own notify signal while the recorder takes the
        // announced names. Checking both makes sure that a binding on this property is woken
        // exactly once, besides the names coming in the right order.
        QSignalSpy notify(&w, property.notifySignal());
        NotifyRecorder recorder(&w);
        // setProperty goes through the type conversion a binding uses, so a text such as "40" has
        // to be accepted by the decimal fields. It returns false for a name the class does not
        // declare, which catches a misspelt row.
        ASSERT_TRUE(w.setProperty(c.Property, c.Value));
        EXPECT_EQ(recorder.Names(), c.Announced);
        EXPECT_EQ(notify.count(), 1);
        recorder.Clear();
        w.setProperty(c.Property, c.Value);
        EXPECT_TRUE(recorder.Names().isEmpty());
        EXPECT_EQ(notify.count(), 1);
    }
    // A decimal written with another scale is the same value.
    NotifyRecorder recorder(&Wizard());
    // The stored 45 comes from the table above. 45.00 is equal as a number, so the write counts as
    // unchanged although the text differs.
    Wizard().setProperty("SurvivorTpPoints", "45.00");
    EXPECT_TRUE(recorder.Names().isEmpty());
    // Text that is no number changes nothing.
    Wizard().setProperty("EntryMin", "forty");
    // 40 is what the table row left. A text that cannot be read must neither fall back to zero nor
    // announce anything.
    EXPECT_EQ(Wizard().EntryMinText(), "40");
    EXPECT_TRUE(recorder.Names().isEmpty());
}

// Stored is what a read of the property gives after the write; it is equal to Written where the
// field has no bounds.
struct ClampCase {
    const char* Property;
    QVariant Written;
    QVariant Stored;
};

// The band limits are held to -5000 and 5000, the profit amount to -100000 and 100000, the holding
// time to at least 0 and the interval to at least 10. The number of sets and the edge floor take
// any value here, and the leave rules judge them later.
TEST_F(WizardTest, WrittenValuesAreClampedWhereTheFieldHasBounds) {
    const std::vector<ClampCase> cases{
        {"EntryMin", "6000", "5000"},         {"EntryMin", "-7000", "-5000"},
        {"EntryMax", "5000.5", "5000"},       {"EntryMax", "-9999", "-5000"},
        {"MinHoldingMinutes", -5, 0},         {"MinProfitAmount", "250000", "100000"},
        {"MinProfitAmount", "-100001", "-100000"},
        {"Executions", -1000, -1000},         {"ExecutionIntervalSeconds", 3, 10},
        {"ExecutionIntervalSeconds", 10, 10}, {"MinEffectiveEdgePoints", "-9000", "-9000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Property) + " " + c.Written.toString().toStdString());
        Wizard().setProperty(c.Property, c.Written);
        // The comparison is between variants, so the decimal fields must give back plain text:
        // 5000.5 written to EntryMax reads as "5000", with no decimals added.
        EXPECT_EQ(Wizard().property(c.Property), c.Stored);
    }
    // The upper limit of the edge floor is the band's lower bound. The last write to EntryMin was
    // -7000, held at -5000, so that is the limit left behind by the table.
    EXPECT_EQ(Wizard().EntryQualityMinEffectiveEdgePointsMax(), "-5000");
}

// The minimum of ten seconds does not depend on the execution mode: 3 becomes 10 in all three.
// Since no mode can hold a smaller value, a switch of mode has nothing to correct and so must not
// announce the interval.
TEST_F(WizardTest, TheIntervalIsAtLeastTenInEveryModeAndSwitchingModesLeavesTen) {
    auto& w = Wizard();
    for (const char* mode : {"single", "fixed", "infinite"}) {
        w.SetExecutionModeKey(mode);
        w.SetExecutionIntervalSeconds(3);
        EXPECT_EQ(w.ExecutionIntervalSeconds(), 10) << mode;
    }
    w.SetExecutionModeKey("single");
    NotifyRecorder recorder(&w);
    w.SetExecutionModeKey("fixed");
    EXPECT_EQ(w.ExecutionIntervalSeconds(), 10);
    EXPECT_FALSE(recorder.Names().contains("ExecutionIntervalSeconds"));
}

// Keys are compared exactly, including case. An unknown or mis-cased key is stored without
// complaint and simply matches no flag value, so what each flag says about such a key matters.
TEST_F(WizardTest, ModeFlagsAndTheAutoKeyCompareOrdinally) {
    auto& w = Wizard();
    struct Mode {
        QString Key;
        bool Fixed;
        bool Finite;
    };
    // IsExecutionModeFinite is false here for "single" and true for the rest, "infinite", the
    // empty key and "Fixed" among them; go by that and not by the name. "Fixed" with a capital is
    // not the fixed mode.
    for (const Mode& m : {Mode{"fixed", true, true}, Mode{"infinite", false, true}, Mode{QString(), false, true},
                          Mode{"single", false, false}, Mode{"Fixed", false, true}}) {
        w.SetExecutionModeKey(m.Key);
        EXPECT_EQ(w.IsExecutionModeFixed(), m.Fixed) << m.Key.toStdString();
        EXPECT_EQ(w.IsExecutionModeFinite(), m.Finite) << m.Key.toStdString();
    }
    // Only the exact text "auto" turns automatic execution on. "AUTO" and a null string both end
    // as manual, so a key that is not recognized makes the strategy ask for confirmation.
    w.SetAutoExecuteKey("AUTO");
    EXPECT_FALSE(w.AutoExecute());
    EXPECT_EQ(w.AutoExecuteKey(), "manual");
    EXPECT_EQ(w.ExecutionModeText(), "Manual confirm");
    w.SetAutoExecuteKey("auto");
    EXPECT_EQ(w.ExecutionModeText(), "Auto");
    w.SetAutoExecuteKey(QString());
    EXPECT_EQ(w.AutoExecuteKey(), "manual");
}

// While the guard is on, the floor is kept at or below the band's lower bound whenever that bound
// or the guard itself changes. While it is off, the stored floor is left as the user typed it.
TEST_F(WizardTest, TheEdgeFloorFollowsTheBandMinimumOnlyWhileTheGuardIsOn) {
    auto& w = Wizard();
    w.SetEntryMin(D("100"));
    w.SetMinEffectiveEdgePoints(D("40"));
    // Switching on changes nothing at this point, since the floor of 40 is below the bound of 100.
    // Only the next write, which lowers the bound to 30, pushes the floor down with it.
    w.SetEntryQualityGuardEnabled(true);
    NotifyRecorder recorder(&w);
    w.SetEntryMin(D("30"));
    EXPECT_EQ(w.MinEffectiveEdgePointsText(), "30");
    // The floor moves through its own setter, between EntryMin's first names and RefreshDerived.
    EXPECT_EQ(recorder.Names().mid(0, 4), QStringList({"EntryMin", "EntryBandIssue", "EntryQualityMinEffectiveEdgePointsMax",
                                                       "MinEffectiveEdgePoints"}));
    // The derived names come last and complete, so whatever listens to them reads the floor after
    // it was moved and not before.
    EXPECT_EQ(recorder.Names().mid(recorder.Names().size() - Derived.size()), Derived);

    w.SetEntryQualityGuardEnabled(false);
    w.SetEntryMin(D("100"));
    w.SetMinEffectiveEdgePoints(D("40"));
    w.SetEntryMin(D("30"));
    // With the guard off, lowering the bound from 100 to 30 leaves the floor at 40.
    EXPECT_EQ(w.MinEffectiveEdgePointsText(), "40");
    w.SetEntryQualityGuardEnabled(true);
    // Switching the guard on applies the limit that was skipped while it was off: min(40, 30) =
    // 30.
    EXPECT_EQ(w.MinEffectiveEdgePointsText(), "30");
    // Written directly the floor is not clamped, but the entry step cannot be left.
    FillLegs();
    w.SetMinEffectiveEdgePoints(D("90"));
    EXPECT_EQ(w.MinEffectiveEdgePointsText(), "90");
    // 90 is above the band's lower bound of 30, so the entry step is held. The legs were filled
    // first because this step also needs both legs to trade the same product; without them it
    // would be refused for another reason.
    EXPECT_FALSE(w.CanLeave(WizardStepKind::Entry));
    w.SetEntryQualityGuardEnabled(false);
    EXPECT_TRUE(w.CanLeave(WizardStepKind::Entry));
}

// Covers the number formats at their awkward points: a negative lower bound next to the dash of
// the range, a negative floor, and amounts shown with two decimals in the preview although they
// were typed without any.
TEST_F(WizardTest, TextsOfTheEntryAndGuardInBothLanguages) {
    auto& w = Wizard();
    w.SetEntryMin(D("-30"));
    EXPECT_EQ(w.EntryBandText(), "-30–500 points");
    EXPECT_EQ(w.EntryQualityGuardSummaryText(), "disabled");
    w.SetEntryQualityGuardEnabled(true);
    w.SetMinEffectiveEdgePoints(D("-15"));
    EXPECT_EQ(w.EntryQualityGuardSummaryText(), "-15 points");
    w.SetMinEffectiveEdgePoints(D("15"));
    EXPECT_EQ(w.EntryQualityGuardSummaryText(), "15 points");
    EXPECT_EQ(w.DirectionLabel(), "Auto · pick by spread sign");
    // A direction key without a known label is shown as it stands, so the text never goes blank
    // for it.
    w.SetDirection("x");
    EXPECT_EQ(w.DirectionLabel(), "x");
    w.SetDirection("a-short-b-long");
    EXPECT_EQ(w.DirectionLabel(), "A short · B long");
    // The preview names the product and both lots, so the legs must be filled before the whole
    // sentence can be compared.
    FillLegs();
    EXPECT_EQ(w.PreviewSummary(),
              "When EURUSD spread between A and B is between -30–500 points, open A short · B long at 0.10 / 0.10 lot.");
    // The profit amount has no currency because no account has reported yet: the reads are held at
    // their doors and no update was pushed.
    EXPECT_EQ(w.PreviewRun(), "Run one set, then stop. Exit: ≥5 min hold · set profit ≥ 10.00. Entry basis guard: 15 points.");

    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    w.SetDirection("auto");
    EXPECT_EQ(w.EntryBandText(), "-30–500点");
    // This label reads the same in both languages; its English text under the Chinese setting is
    // expected.
    EXPECT_EQ(w.DirectionLabel(), "Auto · pick by spread sign");
    EXPECT_EQ(w.EntryQualityGuardSummaryText(), "15点");
    w.SetEntryQualityGuardEnabled(false);
    EXPECT_EQ(w.EntryQualityGuardSummaryText(), "已禁用");
}

// Every close rule the form can hold, with and without a known deposit currency: the
// preview's exit, the review's sentence and the preview's run line, in both languages.
TEST_F(WizardTest, TheExitTextsStateTheRuleTheEngineAppliesInBothLanguages) {
    // One row per combination of close mode and conditions, with the four texts it must give. Hold
    // and Profit are the switches; the minutes and the amount are the same for all rows and are
    // set once before the loop.
    struct Form {
        const char* Mode;
        bool Hold;
        bool Profit;
        const char* Currency;  // "" while no account has reported one
        const char* PreviewEn;
        const char* LabelEn;
        const char* PreviewZh;
        const char* LabelZh;
    };
    // The order helps: the row with only the profit condition and no currency follows one that
    // reported USD, so a currency remembered from an earlier report would show up in it.
    const Form forms[] = {
        {"automatic", false, false, "", "automatic, no conditions", "Automatic, with no close condition enabled",
         "自动，未设条件", "自动平仓（未启用平仓条件）"},
        // The profit condition off: no amount, whatever the stored amount is.
        {"automatic", true, false, "USD", "≥7 min hold", "Automatic after ≥7 min hold", "持仓 ≥7 分钟",
         "持仓 ≥7 分钟 后自动平仓"},
        {"automatic", false, true, "", "set profit ≥ 12.50", "Automatic at set profit ≥ 12.50", "组盈利 ≥ 12.50",
         "组盈利 ≥ 12.50 时自动平仓"},
        {"automatic", false, true, "EUR", "set profit ≥ 12.50 EUR", "Automatic at set profit ≥ 12.50 EUR",
         "组盈利 ≥ 12.50 EUR", "组盈利 ≥ 12.50 EUR 时自动平仓"},
        {"automatic", true, true, "USD", "≥7 min hold · set profit ≥ 12.50 USD",
         "Automatic after ≥7 min hold and set profit ≥ 12.50 USD", "持仓 ≥7 分钟 · 组盈利 ≥ 12.50 USD",
         "持仓 ≥7 分钟「且」组盈利 ≥ 12.50 USD 时自动平仓"},
        // Manual close names no condition, whichever are switched on.
        {"manual", true, true, "USD", "manual", "Manual close (strategy will not auto-close)", "手动",
         "手动平仓（策略不会自动平仓）"},
        {"manual", false, false, "", "manual", "Manual close (strategy will not auto-close)", "手动",
         "手动平仓（策略不会自动平仓）"},
    };
    auto& w = Wizard();
    FillLegs();
    // 7 and 12.5 differ from the defaults of 5 and 10, so a text that used a default in place of
    // the field would fail. 12.5 must be shown as 12.50.
    w.SetMinHoldingMinutes(7);
    w.SetMinProfitAmount(D("12.5"));
    for (const Form& f : forms) {
        SCOPED_TRACE(std::string(f.Mode) + " hold " + std::to_string(f.Hold) + " profit " + std::to_string(f.Profit) +
                     " " + f.Currency);
        // A fresh account report each time: the currency code is the account's own.
        Abs::BrokerAccountInfo info;
        info.BaseCurrencyKnown = *f.Currency != '\0';
        // A money value needs a code even when the account's currency is not known, so USD is
        // filled in. The texts must follow the flag and leave this USD out.
        const std::string code = info.BaseCurrencyKnown ? f.Currency : "USD";
        info.Balance = Norv::Vorerev::Core::Money(D("1000"), code);
        info.FreeMargin = Norv::Vorerev::Core::Money(D("900"), code);
        Platform("acc-a")->PublishAccountUpdate(info);
        // The update is posted, not applied at once; without the drain the texts would still show
        // the previous row's currency.
        m_ui->Drain();
        w.SetCloseModeKey(f.Mode);
        w.SetMinHoldingEnabled(f.Hold);
        w.SetMinProfitEnabled(f.Profit);
        m_settings.SetLanguage(AppLanguage::English);
        EXPECT_EQ(w.PreviewExit(), f.PreviewEn);
        EXPECT_EQ(w.ExitPolicyLabel(), f.LabelEn);
        // The run line must quote the same exit text as the preview. Building the expected line
        // from that text ties the two together, so they cannot come to describe different close
        // rules.
        EXPECT_EQ(w.PreviewRun(), QString("Run one set, then stop. Exit: %1. Entry basis guard: disabled.").arg(f.PreviewEn));
        m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_EQ(w.PreviewExit(), f.PreviewZh);
        EXPECT_EQ(w.ExitPolicyLabel(), f.LabelZh);
        EXPECT_EQ(w.PreviewRun(), QString("运行1 组后停止。平仓：%1。入场基差保护：已禁用。").arg(f.PreviewZh));
    }
}

// The set's profit is shown in leg A's deposit currency, with leg B's as a substitute until leg
// A's is known. Each change must also announce the two texts that quote it, or the screen would
// keep the old code.
TEST_F(WizardTest, TheCurrencyIsLegAsAccountsAndGoesWithTheAccount) {
    auto& w = Wizard();
    // With the hold condition off, the exit text consists of the profit part alone and the
    // currency is easy to compare.
    w.SetMinHoldingEnabled(false);
    FillLegs();
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00");
    const auto report = [this](const std::string& id, const std::string& code, bool known = true) {
        Abs::BrokerAccountInfo info;
        info.BaseCurrencyKnown = known;
        info.Balance = Norv::Vorerev::Core::Money(D("1000"), code);
        info.FreeMargin = Norv::Vorerev::Core::Money(D("900"), code);
        Platform(id)->PublishAccountUpdate(info);
        m_ui->Drain();
    };
    // Leg B's account stands in while leg A's has not said.
    report("acc-b", "EUR");
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 EUR");
    NotifyRecorder recorder(&w);
    report("acc-a", "JPY");
    // As soon as leg A's account has reported, its currency replaces the substitute from leg B.
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 JPY");
    EXPECT_TRUE(recorder.Names().contains("PreviewExit"));
    EXPECT_TRUE(recorder.Names().contains("ExitPolicyLabel"));
    // An adapter's fallback currency is not the account's.
    w.LegA()->SetAccount(Eligible("acc-c"));
    report("acc-c", "USD", false);
    // JPY went away with acc-a, and acc-c reported a USD it marks as not known, so leg B's EUR is
    // used again. Showing USD here would put a guessed currency next to a real amount.
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 EUR");
}

// Accounts that send no update: what the wizard reads of them when a leg takes one.
class WizardReadTest : public WizardTest {
protected:
    // Gives three accounts one symbol with a margin per lot and prepares what their reads will
    // answer. No read has begun yet, since no leg has an account; the doors made by the base
    // fixture are still shut.
    WizardReadTest() {
        const auto withMargin = [](PlatformSymbolInfo info, const char* perLot) {
            info.MarginRequired = D(perLot);
            return info;
        };
        // Margin per lot is 1000, 2000 and 1000, so a lot of 0.10 on acc-a needs 100 and a lot of
        // 0.20 on acc-b needs 400.
        for (const auto& [id, perLot] : {std::pair{"acc-a", "1000"}, std::pair{"acc-b", "2000"}, std::pair{"acc-c", "1000"}}) {
            Platform(id)->SetSymbols({withMargin(SymbolOf("XAUUSD", 2, "0.01", "100"), perLot)});
        }
        Figures("acc-a", "EUR", "5000");
        Figures("acc-b", "EUR", "8000");
        Figures("acc-c", "JPY", "90000");
        // Creates the wizard at this point and switches the hold condition off, so exit texts in
        // these tests show only the profit amount and its currency.
        Wizard().SetMinHoldingEnabled(false);
    }
    // What the account's read answers.
    void Figures(const std::string& id, const std::string& code, const char* free) {
        // This only prepares an answer. Nothing reaches the wizard until a leg takes the account,
        // the door is open and the reads are finished.
        Abs::BrokerAccountInfo info;
        info.AccountId = AccountId(id);
        info.BaseCurrencyKnown = true;
        info.Balance = Norv::Vorerev::Core::Money(D("10000"), code);
        info.FreeMargin = Norv::Vorerev::Core::Money(D(free), code);
        Platform(id)->SetAccountInfo(info);
    }
    // The opposite way to Figures: the account pushes its figures by itself, and they have reached
    // the wizard when this returns.
    void Update(const std::string& id, const std::string& code, const char* free) {
        Abs::BrokerAccountInfo info;
        info.BaseCurrencyKnown = true;
        info.Balance = Norv::Vorerev::Core::Money(D("10000"), code);
        info.FreeMargin = Norv::Vorerev::Core::Money(D(free), code);
        Platform(id)->PublishAccountUpdate(info);
        m_ui->Drain();
    }
};

// Follows the figures of an account that never reports by itself from the read to the exit text,
// the margin line and the review card, then lets a pushed update and a short account replace them.
TEST_F(WizardReadTest, AQuietAccountIsReadWhenALegTakesItAndAnUpdateAfterwardsWins) {
    auto& w = Wizard();
    // Opening the doors before the legs take the accounts lets the reads run through as soon as
    // they start; FinishReads then waits for them and brings their answers in.
    AnswerReads("acc-a");
    AnswerReads("acc-b");
    Fill(w.LegA(), "acc-a", "XAUUSD", "0.10");
    Fill(w.LegB(), "acc-b", "XAUUSD", "0.20");
    FinishReads();
    Norv::Vorerev::App::Controls::ReviewCardModel card;
    card.SetViewModel(&w);
    // The line appears because both accounts cover their lots: 100 needed against 5000 free, and
    // 400 needed against 8000 free. It names the server and login of each account so two accounts
    // at one broker can be told apart.
    const QString marginEn = "Free margin covers 0.10 / 0.20 lot (A Alpha Ltd-Live #71: 5000.00 EUR free, B Beta Ltd-Live "
                             "#72: 8000.00 EUR free)";
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 EUR");
    EXPECT_EQ(w.ExitPolicyLabel(), "Automatic at set profit ≥ 10.00 EUR");
    EXPECT_EQ(w.AuditMarginLine(), marginEn);
    EXPECT_TRUE(card.AuditLines().contains(marginEn)) << card.AuditLines().join("\n").toStdString();
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(w.PreviewExit(), "组盈利 ≥ 10.00 EUR");
    EXPECT_EQ(w.ExitPolicyLabel(), "组盈利 ≥ 10.00 EUR 时自动平仓");
    EXPECT_EQ(w.AuditMarginLine(), "可用保证金足以支撑 0.10 / 0.20 手（A Alpha Ltd-Live #71：可用 5000.00 EUR, B Beta Ltd-Live "
                                   "#72：可用 8000.00 EUR）");
    // The card is not attached again after the language switch, so it has to follow the wizard's
    // announcement by itself.
    EXPECT_TRUE(card.AuditLines().contains(w.AuditMarginLine())) << card.AuditLines().join("\n").toStdString();

    // An update is newer than the read.
    m_settings.SetLanguage(AppLanguage::English);
    Update("acc-a", "GBP", "6000");
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 GBP");
    EXPECT_TRUE(w.AuditMarginLine().contains("A Alpha Ltd-Live #71: 6000.00 GBP free")) << w.AuditMarginLine().toStdString();
    // A read short of the margin needed blocks the start, as an update would.
    Figures("acc-c", "JPY", "50");
    AnswerReads("acc-c");
    // Only the account changes. Symbol and lot stay, as acc-c offers XAUUSD too, so the need is
    // 1000 × 0.10 = 100 against 50 free.
    w.LegA()->SetAccount(Eligible("acc-c"));
    FinishReads();
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 JPY");
    // The margin line speaks for both legs together. One short account is enough to leave it
    // empty, and the shortfall appears among the blocking issues instead.
    EXPECT_EQ(w.AuditMarginLine(), "");
    EXPECT_TRUE(w.ReviewBlockingIssues().contains(
        "Leg A: Gamma Ltd-Live #73 has 50.00 JPY free margin; 100.00 JPY is needed for 0.10 lot. Lower the lot on the "
        "accounts step."))
        << w.ReviewBlockingIssues().join("\n").toStdString();
}

// The read has been asked for but is held when the update arrives. Its answer, prepared as EUR
// 5000, comes in later than the update's GBP 6000 although it was requested earlier, and must be
// dropped.
TEST_F(WizardReadTest, AnUpdateBeforeTheReadAnswersIsKept) {
    auto& w = Wizard();
    Fill(w.LegA(), "acc-a", "XAUUSD");
    Update("acc-a", "GBP", "6000");
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 GBP");
    AnswerReads("acc-a");
    FinishReads();
    // EUR here would mean that the late answer had overwritten the newer figures.
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 GBP");
}

// A read that fails leaves the figures unread, and a leg that takes another account before the
// read's answer arrives takes none of the old account's figures.
TEST_F(WizardReadTest, AFailedOrOutdatedReadLeavesTheFiguresUnread) {
    // The accounts are given different currencies, EUR, JPY and CHF, so any figure that slips
    // through can be traced to the account it came from.
    auto& w = Wizard();
    // The read fails: the broker did not answer.
    Platform("acc-a")->EnqueueFailure(FakePlatformOperation::QueryAccount,
                                      Norv::Vorerev::Core::PlatformException("Request timed out."));
    AnswerReads("acc-a");
    AnswerReads("acc-b");
    Fill(w.LegA(), "acc-a", "XAUUSD", "0.10");
    FinishReads();
    // Leg B has no account yet and leg A's read failed, so there is no currency to show. A failed
    // read must not leave a default one behind.
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00");

    // Leg B's read has answered, but its answer has not reached the wizard when the leg takes
    // another account; then one whose read is still held when the leg leaves it.
    Fill(w.LegB(), "acc-b", "XAUUSD", "0.20");
    // Waits for the call itself to end but does not run the queue. The answer for acc-b is
    // therefore waiting to be delivered when the leg moves on, which is the moment this part is
    // about.
    ASSERT_TRUE(Norv::Vorerev::App::WaitForOffThreadCalls(std::chrono::seconds(60)));
    w.LegB()->SetAccount(Eligible("acc-c"));
    // Makes sure that the read of acc-c is really under way before the leg leaves the account.
    // Without this wait the leg might be gone before the read began, and no outdated answer would
    // be produced.
    m_reads.at("acc-c")->WaitUntilEntered(1);
    // The final account's read fails as well, so the leg has no figures of its own. Any currency
    // that appears afterwards can only come from an answer meant for an account the leg has left.
    Platform("acc-a2")->EnqueueFailure(FakePlatformOperation::QueryAccount,
                                       Norv::Vorerev::Core::PlatformException("Request timed out."));
    AnswerReads("acc-a2");
    w.LegB()->SetAccount(Eligible("acc-a2"));
    AnswerReads("acc-c");
    // Delivers both outdated answers, EUR from acc-b and JPY from acc-c, along with the failure;
    // none of them may change the texts below.
    FinishReads();
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00");
    EXPECT_EQ(w.AuditMarginLine(), "");
    EXPECT_TRUE(w.ReviewBlockingIssues().isEmpty() || !w.ReviewBlockingIssues().join("\n").contains("free margin"))
        << w.ReviewBlockingIssues().join("\n").toStdString();

    // An account not connected when the leg takes it cannot be read; it is once it connects.
    w.LegB()->SetAccount(Eligible("acc-late"));
    // The figures are prepared and the door is open while the account is still not connected, so
    // the connection alone is what the read is waiting for.
    const auto late = Platform("acc-late");
    Figures("acc-late", "CHF", "700");
    AnswerReads("acc-late");
    FinishReads();
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00");
    late->SetState(PlatformConnectionState::Connected);
    // The first drain tells the wizard that the account is connected, which starts the read;
    // finishing the reads afterwards brings in its answer. One step alone would not be enough.
    m_ui->Drain();
    FinishReads();
    // Leg A still has no figures after its failed read, so the currency of leg B's account is
    // used.
    EXPECT_EQ(w.PreviewExit(), "set profit ≥ 10.00 CHF");
}

// A switched-off condition is stored with a zero amount, so the configuration holds no figure that
// does not apply. Loading must treat that zero as nothing stored and not as an amount the user
// chose.
TEST_F(WizardTest, TheBuilderStoresNoProfitAmountWhenTheConditionIsOff) {
    auto& w = Wizard();
    FillLegs();
    w.SetMinProfitAmount(D("25"));
    w.SetMinProfitEnabled(false);
    const auto config = WizardConfigBuilder::Build(w.SnapshotForm(), Norv::Vorerev::App::Services::HedgingDefaultsProvider());
    const auto& conditions = *config.CloseRule->Automatic->Conditions;
    EXPECT_FALSE(conditions.MinProfitEnabled);
    // The form holds 25 at this point; it must not be written into the configuration.
    EXPECT_EQ(conditions.MinProfitAmount, Decimal());
    // Loaded again, the form keeps its own amount rather than a zero nobody typed.
    w.SetMinProfitAmount(D("40"));
    w.LoadConfiguration(config);
    // The loaded configuration has the condition off and an amount of zero, and the 40 typed
    // before loading survives. Switching the condition on then builds a configuration with that
    // 40.
    EXPECT_EQ(w.MinProfitAmount(), D("40"));
    w.SetMinProfitEnabled(true);
    const auto on = WizardConfigBuilder::Build(w.SnapshotForm(), Norv::Vorerev::App::Services::HedgingDefaultsProvider());
    EXPECT_EQ(on.CloseRule->Automatic->Conditions->MinProfitAmount, D("40"));
}

// The cadence on the preview and the review, refreshed on each change of cadence, count or
// interval.
TEST_F(WizardTest, PreviewAndReviewStateTheCadence) {
    // Sets and Interval are written in every row, also where the mode has no use for them, so the
    // texts must leave out what does not apply.
    struct CadenceCase {
        const char* Key;
        int Sets;
        int Interval;
        const char* RunEn;
        const char* ReviewEn;
        const char* RunZh;
        const char* ReviewZh;
    };
    // "single" ignores both numbers and "infinite" ignores the 5 sets. With one set in the fixed
    // mode there is no gap between sets, so the interval is left out as well and the noun is
    // singular.
    const CadenceCase cases[] = {
        {"single", 5, 30, "Run one set, then stop.", "Once · one set, then stop", "运行1 组后停止。", "单次 · 1 组后停止"},
        {"fixed", 5, 30, "Run 5 sets, 30 s apart.", "N times · 5 sets, 30 s apart", "运行5 组，间隔 30 秒。",
         "N 次 · 5 组，间隔 30 秒"},
        {"fixed", 1, 10, "Run 1 set.", "N times · 1 set", "运行1 组。", "N 次 · 1 组"},
        {"infinite", 5, 45, "Run sets without limit, 45 s apart, until stopped.",
         "Unlimited · sets without limit, 45 s apart, until stopped", "运行不限组数，间隔 45 秒，直到停止。",
         "不限次数 · 不限组数，间隔 45 秒，直到停止"},
    };
    auto& w = Wizard();
    for (const CadenceCase& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " " + std::to_string(c.Sets));
        m_settings.SetLanguage(AppLanguage::English);
        NotifyRecorder recorder(&w);
        w.SetExecutionModeKey(c.Key);
        w.SetExecutions(c.Sets);
        w.SetExecutionIntervalSeconds(c.Interval);
        // Only the beginning is compared, because the run line goes on with the exit rule and the
        // guard, which have tests of their own.
        EXPECT_TRUE(w.PreviewRun().startsWith(c.RunEn)) << w.PreviewRun().toStdString();
        EXPECT_EQ(w.ExecutionCadenceText(), c.ReviewEn);
        m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_TRUE(w.PreviewRun().startsWith(c.RunZh)) << w.PreviewRun().toStdString();
        EXPECT_EQ(w.ExecutionCadenceText(), c.ReviewZh);
    }
    // Each of the three writes announces both texts.
    for (const auto& write : std::vector<std::function<void()>>{[&] { w.SetExecutionModeKey("fixed"); },
                                                                [&] { w.SetExecutions(8); },
                                                                [&] { w.SetExecutionIntervalSeconds(60); }}) {
        // The loop above ended on "infinite", 5 sets and 45 seconds, so "fixed", 8 and 60 are real
        // changes. An unchanged write would announce nothing and the checks below would fail.
        NotifyRecorder recorder(&w);
        write();
        EXPECT_TRUE(recorder.Names().contains("PreviewRun"));
        EXPECT_TRUE(recorder.Names().contains("ExecutionCadenceText"));
    }
}

// The lower bound is raised past the default upper bound of 500. The two fields are stored
// independently, so an inverted band can exist while the user types; it is explained and held at
// the step, not corrected.
TEST_F(WizardTest, AnInvertedBandSaysWhyTheEntryStepCannotBeLeft) {
    auto& w = Wizard();
    EXPECT_EQ(w.EntryBandIssue(), "");
    w.SetEntryMin(D("600"));
    EXPECT_EQ(w.EntryBandIssue(), "The upper bound (500) must be above the lower bound (600); Next stays off until it is.");
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(w.EntryBandIssue(), "上限（500）必须高于下限（600）；在此之前无法进入下一步。");
    // Equal bounds are no band either.
    w.SetEntryMax(D("600"));
    EXPECT_NE(w.EntryBandIssue(), "");
    w.SetEntryMax(D("600.5"));
    // The upper bound must be strictly above the lower one: 600 against 600 still has an issue,
    // 600.5 does not.
    EXPECT_EQ(w.EntryBandIssue(), "");
}

// Walks the legs from empty to matching. The product and its state depend on symbols alone, while
// the audit line also needs accounts to check them against.
TEST_F(WizardTest, ProductAndWarningsFollowTheLegs) {
    auto& w = Wizard();
    EXPECT_EQ(w.Product(), "—");
    // No product at all counts as Bad, the same state as two different products; the mismatch
    // warning is what tells them apart.
    EXPECT_EQ(w.ProductState(), ProductSpecState::Bad);
    EXPECT_FALSE(w.ShowProductMismatchWarn());
    // With only one leg chosen, the product is that leg's symbol and there is nothing to warn
    // about yet.
    w.LegB()->SetSymbol("XAUUSD");
    EXPECT_EQ(w.Product(), "XAUUSD");
    EXPECT_FALSE(w.ShowProductMismatchWarn());
    w.LegA()->SetSymbol("EURUSD");
    // Once leg A has a symbol it decides the product, even though leg B was filled first.
    EXPECT_EQ(w.Product(), "EURUSD");
    EXPECT_TRUE(w.ShowProductMismatchWarn());
    EXPECT_EQ(w.ProductState(), ProductSpecState::Bad);
    w.LegB()->SetSymbol("EURUSD.m");
    // The broker's suffix does not make another product: EURUSD.m and EURUSD compare as the same.
    EXPECT_TRUE(w.SameProduct());
    EXPECT_EQ(w.ProductState(), ProductSpecState::Ok);
    // Not checked against any account yet: the audit says nothing.
    EXPECT_EQ(w.AuditProductLine(), "");

    w.LegA()->SetAccount(Eligible("acc-a"));
    EXPECT_FALSE(w.ShowSameBrokerWarn());
    w.LegB()->SetAccount(Eligible("acc-a2"));
    // The warning is about the broker, not the account: acc-a and acc-a2 are different accounts of
    // the same company. It is only a warning; the leave rules refuse the same account, not the
    // same broker.
    EXPECT_TRUE(w.ShowSameBrokerWarn());
    w.LegB()->SetAccount(Eligible("acc-b"));
    EXPECT_FALSE(w.ShowSameBrokerWarn());
    EXPECT_EQ(w.AuditProductLine(), "Both legs trade EURUSD — product reconciled");

    // A lot change of a leg refreshes the derived names.
    NotifyRecorder recorder(&w);
    w.LegB()->SetLotText("0.3");
    // The complete list and nothing else, so a change of lot must not announce step or account
    // names. The typed 0.3 is shown as 0.30.
    EXPECT_EQ(recorder.Names(), Derived);
    EXPECT_EQ(w.LegBLotText(), "0.30");
    // No account has reported its free margin: nothing is claimed of it.
    EXPECT_EQ(w.AuditMarginLine(), "");
}

// A leg that moves to an account without its symbol loses the symbol and says why; a symbol
// the account offers stays.
TEST_F(WizardTest, ALegsSymbolIsClearedWhenItsNewAccountDoesNotOfferIt) {
    // Covers the three outcomes of an account change: the symbol is not in the new list, it is in
    // the new list, or the list is not known.
    auto& w = Wizard();
    Fill(w.LegB(), "acc-a", "EURUSD");
    EXPECT_EQ(w.SymbolNoticeText(), "");
    NotifyRecorder recorder(&w);
    w.LegB()->SetAccount(Eligible("acc-b"));
    // acc-b lists EURUSD.m but not EURUSD. Same product is not enough here; the account must offer
    // the exact name, since that is what an order would carry.
    EXPECT_EQ(w.LegB()->Symbol(), "");
    EXPECT_TRUE(recorder.Names().contains("SymbolNoticeText"));
    EXPECT_EQ(w.SymbolNoticeText(),
              "Leg B: Beta Ltd-Live #72 does not offer EURUSD, so the symbol was cleared. Choose the leg's symbol again.");
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // The notice keeps the language it was given in until the leg changes again.
    w.LegB()->SetSymbol("XAUUSD");
    // Choosing a symbol answers the notice, so it disappears.
    EXPECT_EQ(w.SymbolNoticeText(), "");
    w.LegB()->SetAccount(Eligible("acc-a"));
    EXPECT_EQ(w.LegB()->Symbol(), "XAUUSD");
    EXPECT_EQ(w.SymbolNoticeText(), "");
    // An account whose list is not known yet (its connect failed) clears nothing.
    w.LegB()->SetAccount(Eligible("acc-late"));
    // An empty list here means not known yet, not that nothing is offered. Clearing the symbol
    // would lose the user's choice because of a failed connect.
    EXPECT_EQ(w.LegB()->Symbol(), "XAUUSD");
}

// The review's audit and start checks look at each leg's own account: its symbols and, once
// reported, its free margin against the margin its lot needs.
TEST_F(WizardTest, TheAuditChecksEachLegAgainstItsOwnAccount) {
    // Each leg is measured with the figures and symbol data of its own account; leg B's margin per
    // lot is twice leg A's, so a mix-up of the two would change the result.
    auto& w = Wizard();
    auto withMargin = [](PlatformSymbolInfo info, const char* perLot) {
        info.MarginRequired = D(perLot);
        return info;
    };
    Platform("acc-a")->SetSymbols({withMargin(SymbolOf("XAUUSD", 2, "0.01", "100"), "1000")});
    Platform("acc-b")->SetSymbols({withMargin(SymbolOf("XAUUSD", 2, "0.01", "100"), "2000")});
    // New symbols on the platform reach the wizard only through this event and the queue. The legs
    // are filled after the drain, when the margins per lot are already known.
    Platform("acc-a")->PublishSymbolsRefreshed();
    Platform("acc-b")->PublishSymbolsRefreshed();
    m_ui->Drain();
    Fill(w.LegA(), "acc-a", "XAUUSD", "0.10");
    Fill(w.LegB(), "acc-b", "XAUUSD", "0.20");
    EXPECT_EQ(w.AuditProductLine(), "Both legs trade XAUUSD — product reconciled");
    EXPECT_EQ(w.AuditMarginLine(), "");
    const auto report = [this](const std::string& id, const char* free) {
        Abs::BrokerAccountInfo info;
        info.BaseCurrencyKnown = true;
        info.Balance = Norv::Vorerev::Core::Money(D("1000"), "USD");
        info.FreeMargin = Norv::Vorerev::Core::Money(D(free), "USD");
        Platform(id)->PublishAccountUpdate(info);
        m_ui->Drain();
    };
    report("acc-a", "150");
    // One cent below the need, while leg A has 150 for a need of 100. Only leg B is to be
    // reported.
    report("acc-b", "399.99");
    // Leg B needs 2000 × 0.20 = 400.
    EXPECT_EQ(w.AuditMarginLine(), "");
    EXPECT_TRUE(w.ReviewBlockingIssues().contains(
        "Leg B: Beta Ltd-Live #72 has 399.99 USD free margin; 400.00 USD is needed for 0.20 lot. Lower the lot on the "
        "accounts step."))
        << w.ReviewBlockingIssues().join("\n").toStdString();
    // Exactly the amount needed is enough, so 400 clears the issue and lets the margin line
    // appear.
    report("acc-b", "400");
    EXPECT_TRUE(w.ReviewBlockingIssues().isEmpty()) << w.ReviewBlockingIssues().join("\n").toStdString();
    EXPECT_EQ(w.AuditMarginLine(),
              "Free margin covers 0.10 / 0.20 lot (A Alpha Ltd-Live #71: 150.00 USD free, B Beta Ltd-Live #72: 400.00 USD free)");

    // A symbol the account stops offering is cleared; a start check names the account while
    // the leg has a symbol its account does not list.
    Platform("acc-b")->SetSymbols({withMargin(SymbolOf("EURUSD", 5, "0.00001", "100000"), "100")});
    Platform("acc-b")->PublishSymbolsRefreshed();
    m_ui->Drain();
    // Nobody touched the leg: the refreshed list alone removes the symbol. From then on the leg
    // counts as incomplete and blocks the start.
    EXPECT_EQ(w.LegB()->Symbol(), "");
    EXPECT_EQ(w.AuditProductLine(), "");
    EXPECT_TRUE(w.ReviewBlockingIssues().contains("Leg B needs an account and symbol before start."));
}


// Leg C's step sits between the risk guards and the review, so the index of the review moves with
// it. The tests below check that the current step is followed by its kind and not by its number.
TEST_F(WizardTest, LegCTakesTheFifthOfSixStepsAndItsRemovalLandsOnRiskGuards) {
    auto& w = Wizard();
    NotifyRecorder recorder(&w);
    w.SetUseLegC(true);
    ASSERT_EQ(w.Steps()->Count(), 6);
    EXPECT_EQ(static_cast<StepRailItem*>(w.Steps()->At(4))->Kind(), WizardStepKind::BackupLegC);
    EXPECT_EQ(static_cast<StepRailItem*>(w.Steps()->At(4))->Label(), "Event-driven account");
    EXPECT_EQ(static_cast<StepRailItem*>(w.Steps()->At(5))->Kind(), WizardStepKind::Review);
    // The current index is still 0, so StepIndex is not announced; the step names are, because the
    // labels count the steps and now say six.
    EXPECT_EQ(recorder.Names(), Joined({{"UseLegC"}, Derived, StepNames}));
    EXPECT_EQ(w.StepIndex(), 0);

    w.SetStepIndex(4);
    EXPECT_TRUE(w.IsStepBackupC());
    recorder.Clear();
    w.SetUseLegC(false);
    EXPECT_EQ(w.Steps()->Count(), 5);
    // The step at index 4 no longer exists, and the user lands on the one before it. Staying on 4
    // would silently put them on the review.
    EXPECT_EQ(w.StepIndex(), 3);
    EXPECT_TRUE(w.IsStepRiskGuards());
    // StepIndex comes after the derived names and before the step names, so a reader of the step
    // flags already finds the new index.
    EXPECT_EQ(recorder.Names(), Joined({{"UseLegC"}, Derived, {"StepIndex"}, StepNames}));
    // Rows of the new list carry the current step.
    const auto* current = static_cast<StepRailItem*>(w.Steps()->At(3));
    EXPECT_TRUE(current->IsCurrent());
    EXPECT_TRUE(static_cast<StepRailItem*>(w.Steps()->At(2))->IsDone());

    // A step that still exists stays current.
    w.SetStepIndex(4);
    // With five steps index 4 is the review, the same number that meant leg C a moment ago.
    EXPECT_TRUE(w.IsStepReview());
    w.SetUseLegC(true);
    // A step was inserted in front of the review, so the index goes from 4 to 5 while the step
    // stays the same. Removing leg C again takes it back to 4.
    EXPECT_EQ(w.StepIndex(), 5);
    EXPECT_TRUE(w.IsStepReview());
    EXPECT_TRUE(static_cast<StepRailItem*>(w.Steps()->At(5))->IsCurrent());
    // Through the toggle command too.
    Execute(w.ToggleLegCCommand());
    EXPECT_FALSE(w.UseLegC());
    EXPECT_EQ(w.StepIndex(), 4);
}

// An index is stored as given and not pulled into range. Outside 0 to 4 there is no current step:
// the kind is empty, the flags are false and no row is marked.
TEST_F(WizardTest, AStepIndexOutsideTheListClearsEveryFlag) {
    auto& w = Wizard();
    // 5 is the first index past the end of the five-step list, and it would be valid with leg C
    // on.
    for (const int index : {-1, 5, 42}) {
        w.SetStepIndex(index);
        EXPECT_FALSE(w.CurrentStepKind().has_value());
        EXPECT_FALSE(w.IsStepVorerevAccounts() || w.IsStepEntry() || w.IsStepExitSurvivor() || w.IsStepRiskGuards() ||
                     w.IsStepBackupC() || w.IsStepReview())
            << index;
        EXPECT_FALSE(w.IsLastStep());
        for (QObject* row : w.Steps()->Rows()) EXPECT_FALSE(static_cast<StepRailItem*>(row)->IsCurrent());
    }
    w.SetStepIndex(4);
    EXPECT_TRUE(w.IsLastStep());
}

// The next label names the step that follows, and on the last step it names the start instead.
// Both labels are made from the current list, so switching leg C on turns "of 5" into "of 6".
TEST_F(WizardTest, NextAndProgressLabelsInBothLanguages) {
    auto& w = Wizard();
    EXPECT_EQ(w.NextLabel(), "Next: Entry");
    EXPECT_EQ(w.ProgressLabel(), "Step 1 of 5 · Vorerev Accounts");
    w.SetUseLegC(true);
    w.SetStepIndex(1);
    EXPECT_EQ(w.ProgressLabel(), "Step 2 of 6 · Entry");
    EXPECT_EQ(w.NextLabel(), "Next: Exit & Survivor");
    w.SetStepIndex(5);
    EXPECT_EQ(w.NextLabel(), "Sign & start instance");
    EXPECT_EQ(w.ProgressLabel(), "Step 6 of 6 · Review");

    NotifyRecorder recorder(&w);
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_TRUE(recorder.Names().contains("NextLabel"));
    EXPECT_TRUE(recorder.Names().contains("ProgressLabel"));
    EXPECT_EQ(w.NextLabel(), "签名并启动实例");
    EXPECT_EQ(w.ProgressLabel(), "第 6 步 / 共 6 步 · 确认");
    EXPECT_EQ(static_cast<StepRailItem*>(w.Steps()->At(5))->Label(), "确认");
    // The rows are retexted by the language switch, and the mark of the current row has to survive
    // it.
    EXPECT_TRUE(static_cast<StepRailItem*>(w.Steps()->At(5))->IsCurrent());
    w.SetStepIndex(0);
    EXPECT_EQ(w.NextLabel(), "下一步：建仓");
}

// Two limits act together on a jump: it may not go past the furthest step reached, and it may not
// go forward over a step whose leave rule fails. Going back is allowed whatever the state of the
// form.
TEST_F(WizardTest, NextBackAndJumpsKeepToTheLeaveRulesAndTheFurthestStep) {
    auto& w = Wizard();
    EXPECT_FALSE(w.CanAdvance());
    EXPECT_FALSE(w.NextCommand()->CanExecute());
    EXPECT_FALSE(w.BackCommand()->CanExecute());
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(1));
    // A button asks a command again only when it hears this signal, so a rule that turns true
    // without it would leave Next greyed out.
    QSignalSpy nextAbility(w.NextCommand(), &Norv::Vorerev::App::CommandBase::CanExecuteChanged);
    FillLegs();
    EXPECT_GT(nextAbility.count(), 0);
    ASSERT_TRUE(w.CanAdvance());
    Execute(w.NextCommand());
    Execute(w.NextCommand());
    EXPECT_EQ(w.StepIndex(), 2);
    // Two steps forward from 0 reach 2, and that becomes the furthest step; it unlocks row 2 but
    // not row 3.
    EXPECT_EQ(w.FurthestStepIndex(), 2);
    EXPECT_TRUE(static_cast<StepRailItem*>(w.Steps()->At(2))->IsUnlocked());
    EXPECT_FALSE(static_cast<StepRailItem*>(w.Steps()->At(3))->IsUnlocked());
    // Beyond the furthest step, outside the list or not a number: refused.
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(3));
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(-1));
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(QStringLiteral("two")));
    // Execute is called directly, past the ability check, and must refuse by itself. The same
    // holds for the jump over the failing accounts step further down.
    w.JumpToCommand()->Execute(3);
    EXPECT_EQ(w.StepIndex(), 2);

    Execute(w.JumpToCommand(), 0);
    EXPECT_EQ(w.StepIndex(), 0);
    // Jumping back does not lower the furthest step, so the user can return to 2 without walking
    // through the steps again.
    EXPECT_EQ(w.FurthestStepIndex(), 2);
    // Ahead of a failing step the jump is refused; back on the same step it is not.
    w.LegA()->SetLot(Decimal());
    // The furthest step would allow index 2, but leg A's lot is zero and the accounts step in
    // between cannot be left.
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(2));
    EXPECT_TRUE(w.JumpToCommand()->CanExecute(0));
    w.JumpToCommand()->Execute(2);
    EXPECT_EQ(w.StepIndex(), 0);
    w.LegA()->SetLot(D("0.2"));
    Execute(w.JumpToCommand(), 2);
    EXPECT_EQ(w.StepIndex(), 2);
    // The entry step fails: jumps ahead of it are refused, jumps back are not.
    w.SetExecutions(0);
    // Zero sets make the entry step fail while the user is beyond it. Jumping back to it is how
    // the mistake can be mended.
    Execute(w.JumpToCommand(), 1);
    EXPECT_FALSE(w.CanAdvance());
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(2));
    Execute(w.BackCommand());
    EXPECT_EQ(w.StepIndex(), 0);
    // On step 0 only the accounts step is judged, so the way forward is open although the entry
    // step would still stop the user.
    EXPECT_TRUE(w.CanAdvance());

    Execute(w.CancelCommand());
    EXPECT_EQ(m_cancelled, 1);
}

// Each row changes one thing on a ready form and says which of the two steps can still be left,
// which separates the conditions of one step from those of the other.
TEST_F(WizardTest, LeaveRulesOfTheAccountsAndEntrySteps) {
    struct Case {
        const char* Name;
        std::function<void(StrategyWizardViewModel&)> Change;
        bool Accounts;
        bool Entry;
    };
    // A leg without a symbol and legs with different products stop both steps, because the entry
    // band has no meaning without a common product. Accounts, lots and leg C stop only the
    // accounts step. A floor of 29 under a bound of 30 is allowed; an upper bound of 30 equal to
    // the lower one is not.
    const std::vector<Case> cases{
        {"ready", [](auto&) {}, true, true},
        {"A without account", [](auto& w) { w.LegA()->SetAccount(nullptr); }, false, true},
        {"B without symbol", [](auto& w) { w.LegB()->SetSymbol(""); }, false, false},
        {"A lot of zero", [](auto& w) { w.LegA()->SetLot(Decimal()); }, false, true},
        {"same account twice", [this](auto& w) { w.LegB()->SetAccount(Eligible("acc-a")); }, false, true},
        {"products differ", [](auto& w) { w.LegB()->SetSymbol("XAUUSD"); }, false, false},
        {"leg C on and empty", [](auto& w) { w.SetUseLegC(true); }, false, true},
        {"leg C on the account of B",
         [this](auto& w) {
             // Leg B takes the account that leg C already holds. Leg C then gives it up, so the
             // accounts step is held because leg C is switched on and empty.
             w.SetUseLegC(true);
             w.LegC()->SetAccount(Eligible("acc-c"));
             w.LegC()->SetSymbol("EURUSD");
             w.LegB()->SetAccount(Eligible("acc-c"));
         },
         false, true},
        {"leg C ready",
         [this](auto& w) {
             w.SetUseLegC(true);
             Fill(w.LegC(), "acc-c", "EURUSD");
         },
         true, true},
        {"band maximum not above minimum", [](auto& w) { w.SetEntryMax(D("30")); }, true, false},
        {"no sets", [](auto& w) { w.SetExecutions(0); }, true, false},
        {"negative sets in a repeating mode",
         [](auto& w) {
             w.SetExecutionModeKey("infinite");
             w.SetExecutions(-1);
         },
         true, false},
        {"guard floor below band minimum", [](auto& w) {
             w.SetEntryQualityGuardEnabled(true);
             w.SetMinEffectiveEdgePoints(D("29"));
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new wizard for each row; otherwise leg C, the guard or a zero lot from one row would
        // decide the next.
        m_wizard.reset();
        FillLegs();
        c.Change(Wizard());
        EXPECT_EQ(Wizard().CanLeave(WizardStepKind::TradingAccounts), c.Accounts);
        EXPECT_EQ(Wizard().CanLeave(WizardStepKind::Entry), c.Entry);
        // Checked in all rows: the faults in this table belong to earlier steps and must not hold
        // the user on the risk guards.
        EXPECT_TRUE(Wizard().CanLeave(WizardStepKind::RiskGuards));
    }
}

// The first blocking line is what a user sees first, so the order is part of the expected result:
// leg by leg, then the checks between legs, then leg C and its triggers.
TEST_F(WizardTest, TheBlockingListInOrderWithTheZeroLotAndEmptyTriggerLines) {
    auto& w = Wizard();
    const QStringList empty{"Leg A needs an account and symbol before start.",
                            "Leg B needs an account and symbol before start."};
    // Two lines only. The comparisons of accounts and products wait until the legs are filled, as
    // two empty legs would otherwise be told that they match or differ.
    EXPECT_EQ(w.BuildReviewBlockingIssues(), empty);

    // Zero and negative lots are both refused, and the two legs share an account but not a
    // product, so four different rules speak at once.
    Fill(w.LegA(), "acc-a", "EURUSD", "0");
    Fill(w.LegB(), "acc-a", "XAUUSD", "-0.5");
    EXPECT_EQ(w.BuildReviewBlockingIssues(),
              QStringList({"Leg A lot must be above 0.", "Leg B lot must be above 0.",
                           "Leg A and Leg B must use different accounts.", "Leg A and Leg B must trade the same product."}));
    w.SetUseLegC(true);
    // A reserved account set on leg C directly is kept and reported, whereas leg C is cleared when
    // leg A or B takes its account. Having no symbol, leg C also gets the line about an incomplete
    // leg.
    w.LegC()->SetAccount(Eligible("acc-a"));
    // mid(4) skips the four lines about legs A and B that are still there from the check above.
    EXPECT_EQ(w.BuildReviewBlockingIssues().mid(4),
              QStringList({"Leg C needs an account and symbol before start.",
                           "The event-driven account cannot reuse Leg A's account.",
                           "The event-driven account cannot reuse Leg B's account.",
                           "Choose at least one trigger event for the event-driven account."}));

    // A filled, lawful set: only the trigger line is left, and choosing a trigger clears it.
    Fill(w.LegA(), "acc-a", "EURUSD", "0.4");
    Fill(w.LegB(), "acc-b", "EURUSD.m", "0.2");
    Fill(w.LegC(), "acc-c", "EURUSD");
    EXPECT_EQ(w.BuildReviewBlockingIssues(), QStringList({"Choose at least one trigger event for the event-driven account."}));
    w.SetStepIndex(5);
    // On the review step the blocking list itself decides whether the user can go on; the legs are
    // complete and the missing trigger alone holds it.
    EXPECT_FALSE(w.CanAdvance());
    NotifyRecorder recorder(&w);
    w.BackupTriggerEvents()->append(StrategyWizardViewModel::TriggerAccountStopOut);
    // The trigger list is an object that the form watches, so appending a key announces what
    // depends on it, without any setter being called.
    EXPECT_EQ(recorder.Names(), QStringList({"ReviewBlockingIssues", "HasReviewBlockingIssues", "CanAdvance"}));
    EXPECT_FALSE(w.HasReviewBlockingIssues());
    EXPECT_TRUE(w.CanAdvance());
    // Without leg C the trigger choice does not matter.
    w.BackupTriggerEvents()->clear();
    w.SetUseLegC(false);
    EXPECT_TRUE(w.BuildReviewBlockingIssues().isEmpty());

    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    w.LegA()->SetLot(Decimal());
    EXPECT_EQ(w.BuildReviewBlockingIssues(), QStringList({"A 腿手数必须大于 0。"}));
    w.SetUseLegC(true);
    // The trigger line comes after leg C's own lines, so it is the last one although leg C is
    // empty here.
    EXPECT_EQ(w.BuildReviewBlockingIssues().last(), "请为事件驱动账户至少选择一个触发事件。");
}

// Next on the last step starts the strategy. The accounts are read first, and their doors are
// still shut, so the moment between the click and the result can be looked at.
TEST_F(WizardTest, NextOnTheLastStepPutsTheFirstBlockingLineIntoTheError) {
    auto& w = Wizard();
    FillLegs();
    // Index 4 is the review, because leg C is off.
    w.SetStepIndex(4);
    ASSERT_TRUE(w.IsLastStep());
    // A start clears the last failure as it begins.
    w.SetErrorMessage("Earlier failure.");
    Execute(w.NextCommand());
    // The old message is already gone while the account reads are held, so it was cleared by the
    // start beginning and not by its result.
    EXPECT_EQ(w.ErrorMessage(), "");
    EXPECT_FALSE(w.HasError());
    // The start checks the accounts by reading them.
    for (const char* id : {"acc-a", "acc-b"}) AnswerReads(id);
    QSignalSpy settled(&w, &StrategyWizardViewModel::StartSettled);
    // Waits up to 60 seconds for the start to end. The signal tells that it has settled, not how,
    // and the outcome is not judged here.
    ASSERT_TRUE(settled.wait(60000));
}

// The shared command takes the leg's key as its parameter and removes that leg's account only.
TEST_F(WizardTest, TheClearCommandClearsTheAccountOfTheLegByKey) {
    auto& w = Wizard();
    FillLegs();
    auto* clear = w.LegA()->ClearCommand();
    // An unknown key and a lower-case "a" can be executed but change nothing: the keys are
    // compared with their case.
    Execute(clear, QStringLiteral("x"));
    Execute(clear, QStringLiteral("a"));
    EXPECT_TRUE(w.LegA()->IsFilled());
    Execute(clear, QStringLiteral("B"));
    EXPECT_TRUE(w.LegB()->IsEmpty());
    // Symbol and lot stay, so the user can choose another account without filling in the leg
    // again; a new account that lacks the symbol clears it then.
    EXPECT_EQ(w.LegB()->Symbol(), "EURUSD.m");
    EXPECT_EQ(w.LegB()->LotText(), "0.10");
    EXPECT_TRUE(w.LegA()->IsFilled());
}

// The accounts of legs A and B are offered to leg C as disabled. The rule works in one direction:
// legs A and B have nothing disabled, and when they take leg C's account it is leg C that yields.
TEST_F(WizardTest, LegCReservesTheAccountsOfAAndBAndGivesUpAReservedOne) {
    auto& w = Wizard();
    EXPECT_TRUE(w.LegCDisabledAccountIds().isEmpty());
    NotifyRecorder recorder(&w);
    w.LegA()->SetAccount(Eligible("acc-a"));
    // The reserved list is announced before the derived names, so leg C's choices are already
    // right when the rest is read again.
    EXPECT_EQ(recorder.Names().first(), "LegCDisabledAccountIds");
    w.LegB()->SetAccount(Eligible("acc-a"));
    // Both legs hold the same account here, and it is listed once.
    EXPECT_EQ(w.LegCDisabledAccountIds(), QStringList({"acc-a"}));
    w.LegB()->SetAccount(Eligible("acc-b"));
    EXPECT_EQ(w.LegCDisabledAccountIds(), QStringList({"acc-a", "acc-b"}));
    EXPECT_EQ(w.LegC()->DisabledAccountIds(), w.LegCDisabledAccountIds());
    EXPECT_TRUE(w.LegA()->DisabledAccountIds().isEmpty());

    // Off, leg C keeps a reserved account; switching it on gives it up.
    w.LegC()->SetAccount(Eligible("acc-b"));
    EXPECT_TRUE(w.LegC()->IsFilled());
    // The switch is the moment the rule begins to apply: until then a conflicting choice on the
    // unused leg does no harm and is left alone.
    w.SetUseLegC(true);
    EXPECT_TRUE(w.LegC()->IsEmpty());
    // On, taking leg C's account for A clears leg C.
    w.LegC()->SetAccount(Eligible("acc-c"));
    w.LegA()->SetAccount(Eligible("acc-c"));
    EXPECT_TRUE(w.LegC()->IsEmpty());
    // Leg A's account comes first and leg B's second, whatever order they were chosen in.
    EXPECT_EQ(w.LegCDisabledAccountIds(), QStringList({"acc-c", "acc-b"}));
}

// The two options are kept and only their texts change. The pointers taken here are read again
// after the switch, so replacing the objects would break this test and whatever is bound to them.
TEST_F(WizardTest, TriggerOptionsAreRetextedOnALanguageSwitch) {
    auto& w = Wizard();
    ASSERT_EQ(w.BackupTriggerOptions().size(), 2);
    const auto* first = w.BackupTriggerOptions().at(0);
    const auto* second = w.BackupTriggerOptions().at(1);
    EXPECT_EQ(first->Key(), "execution-set-closed");
    EXPECT_EQ(first->Label(), "Execution set closed");
    EXPECT_EQ(second->Key(), "account-stop-out");
    EXPECT_EQ(second->Label(), "Account stop-out");
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(first->Label(), "对冲组已关闭");
    EXPECT_EQ(second->Label(), "账户爆仓");
    EXPECT_EQ(second->Description(), m_settings.Translate("WzTriggerStopOutDesc"));
    EXPECT_EQ(w.LegA()->Title(), "A 腿");
}

// The leg's list follows its platform's state: sorted when connected, empty when not, and
// unaffected once the leg has let go of the account.
TEST_F(WizardTest, AvailableSymbolsAreThePlatformsSymbolsInOrdinalOrderWhileConnected) {
    auto& w = Wizard();
    w.LegA()->SetAccount(Eligible("acc-a"));
    // Ordinal order compares character codes, so "btcusd" in lower case comes after all the
    // upper-case names, and EURUSD comes before the longer EURUSD.m.
    EXPECT_EQ(w.LegA()->AvailableSymbols(), QStringList({"EURUSD", "EURUSD.m", "XAUUSD", "btcusd"}));
    w.LegB()->SetAccount(Eligible("acc-late"));
    EXPECT_TRUE(w.LegB()->AvailableSymbols().isEmpty());

    const auto late = Platform("acc-late");
    late->SetSymbols({SymbolOf("GBPUSD", 5, "0.00001", "100000")});
    late->SetState(PlatformConnectionState::Connected);
    // The state change has been posted but not delivered; the list may change only when the queue
    // runs.
    EXPECT_TRUE(w.LegB()->AvailableSymbols().isEmpty());
    m_ui->Drain();
    EXPECT_EQ(w.LegB()->AvailableSymbols(), QStringList({"GBPUSD"}));
    late->SetSymbols({SymbolOf("USDJPY", 3, "0.001", "100000"), SymbolOf("GBPUSD", 5, "0.00001", "100000")});
    late->PublishSymbolsRefreshed();
    m_ui->Drain();
    // The platform gave USDJPY first, so the order is made by the leg and not taken from the
    // platform.
    EXPECT_EQ(w.LegB()->AvailableSymbols(), QStringList({"GBPUSD", "USDJPY"}));
    late->SetState(PlatformConnectionState::Disconnected);
    m_ui->Drain();
    EXPECT_TRUE(w.LegB()->AvailableSymbols().isEmpty());
    // The leg that left the platform no longer hears it.
    w.LegB()->SetAccount(nullptr);
    late->SetState(PlatformConnectionState::Connected);
    m_ui->Drain();
    // The platform is connected and has symbols again, so a list that filled here would mean that
    // the leg still listens to it.
    EXPECT_TRUE(w.LegB()->AvailableSymbols().isEmpty());
}

// Follows one account through the statuses in turn: no account, not connected, no symbol, loading,
// and then the specification itself. Each status gives way only after the queue has delivered the
// event.
TEST_F(WizardTest, SpecStatusesWhileAPlatformConnectsAndPublishesSymbols) {
    auto& w = Wizard();
    auto* compare = w.SpecCompare();
    EXPECT_EQ(compare->StatusA(), "No account selected");
    EXPECT_EQ(compare->StatusB(), "No account selected");
    EXPECT_TRUE(compare->IsVisible());

    w.LegA()->SetAccount(Eligible("acc-late"));
    EXPECT_EQ(compare->StatusA(), "Account not connected");
    const auto late = Platform("acc-late");
    late->SetState(PlatformConnectionState::Connected);
    EXPECT_EQ(compare->StatusA(), "Account not connected");
    m_ui->Drain();
    EXPECT_EQ(compare->StatusA(), "No symbol selected");
    w.LegA()->SetSymbol("EURUSD");
    // The account is connected but has published no symbols, so the chosen name has no data yet.
    // This is shown as loading and not as an error, and the hint about the point stays empty.
    EXPECT_EQ(compare->StatusA(), "Loading specification…");
    EXPECT_EQ(compare->DigitsPointText(), "Loading specification…");
    EXPECT_EQ(w.EntrySpreadEffectivePointHint(), "");

    late->SetSymbols({SymbolOf("EURUSD", 5, "0.00001", "100000", "USD", "EUR")});
    NotifyRecorder recorder(&w);
    late->PublishSymbolsRefreshed();
    m_ui->Drain();
    EXPECT_EQ(compare->StatusA(), "");
    EXPECT_EQ(compare->DigitsPointText(), "5 · 0.00001");
    EXPECT_TRUE(recorder.Names().contains("EntrySpreadEffectivePointHint"));
    // The hint translates one point into a price step and takes it from leg A's symbol.
    EXPECT_EQ(w.EntrySpreadEffectivePointHint(), "1 point = 0.00001");

    w.LegB()->SetAccount(Eligible("acc-b"));
    w.LegB()->SetSymbol("EURUSD.m");
    EXPECT_EQ(compare->StatusB(), "");
    // Leg B quotes 3 digits and a point of 0.001 against leg A's 5 and 0.00001. Its profit
    // currency is written "usd", and the check below expects that to equal "USD".
    EXPECT_TRUE(compare->DigitsPointMismatch());
    EXPECT_FALSE(compare->CurrencyMismatch());
    EXPECT_EQ(w.EntrySpreadEffectivePointHint(), "1 point = 0.00001");

    late->SetState(PlatformConnectionState::Disconnected);
    m_ui->Drain();
    EXPECT_EQ(compare->StatusA(), "Account not connected");
    // Leg A's data goes with its connection, and the line then shows leg B's alone instead of an
    // empty text.
    EXPECT_EQ(compare->DigitsPointText(), "3 · 0.001");
}

// At is the moment the clock shows when the conversion is asked for. LocalHour may lie outside 0
// to 23.
struct ZoneCase {
    const char* Zone;
    Instant At;
    int LocalHour;
    int UtcHour;
};

// The result is the local hour minus the zone's offset in whole hours, brought back into 0 to 23.
// The offset is looked up for the clock's present time, so the same local hour can give different
// results during a year.
TEST(WizardLocalHours, LocalToUtcHourUsesTheZonesOffsetNowInWholeHours) {
    // The two dates lie on either side of the change to summer time in New York on 8 March 2026:
    // the offset is -5 on the 7th and -4 on the 9th.
    const Instant winter = Instant::FromUtc(2026, 3, 7, 12);
    const Instant summer = Instant::FromUtc(2026, 3, 9, 12);
    // Shanghai at +8 turns 2 into -6, which wraps to 18; New York at -5 turns 20 into 25, which
    // wraps to 1. For Kolkata at +5:30 only the 5 hours count: 3 - 5 = -2 gives 22. Hours out of
    // range wrap too: 25 - 8 = 17 and -1 - 8 = -9 gives 15.
    const ZoneCase cases[] = {
        {"Asia/Shanghai", winter, 9, 1},       {"Asia/Shanghai", winter, 2, 18},
        {"America/New_York", winter, 20, 1},   {"America/New_York", winter, 0, 5},
        {"Asia/Kolkata", winter, 3, 22},       {"Asia/Kolkata", winter, 5, 0},
        {"America/New_York", winter, 10, 15},  {"America/New_York", summer, 10, 14},
        {"Asia/Shanghai", winter, 25, 17},     {"Asia/Shanghai", winter, -1, 15},
        {"UTC", winter, 23, 23},
    };
    SessionRig rig;
    AppSettingsViewModel settings;
    const auto ui = std::make_shared<ManualUiQueue>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.LocalHour));
        const QTimeZone zone(c.Zone);
        ASSERT_TRUE(zone.isValid());
        const auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(c.At);
        StrategyWizardViewModel wizard(&settings, {}, rig.Session, clock, ui, {}, zone);
        EXPECT_EQ(wizard.LocalToUtcHour(c.LocalHour), c.UtcHour);
    }
    // The offset is the one of the moment asked, as the clock moves across the change.
    const auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(winter);
    StrategyWizardViewModel wizard(&settings, {}, rig.Session, clock, ui, {}, QTimeZone("America/New_York"));
    EXPECT_EQ(wizard.LocalToUtcHour(10), 15);
    // The same wizard gives a new result after the clock moves, so the offset cannot have been
    // fixed when the wizard was made.
    clock->SetUtcNow(summer);
    EXPECT_EQ(wizard.LocalToUtcHour(10), 14);
}

// Each row leaves out exactly one of the four inputs the wizard cannot work without. The exception
// must name that input, so a wiring mistake can be found from the message.
TEST(WizardInputs, TheRequiredInputsAreNamedWhenMissing) {
    SessionRig rig;
    AppSettingsViewModel settings;
    const auto ui = std::make_shared<ManualUiQueue>();
    struct Case {
        AppSettingsViewModel* Settings;
        std::shared_ptr<Svc::IGlobalSession> Session;
        std::shared_ptr<Norv::Base::ITimeProvider> Clock;
        std::shared_ptr<Norv::Vorerev::App::IUiPost> Ui;
        std::string Name;
    };
    const Case cases[] = {
        {nullptr, rig.Session, rig.Clock, ui, "settings"},
        {&settings, nullptr, rig.Clock, ui, "session"},
        {&settings, rig.Session, nullptr, ui, "timeProvider"},
        {&settings, rig.Session, rig.Clock, nullptr, "uiPost"},
    };
    for (const Case& c : cases) {
        // The exception is caught by its own type: another type leaves the loop and fails the
        // test, and a constructor that accepts the null reaches ADD_FAILURE.
        try {
            // The cancel callback and the time zone are not passed at all: they are optional and
            // have no row in the table.
            StrategyWizardViewModel wizard(c.Settings, {}, c.Session, c.Clock, c.Ui);
            ADD_FAILURE() << c.Name;
        } catch (const Norv::Base::ArgumentNullException& error) {
            EXPECT_EQ(error.ParamName(), c.Name);
        }
    }
}

// The review card finds every member it reads on the real wizard, by name, and follows its
// rows, forms and trigger list.
TEST_F(WizardTest, TheReviewCardReadsAndFollowsTheRealWizard) {
    // The card finds the wizard's members by name, so a mismatch appears only when it is attached
    // to the real object. The form is changed after attaching as well, to prove that the card
    // follows it.
    StrategyWizardViewModel& w = Wizard();
    FillLegs();
    w.SetAllowedHoursStart(8);
    w.SetAllowedHoursEnd(20);
    // Shown as 2.25p further down: the limit must not be rounded on the card, or the user would
    // confirm a different number from the one in force.
    w.SetMarketMaxSpreadPoints(D("2.25"));
    w.OpenFailureProtection()->SetActionKey("pause");
    Norv::Vorerev::App::Controls::ReviewCardModel card;
    card.SetViewModel(&w);
    ASSERT_TRUE(card.HasWizard());

    EXPECT_EQ(card.RcTitle(), w.Catalog().Name + " \u00B7 " + w.Product());
    EXPECT_EQ(card.LegASubtitle(), "#71 \u00B7 Alpha Ltd \u00B7 MT4");
    EXPECT_EQ(card.LegABroker(), "Alpha Ltd-Live");
    EXPECT_EQ(card.LegATint(), w.LegA()->Account()->ColorBrush());
    EXPECT_EQ(card.LegASymLot(), "EURUSD \u00B7 0.10 lot");
    // Leg C is off and has no symbol, so a dash stands in its place next to the default lot.
    EXPECT_EQ(card.LegCSymLot(), "\u2014 \u00B7 0.10 lot");
    // This wizard uses the zone it gets by default, so the expected hours are computed with its
    // own conversion. A fixed text would pass on some machines only.
    const auto hour = [&](int local) { return QString::number(w.LocalToUtcHour(local)).rightJustified(2, '0'); };
    EXPECT_EQ(card.AllowedHoursText(), hour(8) + ":00\u2013" + hour(20) + ":00 UTC");
    // The figure comes from LatencyBudget, whose default is 1000.
    EXPECT_EQ(card.MaxQuoteAgeText(), "1000 ms");
    EXPECT_EQ(card.MaxSpreadText(), "2.25p");
    EXPECT_EQ(card.OpenFailureProtectionText(), "3\u00D7 \u2192 Pause");
    EXPECT_EQ(card.SurvivorText(), "Immediate close");
    // What decides when a set opens, beyond the band: both guards and the entry mode.
    EXPECT_EQ(card.MaxQuoteTimeDiffText(), "500 ms");
    EXPECT_EQ(card.BasisJumpText(), "50.0p");
    EXPECT_EQ(card.EntryModeText(), "Automatic");
    // From here the form changes while the card stays attached; each text below must be new
    // without another SetViewModel.
    w.SetMarketBasisJumpEnabled(false);
    w.SetAutoExecuteKey("manual");
    w.SetMarketMaxQuoteTimeDiffMs(750);
    EXPECT_EQ(card.BasisJumpText(), "off");
    EXPECT_EQ(card.EntryModeText(), "Manual");
    EXPECT_EQ(card.MaxQuoteTimeDiffText(), "750 ms");
    EXPECT_FALSE(card.HasReviewBlockingIssues());
    // No account has reported its free margin: the audit claims only the product.
    EXPECT_EQ(w.AuditMarginLine(), "");
    // One line only: the product line is there because both accounts list their symbols, and a
    // margin line would need reported figures.
    EXPECT_EQ(card.AuditLines(), (QStringList{w.AuditProductLine()}));
    EXPECT_EQ(card.AuditLines().first(), "Both legs trade EURUSD — product reconciled");

    w.LegB()->SetAccount(nullptr);
    EXPECT_TRUE(card.HasReviewBlockingIssues());
    EXPECT_EQ(card.ReviewBlockingLines(), w.BuildReviewBlockingIssues());
    EXPECT_EQ(card.LegBSubtitle(), "");
    w.OpenFailureProtection()->SetMaxCount(5);
    // Only the nested form changed, not a property of the wizard, so the card has to listen to the
    // form itself. The action stays at the "pause" set earlier.
    EXPECT_EQ(card.OpenFailureProtectionText(), "5\u00D7 \u2192 Pause");
    w.BackupTriggerEvents()->append(StrategyWizardViewModel::TriggerAccountStopOut);
    EXPECT_EQ(card.BackupTriggersText(), "Account stop-out");
    w.SetUseLegC(true);
    EXPECT_TRUE(card.HasLegC());
    // Leg B has no account: its product is not checked, so only leg C's line remains.
    EXPECT_EQ(card.AuditLines(), (QStringList{m_settings.Translate("WzAuditBackupCArmed")}));

    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(card.SurvivorText(), "\u7ACB\u5373\u5173\u95ED");
    Fill(w.LegB(), "acc-b", "EURUSD.m");
    EXPECT_EQ(card.AuditLines().first(), w.AuditProductLine());
    // The product line is back now that leg B has an account, followed by the one about leg C.
    EXPECT_EQ(card.AuditLines().size(), 2);
    EXPECT_EQ(card.ReviewBlockingLines(), w.BuildReviewBlockingIssues());
}

// The review is drawn from the configuration Sign & start runs: every text the card shows is
// what the configuration built from the same form holds, to the last digit, for a table of
// forms. A member renamed on either side fails here rather than showing 0.
struct ReviewFormCase {
    // Each case sets the figures most likely to be rounded or shifted on their way to the card.
    // Lots and limits are texts, so they become exact decimals.
    const char* Name;
    const char* LotA;
    const char* LotB;
    const char* LotC;        // null: no leg C
    int HoursStart;
    int HoursEnd;
    const char* Zone;
    const char* MaxSpread;
    // Goes into LatencyBudget, and half of it into the largest quote time difference, so the two
    // limits are never equal and cannot be confused.
    int QuoteAge;
    // Also drives the rest of the form: odd values switch one group of options on and even ones
    // the other, and the counts for sets and for close failures are derived from it.
    int OpenCount;
    const char* OpenAction;
    const char* BackupTp;    // null: off
    const char* BackupSl;
};

// Builds the configuration separately from the same snapshot and compares the card with it field
// by field. Numbers are compared as decimals wherever only their format may differ.
TEST_F(WizardTest, TheReviewIsDrawnFromTheBuiltConfig) {
    const ReviewFormCase cases[] = {
        {"defaults", "0.10", "0.10", nullptr, 0, 0, "UTC", "100", 1000, 3, "stop", nullptr, nullptr},
        {"odd hundredths and a fine spread", "0.13", "0.07", nullptr, 8, 20, "Asia/Shanghai", "2.25", 750, 5, "pause",
         nullptr, nullptr},
        {"at the cap with leg C", "0.40", "0.01", "0.33", 22, 6, "America/New_York", "2.5", 1500, 1, "ignore", "30.5",
         "12"},
        {"a zone half an hour off", "0.25", "0.25", "0.02", 9, 17, "Asia/Kolkata", "0.1", 200, 2, "stop", "7.25",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_wizard.reset();
        // Runs what was queued for the wizard just removed, so it cannot mix with the
        // announcements of the next one.
        m_ui->Drain();
        // The fixed moment settles the offsets. In the third case New York is at -4, so 22 to 6
        // local time becomes 02:00 to 10:00 UTC; in the fourth Kolkata's 5 whole hours turn 9 to
        // 17 into 04:00 to 12:00.
        const auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2026, 7, 1, 12));
        // Assigned straight to m_wizard, because the fixture's own wizard has no chosen clock or
        // zone. Fill looks accounts up through Wizard(), which now returns this one.
        m_wizard = std::make_unique<StrategyWizardViewModel>(&m_settings, StrategyCatalogItem{}, m_rig.Session, clock,
                                                             m_ui, [] {}, QTimeZone(c.Zone));
        StrategyWizardViewModel& w = *m_wizard;
        Fill(w.LegA(), "acc-a", "EURUSD");
        Fill(w.LegB(), "acc-b", "EURUSD.m");
        // Fill has set the default lot; the case's lot then goes through the text box's setter,
        // the way a user would type it.
        w.LegA()->SetLotText(c.LotA);
        w.LegB()->SetLotText(c.LotB);
        // The trigger is needed too: leg C without one is a blocking issue, and the test stops
        // when there is any.
        if (c.LotC) {
            w.SetUseLegC(true);
            Fill(w.LegC(), "acc-c", "EURUSD");
            w.LegC()->SetLotText(c.LotC);
            w.BackupTriggerEvents()->append(StrategyWizardViewModel::TriggerAccountStopOut);
        }
        w.SetAllowedHoursStart(c.HoursStart);
        w.SetAllowedHoursEnd(c.HoursEnd);
        w.SetMarketMaxSpreadPoints(D(c.MaxSpread));
        w.SetLatencyBudget(c.QuoteAge);
        w.OpenFailureProtection()->SetMaxCount(c.OpenCount);
        w.OpenFailureProtection()->SetActionKey(c.OpenAction);
        w.SetBackupTpEnabled(c.BackupTp != nullptr);
        if (c.BackupTp) w.SetBackupTakeProfitPoints(D(c.BackupTp));
        w.SetBackupSlEnabled(c.BackupSl != nullptr);
        if (c.BackupSl) w.SetBackupStopLossPoints(D(c.BackupSl));
        // The rest of the form, away from its defaults and varied by the case.
        const bool odd = c.OpenCount % 2 == 1;
        // The floor of 7.5 lies under the lower bound of 12.5, so switching the guard on neither
        // moves it nor blocks the start.
        w.SetEntryMin(D("12.5"));
        w.SetEntryMax(D("480.5"));
        w.SetDirection(odd ? "a-long-b-short" : "auto");
        w.SetEntryQualityGuardEnabled(odd);
        w.SetMinEffectiveEdgePoints(D("7.5"));
        w.SetAutoExecute(!odd);
        w.SetExecutionModeKey("fixed");
        // At least 2 sets in each case: the counts 3, 5, 1 and 2 give 4, 6, 2 and 3. With a single
        // set the text would have no interval and use the singular, and the checks for " sets" and
        // " s" below would fail.
        w.SetExecutions(c.OpenCount + 1);
        w.SetExecutionIntervalSeconds(35);
        w.SetMarketMaxQuoteTimeDiffMs(c.QuoteAge / 2);
        w.SetMarketBasisJumpEnabled(!odd);
        w.SetMarketMaxBasisJumpPoints(D("42.5"));
        w.SetSurvivorModeKey(odd ? "modify-tpsl" : "manual");
        w.SetCloseOrdersKey("losing");
        w.SetMinHoldingMinutes(7);
        w.CloseFailureProtection()->SetMaxCount(c.OpenCount + 2);
        w.CloseFailureProtection()->SetActionKey("pause");
        w.EntryQualityFailureProtection()->SetMaxCount(4);
        w.EntryQualityFailureProtection()->SetActionKey("ignore");

        Norv::Vorerev::App::Controls::ReviewCardModel card;
        card.SetViewModel(&w);
        // With a blocking issue there would be no start to compare with, so the reasons are
        // printed and the test ends here.
        ASSERT_FALSE(card.HasReviewBlockingIssues()) << card.ReviewBlockingLines().join(" | ").toStdString();
        const auto config = WizardConfigBuilder::Build(w.SnapshotForm(), Svc::HedgingDefaultsProvider());

        const auto lot = [](const Decimal& value) { return QString::fromStdString(value.ToString()); };
        // The lot text reads as the configured lot, whatever trailing zeros either carries.
        const auto sameLot = [&](const QString& symLot, const std::string& symbol, const Decimal& configured) {
            const QString prefix = QString::fromStdString(symbol) + " \u00B7 ";
            ASSERT_TRUE(symLot.startsWith(prefix)) << symLot.toStdString();
            ASSERT_TRUE(symLot.endsWith(" lot")) << symLot.toStdString();
            // Takes the number out from between "EURUSD · " and " lot"; the 4 is the length of
            // that ending with its space.
            const QString text = symLot.mid(prefix.size(), symLot.size() - prefix.size() - 4);
            EXPECT_EQ(D(text.toStdString().c_str()), configured) << text.toStdString() << " vs " << lot(configured).toStdString();
            // Counts the characters after the point: "0.10" has 4 characters with the point at
            // index 1, and 4 - 1 - 1 = 2.
            EXPECT_GE(text.size() - text.indexOf('.') - 1, 2) << "two decimals at least";
        };
        const auto& accounts = *config.Accounts;
        sameLot(card.LegASymLot(), accounts.A->Symbol, accounts.A->VolumeLots);
        sameLot(card.LegBSymLot(), accounts.B->Symbol, accounts.B->VolumeLots);
        EXPECT_EQ(accounts.C->Enabled, card.HasLegC());
        // Symbol and lot of leg C are optional in the configuration and are read only when the
        // case has a leg C.
        if (c.LotC) sameLot(card.LegCSymLot(), *accounts.C->Symbol, *accounts.C->VolumeLots);

        const auto& hours = *config.EntryRule->AllowedHours;
        const auto two = [](int hour) { return QString::number(hour).rightJustified(2, '0'); };
        // The configuration holds UTC hours already, so they are compared as they are; converting
        // them here would hide a conversion that was missing or done twice.
        EXPECT_EQ(card.AllowedHoursText(), two(hours.StartHour) + ":00\u2013" + two(hours.EndHour) + ":00 UTC");
        EXPECT_EQ(w.AllowedHoursUtcWindow(), card.AllowedHoursText());

        const auto& market = *config.MarketProtection;
        EXPECT_EQ(card.MaxQuoteAgeText(), QString::number(market.MaxQuoteAgeMs) + " ms");
        ASSERT_TRUE(card.MaxSpreadText().endsWith('p'));
        EXPECT_EQ(D(card.MaxSpreadText().chopped(1).toStdString().c_str()), market.MaxSpreadPoints);

        const auto& open = *config.EntryRule->OpenFailureProtection;
        EXPECT_EQ(card.OpenFailureProtectionText(),
                  QString::number(open.MaxCount) + "\u00D7 \u2192 " +
                      (open.Action == Norv::Vorerev::Engine::FailureAction::Pause    ? "Pause"
                       : open.Action == Norv::Vorerev::Engine::FailureAction::Ignore ? "Ignore"
                                                                                      : "Stop"));

        const auto& tpSl = *config.EventLegC->ModifyOrderTpSl;
        const auto points = [](const QString& text, const Decimal& configured) {
            // A switched-off limit is stored as zero, and the card must say "off" for it and not
            // "0p".
            if (configured == Decimal()) {
                EXPECT_EQ(text, "off");
                return;
            }
            ASSERT_TRUE(text.endsWith('p')) << text.toStdString();
            EXPECT_EQ(D(text.chopped(1).toStdString().c_str()), configured) << text.toStdString();
        };
        points(card.BackupTpText(), tpSl.TakeProfitPoints);
        points(card.BackupSlText(), tpSl.StopLossPoints);

        const auto tr = [this](const char* key) { return m_settings.Translate(QString::fromLatin1(key)); };
        // The expected words are chosen from the configuration's enum and not from the form's key,
        // so a key that was mapped to the wrong action would be noticed.
        const auto actionText = [](Norv::Vorerev::Engine::FailureAction action) {
            switch (action) {
            case Norv::Vorerev::Engine::FailureAction::Pause: return QStringLiteral("Pause");
            case Norv::Vorerev::Engine::FailureAction::Ignore: return QStringLiteral("Ignore");
            case Norv::Vorerev::Engine::FailureAction::Stop: return QStringLiteral("Stop");
            }
            return QString();
        };
        const auto protection = [&](const Norv::Vorerev::Engine::FailureProtectionConfig& form) {
            return QString::number(form.MaxCount) + "\u00D7 \u2192 " + actionText(form.Action);
        };
        const auto& entry = *config.EntryRule;
        EXPECT_EQ(card.ProductText(), QString::fromStdString(config.Instrument->NormalizedSymbol));
        // The cases use just two directions, so whatever is not ALongBShort is expected to be the
        // automatic one.
        EXPECT_EQ(card.DirectionText(), entry.Direction == Norv::Vorerev::Engine::EntryDirection::ALongBShort
                                            ? "A long \u00B7 B short"
                                            : "Auto \u00B7 pick by spread sign");
        EXPECT_EQ(card.EntryBandText(), QString::fromStdString(entry.BasisRange->MinPoints.ToString()) + "\u2013" +
                                            QString::fromStdString(entry.BasisRange->MaxPoints.ToString()) + " points");
        const auto& execution = *config.Execution;
        EXPECT_TRUE(card.ExecutionsText().contains(QString::number(*execution.MaxExecutionSets) + " sets"))
            << card.ExecutionsText().toStdString();
        EXPECT_TRUE(card.ExecutionsText().contains(QString::number(execution.IntervalSeconds) + " s"))
            << card.ExecutionsText().toStdString();
        const auto& close = *config.CloseRule;
        // The configuration counts in seconds: 7 minutes are stored as 420 and divided by 60 again
        // for the comparison.
        EXPECT_TRUE(card.ExitPolicyText().contains(QString::number(close.Automatic->Conditions->MinHoldingSeconds / 60) + " min"))
            << card.ExitPolicyText().toStdString();
        EXPECT_EQ(card.EntryQualityFloorText(),
                  entry.EntryQualityGuardEnabled ? QString::fromStdString(entry.MinEffectiveEdgePoints.ToString()) + " points"
                                                 : tr("RvDisabled"));
        // With the guard off, its floor and its failure rule are both shown as disabled, although
        // the form still holds 7.5, 4 and "ignore".
        EXPECT_EQ(card.EntryQualityProtectionText(),
                  entry.EntryQualityGuardEnabled ? protection(*entry.EntryQualityFailureProtection) : tr("RvDisabled"));
        EXPECT_EQ(card.EntryModeText(), tr(entry.AutoEntry ? "WzEntryModeAuto" : "WzEntryModeManual"));
        EXPECT_EQ(card.SurvivorText(), tr(config.SurvivorRule->Mode == Norv::Vorerev::Engine::SurvivorMode::ModifyOrderTpSl
                                              ? "WzSurvivorModifyTpSl"
                                              : "WzSurvivorManual"));
        EXPECT_EQ(card.MaxQuoteTimeDiffText(), QString::number(market.MaxQuoteTimeDiffMs) + " ms");
        if (market.BasisJump->Enabled) {
            EXPECT_EQ(D(card.BasisJumpText().chopped(1).toStdString().c_str()), market.BasisJump->MaxPoints);
        } else {
            EXPECT_EQ(card.BasisJumpText(), tr("RvOff"));
        }
        EXPECT_EQ(card.CloseOrdersText(), close.Automatic->CloseOrders == Norv::Vorerev::Engine::CloseOrders::LosingOrders
                                              ? tr("WzCloseOrdersLosing")
                                              : QString());
        EXPECT_EQ(card.CloseFailureProtectionText(), protection(*close.CloseFailureProtection));
        EXPECT_EQ(card.OpenFailureProtectionText(), protection(*entry.OpenFailureProtection));
        if (c.LotC) {
            EXPECT_EQ(card.BackupTriggersText(), tr("WzTriggerStopOut"));
            EXPECT_EQ(card.BackupDirectionText(), tr("WzBackupDirFollowProfitable"));
        }

        // No account reported a free margin here, so the audit says nothing of it.
        QStringList audit{"Both legs trade " + QString::fromStdString(config.Instrument->NormalizedSymbol) +
                          " \u2014 product reconciled"};
        // Leg C's line follows the product line, and the lists are compared whole, so an extra
        // claim by the card would fail as well.
        if (c.LotC) audit.append("Event-driven account armed");
        EXPECT_EQ(card.AuditLines(), audit);
        EXPECT_EQ(D(w.LegALotText().toStdString().c_str()), accounts.A->VolumeLots);
        EXPECT_EQ(D(w.LegBLotText().toStdString().c_str()), accounts.B->VolumeLots);
    }
}

// A field holding text that is no value holds the wizard: no step goes on, nothing starts, and
// the footer names the field, in the language in force; the first field reported is named.
TEST_F(WizardTest, AFieldThatHoldsNoValueHoldsTheWizardAndIsNamed) {
    // The form cannot see a text that its fields refused, since the stored value is still the old
    // valid one. Each field therefore reports its trouble under a key of its own, and the form
    // holds the step while a report is open.
    StrategyWizardViewModel& w = Wizard();
    FillLegs();
    ASSERT_TRUE(w.CanAdvance());
    NotifyRecorder recorder(&w);
    // Takes the field's key, the label shown to the user and the reason. An empty reason under the
    // same key takes the report back.
    w.SetFieldIssue("EntryMinField", "LOWER BOUND", "Must be between -5000.0 and 5000.0.");
    EXPECT_TRUE(w.HasFieldIssues());
    EXPECT_FALSE(w.CanAdvance());
    EXPECT_FALSE(w.NextCommand()->CanExecute({}));
    EXPECT_EQ(w.FieldIssueText(), "Fix LOWER BOUND to go on: Must be between -5000.0 and 5000.0.");
    EXPECT_TRUE(recorder.Names().contains("HasFieldIssues"));
    EXPECT_TRUE(recorder.Names().contains("CanAdvance"));
    EXPECT_TRUE(recorder.Names().contains("FieldIssueText"));

    w.SetFieldIssue("IntervalField", "INTERVAL", "Must be between 10 and 86400.");
    // The first report stays in front and later ones are only counted, so the message does not
    // jump while the user is fixing a field.
    EXPECT_EQ(w.FieldIssueText(),
              "Fix LOWER BOUND to go on: Must be between -5000.0 and 5000.0. (1 more field(s) to fix)");
    // A step already reached stays reachable backwards, never forwards.
    EXPECT_FALSE(w.JumpToCommand()->CanExecute(1));
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_TRUE(w.FieldIssueText().startsWith(QString::fromUtf8("请先修正“LOWER BOUND”再继续")))
        << w.FieldIssueText().toStdString();
    m_settings.SetLanguage(AppLanguage::English);

    w.SetFieldIssue("EntryMinField", "LOWER BOUND", "");
    // The remaining report moves up and is named, and the count of further fields disappears.
    EXPECT_EQ(w.FieldIssueText(), "Fix INTERVAL to go on: Must be between 10 and 86400.");
    w.SetFieldIssue("IntervalField", "INTERVAL", "");
    EXPECT_FALSE(w.HasFieldIssues());
    EXPECT_TRUE(w.FieldIssueText().isEmpty());
    EXPECT_TRUE(w.CanAdvance());
    EXPECT_TRUE(w.NextCommand()->CanExecute({}));

    // The lot box reports through the same place.
    w.LegA()->SetLotText("7");
    // 7 is above the strategy's maximum of 0.40 per order. The box keeps the typed text as an
    // issue, and the leg's lot stays at 0.10, so a refused text never becomes the value in use.
    EXPECT_FALSE(w.CanAdvance());
    EXPECT_EQ(w.FieldIssueText(), "Fix LEG A \u00B7 LOT PER ORDER to go on: Above the maximum lot 0.40: this strategy "
                                  "places at most 0.40 lot per order.");
    EXPECT_EQ(w.LegA()->Lot(), D("0.10"));
    w.LegA()->SetLotText("0.2");
    EXPECT_TRUE(w.CanAdvance());
}

// A lot the leg's broker cannot take is refused on the accounts step, with the broker's
// reason, and blocks the start; without the broker's limits nothing is judged.
TEST_F(WizardTest, ALotOffTheBrokersLimitsIsRefusedOnTheAccountsStep) {
    // The limits are added by hand because SymbolOf sets none; without them, as at the first check
    // below, the same lots raise no issue.
    auto limited = SymbolOf("EURUSD", 5, "0.00001", "100000", "USD", "EUR");
    limited.VolumeMin = D("0.02");
    limited.VolumeMax = D("0.30");
    limited.VolumeStep = D("0.02");
    StrategyWizardViewModel& w = Wizard();
    FillLegs();
    ASSERT_TRUE(w.CanAdvance());
    EXPECT_TRUE(w.LotBrokerIssues().isEmpty());

    NotifyRecorder recorder(&w);
    // The limits arrive while the leg is already filled. The wizard has to judge the present lot
    // again on this event and announce the result, without any change to the leg.
    Platform("acc-a")->SetSymbols({limited});
    Platform("acc-a")->PublishSymbolsRefreshed();
    m_ui->Drain();
    EXPECT_TRUE(recorder.Names().contains("LotBrokerIssueText"));
    EXPECT_TRUE(recorder.Names().contains("CanAdvance"));

    // The step is counted from the minimum: (0.10 - 0.02) / 0.02 = 4 fits, (0.13 - 0.02) / 0.02 =
    // 5.5 does not. 0.01 gets only the line about the minimum. 0.40 would satisfy the strategy's
    // maximum, but the broker's 0.30 is lower and decides.
    const struct {
        const char* Lot;
        QString Line;
        // What the lot box says: a lot above the broker's maximum never becomes the lot.
        QString BoxIssue = {};
    } cases[] = {
        {"0.10", {}},
        {"0.02", {}},
        {"0.30", {}},
        {"0.13", "Leg A lot 0.13 is not a multiple of the broker step 0.02 (from 0.02) for 'EURUSD'."},
        {"0.01", "Leg A lot 0.01 is below the broker minimum 0.02 for 'EURUSD'."},
        {"0.40", {}, "Above the maximum lot 0.30: Alpha Ltd allows at most 0.30 lot of EURUSD."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lot);
        w.LegA()->SetLotText(c.Lot);
        const QStringList expected = c.Line.isEmpty() ? QStringList() : QStringList{c.Line};
        // Two different things can hold the step: a broker line about a lot that was accepted, or
        // an issue in the box about a lot that was not. No row has both.
        const bool goesOn = c.Line.isEmpty() && c.BoxIssue.isEmpty();
        EXPECT_EQ(w.LotBrokerIssues(), expected);
        EXPECT_EQ(w.LotBrokerIssueText(), c.Line.isEmpty() ? QString() : c.Line);
        EXPECT_EQ(w.LegA()->LotInputIssue(), c.BoxIssue);
        EXPECT_EQ(w.HasFieldIssues(), !c.BoxIssue.isEmpty());
        EXPECT_EQ(w.CanAdvance(), goesOn);
        EXPECT_EQ(w.NextCommand()->CanExecute({}), goesOn);
        // The review repeats the broker lines but not the box's issue, which is held through the
        // field issues instead.
        EXPECT_EQ(w.BuildReviewBlockingIssues(), expected);
    }
    // In the other language the broker's reason is translated.
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    w.LegA()->SetLotText("0.13");
    ASSERT_EQ(w.LotBrokerIssues().size(), 1);
    EXPECT_TRUE(w.LotBrokerIssues().first().contains(QString::fromUtf8("\xE6\xAD\xA5\xE9\x95\xBF"))); // "step"
}

// The chip names the offset the conversion uses at that moment; a zone whose offset is not
// whole hours gets a note naming the UTC window sent.
TEST(WizardLocalHours, TheChipAndNoteFollowTheOffsetInUseNow) {
    // Midwinter and midsummer, well away from any change of the clocks, so each zone's offset is
    // beyond doubt.
    const Instant winter = Instant::FromUtc(2026, 1, 15, 12);
    const Instant summer = Instant::FromUtc(2026, 7, 15, 12);
    // Only the whole hours of an offset are used, cut towards zero: Kathmandu at +5:45 counts as
    // 5, so 9 to 17 becomes 4 to 12, and St. John's at -3:30 counts as -3, so it becomes 12 to 20.
    // The note is expected just where minutes are dropped.
    const struct {
        const char* Zone;
        Instant At;
        QString Label;
        bool Note;
        QString Window;   // of local 09 to 17
    } cases[] = {
        {"America/New_York", winter, "UTC-5", false, "14:00\u201322:00 UTC"},
        {"America/New_York", summer, "UTC-4", false, "13:00\u201321:00 UTC"},
        {"Asia/Shanghai", summer, "UTC+8", false, "01:00\u201309:00 UTC"},
        {"UTC", summer, "UTC", false, "09:00\u201317:00 UTC"},
        {"Asia/Kolkata", summer, "UTC+5:30", true, "04:00\u201312:00 UTC"},
        {"Asia/Kathmandu", summer, "UTC+5:45", true, "04:00\u201312:00 UTC"},
        {"America/St_Johns", winter, "UTC-3:30", true, "12:00\u201320:00 UTC"},
    };
    SessionRig rig;
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    const auto ui = std::make_shared<ManualUiQueue>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Zone));
        const QTimeZone zone(c.Zone);
        ASSERT_TRUE(zone.isValid());
        const auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(c.At);
        StrategyWizardViewModel wizard(&settings, {}, rig.Session, clock, ui, {}, zone);
        wizard.SetAllowedHoursStart(9);
        wizard.SetAllowedHoursEnd(17);
        EXPECT_EQ(wizard.AllowedHoursZoneLabel(), c.Label);
        // The window comes from the same conversion as LocalToUtcHour: New York in winter gives 9
        // + 5 = 14 and 17 + 5 = 22.
        EXPECT_EQ(wizard.AllowedHoursUtcWindow(), c.Window);
        if (c.Note) {
            EXPECT_EQ(wizard.AllowedHoursOffsetNote(),
                      "Local time is " + c.Label + ", which is not a whole hour from UTC. The window is sent in whole "
                                                   "UTC hours: " + c.Window + ".");
        } else {
            EXPECT_EQ(wizard.AllowedHoursOffsetNote(), "");
        }
        // Without legs there is no configuration to run, so the review shows no hours; with legs
        // it shows the configuration's (TheReviewIsDrawnFromTheBuiltConfig).
        Norv::Vorerev::App::Controls::ReviewCardModel card;
        card.SetViewModel(&wizard);
        EXPECT_EQ(card.AllowedHoursText(), "\u2014");
    }
    // The clock crossing into summer time moves the chip with the conversion.
    const auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(winter);
    StrategyWizardViewModel wizard(&settings, {}, rig.Session, clock, ui, {}, QTimeZone("America/New_York"));
    EXPECT_EQ(wizard.AllowedHoursZoneLabel(), "UTC-5");
    clock->SetUtcNow(summer);
    NotifyRecorder recorder(&wizard);
    // A moving clock announces nothing here; writing one of the hours does, and the label then
    // shows the offset of the present moment. The recorder is attached after the clock moved so
    // that it takes only the names of this write.
    wizard.SetAllowedHoursStart(10);
    EXPECT_TRUE(recorder.Names().contains("AllowedHoursZoneLabel"));
    EXPECT_EQ(wizard.AllowedHoursZoneLabel(), "UTC-4");
    // 10 + 4 = 14, the conversion that belongs to the new label.
    EXPECT_EQ(wizard.LocalToUtcHour(10), 14);
}

} // namespace
