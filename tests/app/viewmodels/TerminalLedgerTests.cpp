// The Home tab over what the real strategy wrote: the local trading session binds two accounts on
// the simulated broker, the strategy host trades them, and the real execution-log reader and
// strategy-instance service feed the view model from the ledger.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"
#include "SimulatedSessionSupport.h"

#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::SimulatedBroker;
using Norv::Testing::Home::PumpUntil;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel;
using Norv::Vorerev::App::Services::ExecSetStatus;
using Norv::Vorerev::App::Services::ExecSetRow;
using Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem;
using Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel;
using Engine::StrategyInstanceStatus;
using Engine::Testing::D;

class TerminalLedgerTest : public ::testing::Test {
protected:
    TerminalLedgerTest() : m_broker(m_rig.HostClock) {
        m_settings.SetLanguage(AppLanguage::English);
        m_session = OpenTwoAccountSession(m_rig, m_broker);
        auto sets = std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db);
        m_reader = std::make_shared<Svc::ExecutionLogReader>(m_rig.RealAccounts, m_rig.Instances, sets, m_rig.Orders,
                                                             std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db));
        m_instances = std::make_shared<Svc::StrategyInstancesService>(m_session, m_rig.Instances, sets, m_rig.Orders,
                                                                      m_rig.Clock, Norv::Base::NullLogger(), m_rig.Modal,
                                                                      m_rig.Translator, m_ui);
        m_instances->EnsureInitialized();
        m_model = std::make_unique<VorerevTerminalViewModel>(
            m_session, &m_settings,
            [this] { return new AccountFormDialogViewModel(&m_settings, m_session, nullptr, m_rig.Clock); }, nullptr,
            nullptr, m_reader, m_instances, nullptr, nullptr, m_ui);
    }
    ~TerminalLedgerTest() override {
        QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
        m_instances->Dispose();
        m_ui->Drain();
        m_session->Dispose();
    }

    // The UI queue and the host's loop run until the condition holds.
    bool Until(const std::function<bool()>& condition) {
        return PumpUntil(m_ui.get(), [&] {
            m_rig.HostClock->Advance(TimeSpan::FromMilliseconds(50));
            return condition();
        });
    }
    void Run(Norv::Vorerev::App::CommandBase* command, const QVariant& parameter) {
        auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync(parameter));
        ASSERT_TRUE(Until([&] { return run.Result->Done; }));
        ASSERT_FALSE(run.Result->Error);
    }
    std::string Start() {
        auto config = Engine::Testing::SampleConfig();
        config.Accounts->A->AccountInstanceId = "acc-a";
        config.Accounts->B->AccountInstanceId = "acc-b";
        config.Execution = Engine::ExecutionConfig{Engine::ExecutionMode::FixedCount, 1, 60};
        // The test closes the set. Each wait moves the engine's clock, the more the slower its
        // thread, so the holding time is no bar: a profit no case reaches keeps the engine's own
        // close (in profit at "both for") from taking the legs between two quotes.
        config.CloseRule->Automatic->Conditions->MinProfitAmount = D("1000");
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(m_session->Accounts());
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
        request.DisplayName = "Gold hedge";
        return m_session->StartHedgingStrategy(request);
    }
    ExecSetRow* SetRow(int index) { return static_cast<ExecSetRow*>(m_model->Sets()->At(index)); }
    void Quote(const char* aBid, const char* aAsk, const char* bBid, const char* bAsk) {
        m_broker.SetQuote(AccountId("acc-a"), Norv::Vorerev::Core::Symbol("XAUUSD"), D(aBid), D(aAsk));
        m_broker.SetQuote(AccountId("acc-b"), Norv::Vorerev::Core::Symbol("XAUUSD.m"), D(bBid), D(bAsk));
    }
    // Starts an instance, lets it open one set the broker fills, and shows that set on Home.
    std::string Hedge() {
        const auto id = Start();
        EXPECT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
        Quote("1999.90", "2000.00", "2000.50", "2000.60");
        EXPECT_TRUE(PumpUntil(m_ui.get(), [&] {
            return m_broker.PendingTickets(AccountId("acc-a")).size() == 1 &&
                   m_broker.PendingTickets(AccountId("acc-b")).size() == 1;
        }));
        m_broker.FillPending();
        EXPECT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::Hedging; }));
        m_model->ReloadSetsForAccount();
        EXPECT_TRUE(Until([&] {
            return m_model->PendingLoadCount() == 0 && m_model->Sets()->Count() == 1 && SetRow(0)->Legs().size() == 2;
        }));
        return id;
    }
    // The engine values its legs on its own clock, the instance rows take the figures on their
    // ticks of the program's.
    bool TicksUntil(const std::function<bool()>& condition) {
        return PumpUntil(m_ui.get(), [&] {
            m_rig.HostClock->Advance(TimeSpan::FromMilliseconds(50));
            m_rig.Clock->Advance(TimeSpan::FromMilliseconds(500));
            return condition();
        });
    }
    struct LegQuoteCase {
        const char* Name;
        const char *ABid, *AAsk, *BBid, *BAsk;
        QString A, B;  // A bought 10 at 2000.00 (marked at the bid), B sold 10 at 2000.50 (at the ask)
    };
    // Each case's quotes reach the set's open legs on Home as their live figures, signs and all.
    void ExpectLegsFollow(const std::vector<LegQuoteCase>& cases) {
        // A reload may make the rows again: each check reads the ones shown.
        const auto leg = [&](int index) { return SetRow(0)->Legs()[static_cast<std::size_t>(index)]; };
        for (const auto& c : cases) {
            Quote(c.ABid, c.AAsk, c.BBid, c.BAsk);
            EXPECT_TRUE(TicksUntil([&] {
                return m_model->Sets()->Count() == 1 && leg(0)->PnlText() == c.A && leg(1)->PnlText() == c.B;
            })) << c.Name;
            ASSERT_EQ(m_model->Sets()->Count(), 1) << c.Name;
            EXPECT_EQ(leg(0)->PnlText(), c.A) << c.Name;
            EXPECT_EQ(leg(1)->PnlText(), c.B) << c.Name;
            EXPECT_EQ(leg(0)->PnlIsNegative(), c.A.startsWith('-')) << c.Name;
            EXPECT_EQ(leg(1)->PnlIsNegative(), c.B.startsWith('-')) << c.Name;
        }
    }

    SessionRig m_rig;
    SimulatedBroker m_broker;
    std::shared_ptr<Svc::GlobalSession> m_session;
    std::shared_ptr<Svc::ExecutionLogReader> m_reader;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Svc::StrategyInstancesService> m_instances;
    AppSettingsViewModel m_settings;
    std::unique_ptr<VorerevTerminalViewModel> m_model;
};

TEST_F(TerminalLedgerTest, TheSetTheStrategyOpensReachesTheSelectedAccountsRowsAndTheConsoleSteersIt) {
    auto& vm = *m_model;
    ASSERT_EQ(vm.Accounts()->Count(), 2);
    EXPECT_EQ(vm.SelectedAccount()->Id(), "5001");
    EXPECT_EQ(vm.SelectedAccount()->RecordId(), "acc-a");
    EXPECT_EQ(vm.SelectedAccount()->Broker(), "Alpha Markets");
    ASSERT_TRUE(Until([&] { return vm.PendingLoadCount() == 0; }));
    EXPECT_EQ(vm.Sets()->Count(), 0) << "nothing traded yet";

    const auto id = Start();
    ASSERT_TRUE(Until([&] { return vm.HasActiveStrategies(); }));
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));

    // 50 points for A long / B short: the strategy opens a set, the broker fills both legs.
    m_broker.SetQuote(AccountId("acc-a"), Norv::Vorerev::Core::Symbol("XAUUSD"), D("1999.90"), D("2000.00"));
    m_broker.SetQuote(AccountId("acc-b"), Norv::Vorerev::Core::Symbol("XAUUSD.m"), D("2000.50"), D("2000.60"));
    // A held clock keeps the quotes fresh until the strategy's thread gets to them.
    ASSERT_TRUE(PumpUntil(m_ui.get(), [&] {
        return m_broker.PendingTickets(AccountId("acc-a")).size() == 1 &&
               m_broker.PendingTickets(AccountId("acc-b")).size() == 1;
    }));
    m_broker.FillPending();
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::Hedging; }));

    // The lifecycle events reload the selected account's sets from the ledger; one more reload
    // reads what the hedging state left there.
    ASSERT_TRUE(Until([&] { return vm.Sets()->Count() == 1 && SetRow(0)->Status() == ExecSetStatus::Running; }));
    vm.ReloadSetsForAccount();
    ASSERT_TRUE(Until([&] { return vm.PendingLoadCount() == 0 && vm.Sets()->Count() == 1; }));
    const ExecSetRow& set = *SetRow(0);
    EXPECT_TRUE(set.IsSelected());
    EXPECT_TRUE(set.IsExpanded());
    EXPECT_EQ(set.Strategy().Id, id);
    ASSERT_EQ(set.Legs().size(), 2);
    EXPECT_EQ(set.Legs()[0]->Login(), "5001");
    EXPECT_EQ(set.Legs()[0]->Side(), Norv::Vorerev::App::Services::ExecSide::Buy);
    EXPECT_EQ(set.Legs()[0]->PxText(), "2000.00");
    EXPECT_EQ(set.Legs()[1]->Login(), "5002");
    EXPECT_EQ(set.Legs()[1]->Side(), Norv::Vorerev::App::Services::ExecSide::Sell);
    EXPECT_EQ(set.Legs()[1]->PxText(), "2000.50");
    EXPECT_EQ(vm.OrdersCountText(), "2 orders");
    EXPECT_EQ(vm.CachedSets("acc-a").size(), 1);

    // The other account holds the other leg of the same set.
    vm.SelectAccountCommand()->Execute(QVariant::fromValue<QObject*>(vm.Accounts()->At(1)));
    ASSERT_TRUE(Until([&] { return vm.PendingLoadCount() == 0; }));
    ASSERT_EQ(vm.Sets()->Count(), 1);
    EXPECT_EQ(SetRow(0)->Id(), QString::fromStdString(id) + "-set-1");

    // The console's commands, given the row's id, steer the hosted instance.
    const QVariant hosted = QString::fromStdString(id);
    Run(vm.PauseStrategyCommand(), hosted);
    EXPECT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::Paused; }));
    Run(vm.ResumeStrategyCommand(), hosted);
    EXPECT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::Hedging; }));
    Run(vm.StopStrategyCommand(), hosted);
    ASSERT_TRUE(Until([&] { return vm.HasNoActiveStrategies(); }));
    EXPECT_FALSE(m_rig.Host->IsRunning());
    ASSERT_TRUE(Until([&] { return vm.Sets()->Count() == 1 && SetRow(0)->Status() != ExecSetStatus::Running; }));
}

// The set's legs on Home are worth what the instance's screen says they are: while open, the
// engine's figure at each quote (the sign turning with it); once closed, what the broker booked.
TEST_F(TerminalLedgerTest, AnOpenLegOnHomeShowsItsLiveProfitAndAClosedOneWhatItsBrokerBooked) {
    const auto id = Hedge();
    ExpectLegsFollow({
        {"both against", "1999.50", "1999.60", "2000.70", "2000.80", "-$5.00", "-$3.00"},
        {"both for", "2001.00", "2001.10", "2000.00", "2000.10", "+$10.00", "+$4.00"},
        {"A for, B against", "2000.30", "2000.40", "2000.90", "2001.00", "+$3.00", "-$5.00"},
    });

    Run(m_model->StopStrategyCommand(), QString::fromStdString(id));
    ASSERT_TRUE(Until([&] { return m_model->HasNoActiveStrategies(); }));
    m_model->ReloadSetsForAccount();
    ASSERT_TRUE(Until([&] {
        return m_model->PendingLoadCount() == 0 && m_model->Sets()->Count() == 1 &&
               SetRow(0)->Status() == ExecSetStatus::Completed;
    }));
    const auto orders = m_rig.Orders->ListByInstance(id);
    for (const auto* leg : SetRow(0)->Legs()) {
        const auto order = std::find_if(orders.begin(), orders.end(), [&](const auto& o) {
            return o.AccountId.ToString() == leg->AccountId().toStdString();
        });
        ASSERT_NE(order, orders.end());
        ASSERT_TRUE(order->Profit.has_value()) << leg->AccountId().toStdString();
        EXPECT_EQ(leg->ShownPnl(), Norv::Vorerev::App::Figure::Known(Norv::Base::Decimal::Round(*order->Profit, 2)))
            << leg->AccountId().toStdString();
    }
}

// Detached, the instance's legs are valued by their brokers' open orders: Home shows those.
TEST_F(TerminalLedgerTest, AParkedInstancesOpenLegsOnHomeShowTheirBrokersFigures) {
    Hedge();
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return !m_rig.Host->IsRunning(); }));
    ExpectLegsFollow({
        {"both against", "1999.00", "1999.10", "2000.90", "2001.00", "-$10.00", "-$5.00"},
        {"both for", "2000.80", "2000.90", "2000.20", "2000.30", "+$8.00", "+$2.00"},
    });
}

} // namespace
