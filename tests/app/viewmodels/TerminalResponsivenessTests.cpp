// The Home tab keeps the UI thread free: with the ledger, the equity history and the strategy host
// all holding their calls, work posted to the UI thread still runs at once. Real event loop, the
// view model's default hand-over to its own thread.

#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::OperationBlocker;
using Norv::Testing::Home::AccountLogReader;
using Norv::Testing::Home::LedgerOf;
using Norv::Testing::Home::PumpUntil;
using Norv::Testing::Home::ScriptedEquityHistory;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::Controls::EquityCurveRange;
using Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel;
using Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem;
using Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel;

// The real host, with its pause held at a door.
class HeldPauseHost final : public Engine::IStrategyHost {
public:
    HeldPauseHost(std::shared_ptr<Engine::IStrategyHost> inner, std::shared_ptr<OperationBlocker> door)
        : m_inner(std::move(inner)), m_door(std::move(door)) {}

    bool IsRunning() const override { return m_inner->IsRunning(); }
    std::optional<Engine::StrategyInstanceStatus> CurrentStatus() const override { return m_inner->CurrentStatus(); }
    std::shared_ptr<const Engine::ActiveInstanceInfo> CurrentInstanceInfo() const override {
        return m_inner->CurrentInstanceInfo();
    }
    std::string StartHedging(const Engine::StartHedgingRequest& request, std::stop_token token) override {
        return m_inner->StartHedging(request, token);
    }
    Engine::StopOutcome Stop(Engine::StopReason reason, std::stop_token token) override {
        return m_inner->Stop(reason, token);
    }
    void Detach(std::stop_token token) override { m_inner->Detach(token); }
    void Pause(std::stop_token token) override {
        m_door->Enter(token);
        m_inner->Pause(token);
    }
    void Resume(std::stop_token token) override { m_inner->Resume(token); }
    void ConfirmEntry(std::stop_token token) override { m_inner->ConfirmEntry(token); }
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection direction, std::stop_token token) override {
        return m_inner->ForceOpenManual(direction, token);
    }
    Engine::ManualCloseResult ForceCloseManual(std::stop_token token) override { return m_inner->ForceCloseManual(token); }
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token token) override { return m_inner->QueryFloatingPnl(token); }
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits(std::stop_token token) override {
        return m_inner->GetCurrentLiveLegProfits(token);
    }
    void Reattach(const Engine::ReattachHedgingRequest& request, const Engine::ReconstructedRuntimeState& state,
                  std::stop_token token) override {
        m_inner->Reattach(request, state, token);
    }
    void Dispose() override {}

private:
    std::shared_ptr<Engine::IStrategyHost> m_inner;
    std::shared_ptr<OperationBlocker> m_door;
};

TEST(TerminalResponsiveness, APostedProbeRunsWhileLedgerHistoryAndHostHoldTheirCalls) {
    SessionRig rig;
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    auto pauseDoor = std::make_shared<OperationBlocker>();
    auto session = std::make_shared<Svc::GlobalSession>(
        rig.BrokerAccounts, rig.Templates, rig.Vault, rig.Factory,
        std::make_shared<HeldPauseHost>(rig.Host, pauseDoor), rig.Events, std::make_shared<Svc::HedgingDefaultsProvider>(),
        rig.Clock, rig.Audit, rig.Guard, rig.Modal, rig.Translator, rig.Log);
    session->Initialize();
    const auto a = rig.Fake(session->AddAccount(Form("Alpha-Live", "1001"), "pw"));
    const auto b = rig.Fake(session->AddAccount(Form("Beta-Live", "1002"), "pw"));
    session->WaitForAutoConnect();
    ASSERT_TRUE(Eventually([&] {
        return a->State() == Abs::PlatformConnectionState::Connected && b->State() == Abs::PlatformConnectionState::Connected;
    }));

    // Each store holds its first call of the view model.
    auto ledgerDoor = std::make_shared<OperationBlocker>();
    auto reader = std::make_shared<AccountLogReader>();
    // Deaf to cancellation: the reloads of the lifecycle events do not free the first one.
    for (const auto& account : {a, b}) reader->Push(account->AccountId().ToString(), LedgerOf({}), ledgerDoor, true);
    auto historyDoor = std::make_shared<OperationBlocker>();
    auto history = std::make_shared<ScriptedEquityHistory>();
    for (int i = 0; i < 3; ++i) history->PushDoor(historyDoor);

    auto ui = std::make_shared<Norv::Vorerev::App::QtUiPost>();
    auto instances = std::make_shared<Svc::StrategyInstancesService>(
        session, rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(rig.Db), rig.Orders, rig.Clock,
        Norv::Base::NullLogger(), rig.Modal, rig.Translator, ui);
    instances->EnsureInitialized();
    auto request = rig.HedgingRequest({a, b});
    request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(request.Config);
    const auto id = session->StartHedgingStrategy(request);

    auto vm = std::make_unique<VorerevTerminalViewModel>(
        session, &settings, [&] { return new AccountFormDialogViewModel(&settings, session, nullptr, rig.Clock); },
        rig.Clock, history, reader, instances, nullptr, nullptr);
    ASSERT_TRUE(PumpUntil(nullptr, [&] {
        rig.HostClock->Advance(TimeSpan::FromMilliseconds(250));
        return vm->HasActiveStrategies() && rig.Host->CurrentStatus() == Engine::StrategyInstanceStatus::WaitingEntry;
    }));
    ledgerDoor->WaitUntilEntered(1);
    historyDoor->WaitUntilEntered(2);
    static_cast<TerminalAccountItem*>(vm->Accounts()->At(0))->SetSelectedRange(EquityCurveRange::Days7);
    historyDoor->WaitUntilEntered(3);
    vm->PauseStrategyCommand()->Execute(QString::fromStdString(id));
    pauseDoor->WaitUntilEntered(1);

    // The doors hold until released below, so a UI thread waiting on any of them would not run
    // the probe at all before then. No time bound: on a busy machine the probe may run late.
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil(nullptr, [&] { return ran; }));
    EXPECT_EQ(ledgerDoor->HeldCount(), 1u);
    // The cancelled load leaves the door on its own worker thread, some time after the cancel.
    EXPECT_TRUE(PumpUntil(nullptr, [&] { return historyDoor->HeldCount() == 2u; }))
        << "the first range's load was cancelled by the second (held: " << historyDoor->HeldCount() << ")";
    EXPECT_EQ(pauseDoor->HeldCount(), 1u);

    pauseDoor->Release();
    ledgerDoor->Release();
    historyDoor->Release();
    ASSERT_TRUE(PumpUntil(nullptr, [&] {
        rig.HostClock->Advance(TimeSpan::FromMilliseconds(250));
        return !vm->PauseStrategyCommand()->IsRunning() &&
               rig.Host->CurrentStatus() == Engine::StrategyInstanceStatus::Paused;
    }));
    QCoro::waitFor(vm->DisposeAsync());
    vm.reset();
    session->StopStrategy(Engine::StopReason::UserStop);
    instances->Dispose();
    QCoreApplication::processEvents();
    session->Dispose();
    // The released range load may hand back only now; the test ends with no coroutine left
    // waiting on a queue nobody drains.
    Norv::Testing::Home::FinishOffThreadWork(nullptr);
}

} // namespace
