// The instance screen's view model over what really runs: the local trading session binds two
// accounts on the simulated broker, the strategy host trades them and the strategy-instance
// service gives the row.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"
#include "SimulatedSessionSupport.h"

#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::SimulatedBroker;
using Norv::Testing::Home::PumpUntil;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::ViewModels::Strategies::QuoteRow;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel;
using Engine::StrategyInstanceStatus;
using Engine::Testing::D;

class InstanceLiveTest : public ::testing::Test {
protected:
    InstanceLiveTest() : m_broker(m_rig.HostClock) {
        m_settings.SetLanguage(AppLanguage::English);
        m_session = OpenTwoAccountSession(m_rig, m_broker);
        m_instances = std::make_shared<Svc::StrategyInstancesService>(
            m_session, m_rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db), m_rig.Orders,
            m_rig.Clock, Norv::Base::NullLogger(), m_rig.Modal, m_rig.Translator, m_ui);
        m_instances->EnsureInitialized();
        m_toastSubscription =
            m_toasts->Messages().Subscribe([this](const Svc::ToastMessage& message) { m_toastTexts.push_back(message.Body); });
    }
    ~InstanceLiveTest() override {
        if (m_model) QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_toastSubscription.Dispose();
        m_instances->Dispose();
        m_ui->Drain();
        m_session->Dispose();
    }

    bool Until(const std::function<bool()>& condition) {
        return PumpUntil(m_ui.get(), [&] {
            m_rig.HostClock->Advance(TimeSpan::FromMilliseconds(50));
            return condition();
        });
    }
    void Run(Norv::Vorerev::App::CommandBase* command) {
        auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync());
        ASSERT_TRUE(Until([&] { return run.Result->Done; }));
        ASSERT_FALSE(run.Result->Error);
    }
    std::string Start() {
        auto config = Engine::Testing::SampleConfig();
        config.Accounts->A->AccountInstanceId = "acc-a";
        config.Accounts->B->AccountInstanceId = "acc-b";
        // More sets than the test opens: after its close the instance cools down and stays.
        config.Execution = Engine::ExecutionConfig{Engine::ExecutionMode::FixedCount, 3, 60};
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(m_session->Accounts());
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
        request.DisplayName = "Gold hedge";
        return m_session->StartHedgingStrategy(request);
    }
    Svc::StrategyInstanceItem* RowOf(const std::string& id) {
        for (QObject* object : m_instances->Instances()->Rows()) {
            auto* row = static_cast<Svc::StrategyInstanceItem*>(object);
            if (row->Id().toStdString() == id) return row;
        }
        return nullptr;
    }
    StrategyInstanceViewModel& Open(Svc::StrategyInstanceItem* row) {
        StrategyInstanceViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Time = m_rig.Clock;
        deps.Toasts = m_toasts;
        deps.UiPost = m_ui;
        m_model = std::make_unique<StrategyInstanceViewModel>(row, &m_settings, deps);
        return *m_model;
    }
    void Quote(const char* aBid, const char* aAsk, const char* bBid, const char* bAsk) {
        m_broker.SetQuote(AccountId("acc-a"), Norv::Vorerev::Core::Symbol("XAUUSD"), D(aBid), D(aAsk));
        m_broker.SetQuote(AccountId("acc-b"), Norv::Vorerev::Core::Symbol("XAUUSD.m"), D(bBid), D(bAsk));
    }

    SessionRig m_rig;
    SimulatedBroker m_broker;
    std::shared_ptr<Svc::GlobalSession> m_session;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Svc::StrategyInstancesService> m_instances;
    std::shared_ptr<Svc::ToastService> m_toasts = std::make_shared<Svc::ToastService>();
    Norv::Base::Subscription m_toastSubscription;
    std::vector<QString> m_toastTexts;
    AppSettingsViewModel m_settings;
    std::unique_ptr<StrategyInstanceViewModel> m_model;
};

TEST_F(InstanceLiveTest, TheHostedInstanceShowsTheEnginesStateItsQuotesAndChecksAndObeysItsCommands) {
    const auto id = Start();
    ASSERT_TRUE(Until([&] { return RowOf(id) != nullptr; }));
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
    auto& vm = Open(RowOf(id));
    ASSERT_TRUE(Until([&] { return vm.IsWaiting() && vm.CanManualEntryOpen(); }));
    EXPECT_TRUE(vm.PauseCommand()->CanExecute());
    EXPECT_TRUE(vm.StopCommand()->CanExecute());
    EXPECT_FALSE(vm.ForceCloseCommand()->CanExecute()) << "nothing to close while waiting";
    ASSERT_EQ(vm.Quotes()->Count(), 2);
    QSignalSpy ready(&vm, &StrategyInstanceViewModel::FeedsReady);
    ASSERT_TRUE(Until([&] { return ready.count() > 0; }));

    // 10 points for A long / B short: quotes reach the cards and the chart, no entry.
    Quote("1999.90", "2000.00", "2000.10", "2000.20");
    ASSERT_TRUE(Until([&] { return !vm.BasisChartPointsLong().isEmpty(); }));
    const auto* quoteA = static_cast<QuoteRow*>(vm.Quotes()->At(0));
    EXPECT_EQ(quoteA->BidText(), "1999.90");
    EXPECT_EQ(quoteA->SpreadText(), "10p");
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsLong().back(), 10.0);
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsShort().back(), -30.0);
    // The engine's guard report of that evaluation replaces the waiting rows.
    ASSERT_TRUE(Until([&] {
        const auto* first = static_cast<Norv::Vorerev::App::ViewModels::Strategies::PreCheckItem*>(vm.PreChecks()->At(0));
        return first && !first->IsWait();
    }));

    Run(vm.PauseCommand());
    ASSERT_TRUE(Until([&] { return vm.IsPaused(); }));
    EXPECT_EQ(m_rig.Host->CurrentStatus(), StrategyInstanceStatus::Paused);
    Run(vm.PauseCommand());
    ASSERT_TRUE(Until([&] { return !vm.IsPaused(); }));

    // 50 points: the strategy opens a set, the broker fills it, the instance hedges.
    Quote("1999.90", "2000.00", "2000.50", "2000.60");
    ASSERT_TRUE(Until([&] {
        return m_broker.PendingTickets(AccountId("acc-a")).size() == 1 &&
               m_broker.PendingTickets(AccountId("acc-b")).size() == 1;
    }));
    m_broker.FillPending();
    ASSERT_TRUE(Until([&] { return vm.IsHedging() && vm.ForceCloseCommand()->CanExecute(); }));
    EXPECT_TRUE(vm.ShowPositionsPanel());
    EXPECT_FALSE(vm.CanManualEntryOpen());

    // Force close in two presses: the engine starts closing the set.
    Run(vm.ForceCloseCommand());
    EXPECT_TRUE(vm.ForceCloseArmed());
    m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
    Run(vm.ForceCloseCommand());
    ASSERT_EQ(m_toastTexts.size(), 1U);
    EXPECT_EQ(m_toastTexts[0], "Close request sent to broker.");
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() != StrategyInstanceStatus::Hedging; }));

    m_broker.FillPending();
    ASSERT_TRUE(Until([&] { return vm.StopCommand()->CanExecute(); }));
    Run(vm.StopCommand());
    ASSERT_TRUE(Until([&] { return !m_rig.Host->IsRunning(); }));
    ASSERT_TRUE(Until([&] { return vm.IsEnded(); }));
    EXPECT_FALSE(vm.PauseCommand()->CanExecute());
    EXPECT_FALSE(vm.StopCommand()->CanExecute());
}

} // namespace
