#pragma once

// Helpers of the instance screen's tests: a local trading session whose strategy host answers
// what the test scripts (which instance it holds, in which status) and counts what reaches it.

#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Engine/Commands/StrategyEvents.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"

#include <atomic>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Norv::Testing::Instance {

namespace Engine = Norv::Vorerev::Engine;
namespace Svc = Norv::Vorerev::App::Services;

// Holds the instance and the status the test sets; once told, it names another instance to
// every thread but the one that made it (the UI thread), as a host that moved on would.
class ScriptedHost final : public Engine::IStrategyHost {
public:
    void Hold(std::optional<std::string> id, std::optional<Engine::StrategyInstanceStatus> status) {
        std::lock_guard lock(m_mutex);
        m_id = std::move(id);
        m_status = status;
        m_offUi.reset();
    }
    void HoldOffUiThread(std::optional<std::string> id) {
        std::lock_guard lock(m_mutex);
        m_offUi = std::move(id);
    }

    bool IsRunning() const override { return CurrentInstanceInfo() != nullptr; }
    std::optional<Engine::StrategyInstanceStatus> CurrentStatus() const override {
        std::lock_guard lock(m_mutex);
        return m_id ? m_status : std::nullopt;
    }
    std::shared_ptr<const Engine::ActiveInstanceInfo> CurrentInstanceInfo() const override {
        std::lock_guard lock(m_mutex);
        std::optional<std::string> id = m_id;
        if (m_offUi && QThread::currentThread() != m_uiThread) id = *m_offUi;
        if (!id) return nullptr;
        auto info = std::make_shared<Engine::ActiveInstanceInfo>();
        info->InstanceId = *id;
        return info;
    }

    std::string StartHedging(const Engine::StartHedgingRequest&, std::stop_token) override { return {}; }
    Engine::StopOutcome Stop(Engine::StopReason, std::stop_token) override {
        ++Stops;
        return Engine::StopOutcome::Ended;
    }
    void Detach(std::stop_token) override {}
    void Pause(std::stop_token) override { ++Pauses; }
    void Resume(std::stop_token) override { ++Resumes; }
    void ConfirmEntry(std::stop_token) override {}
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection, std::stop_token) override {
        return Engine::ManualOpenResult::Ok();
    }
    Engine::ManualCloseResult ForceCloseManual(std::stop_token) override { return Engine::ManualCloseResult::Ok(); }
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token) override { return {}; }
    // None until the test gives the legs' figures, as an engine that has read no profit yet.
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits(std::stop_token) override {
        std::lock_guard lock(m_mutex);
        return m_profits;
    }
    void SetLiveLegProfits(LiveLegProfits profits) {
        std::lock_guard lock(m_mutex);
        m_profits = std::make_shared<const LiveLegProfits>(std::move(profits));
    }
    void Reattach(const Engine::ReattachHedgingRequest&, const Engine::ReconstructedRuntimeState&,
                  std::stop_token) override {}
    void Dispose() override {}

    std::atomic<int> Stops{0};
    std::atomic<int> Pauses{0};
    std::atomic<int> Resumes{0};

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_id;
    std::optional<Engine::StrategyInstanceStatus> m_status;
    std::optional<std::optional<std::string>> m_offUi;
    std::shared_ptr<const LiveLegProfits> m_profits;
    QThread* m_uiThread = QThread::currentThread();
};

// A session without accounts over the scripted host; counts the strategy calls and answers the
// manual open and close with what the test sets.
class ScriptedSession final : public Svc::IGlobalSession {
public:
    std::shared_ptr<ScriptedHost> Host = std::make_shared<ScriptedHost>();
    std::shared_ptr<Engine::StrategyEvents> Events = std::make_shared<Engine::StrategyEvents>();
    std::atomic<int> StopCalls{0};
    std::atomic<int> OpenCalls{0};
    std::atomic<int> CloseCalls{0};
    Engine::ManualOpenResult OpenAnswer = Engine::ManualOpenResult::Ok();
    Engine::ManualCloseResult CloseAnswer = Engine::ManualCloseResult::Ok();
    // Open and close wait here until the test lets them through, when set.
    std::function<void()> Door;

    std::vector<PlatformPtr> Accounts() const override { return {}; }
    std::vector<Norv::Vorerev::State::Repositories::BrokerAccountRecord> AccountRecords() const override { return {}; }
    void Initialize(std::stop_token) override {}
    void WaitForAutoConnect(std::stop_token) override {}
    void Reset(std::stop_token) override {}
    PlatformPtr AddAccount(const Norv::Vorerev::Core::AccountConfig&, std::string_view, std::stop_token) override {
        return nullptr;
    }
    void RemoveAccount(const Norv::Vorerev::Core::AccountId&, std::stop_token) override {}
    bool RequestUiDisconnect(const Norv::Vorerev::Core::AccountId&, std::stop_token) override { return false; }
    Svc::AccountPreviewResult TryConnectPreview(const Norv::Vorerev::Core::AccountConfig&, std::string_view,
                                                std::stop_token) override {
        return {};
    }
    // The accounts' platform objects a test hands in; none by default.
    std::map<std::string, PlatformPtr> Platforms;
    PlatformPtr GetAccountApi(const Norv::Vorerev::Core::AccountId& id) const override {
        const auto found = Platforms.find(id.ToString());
        return found == Platforms.end() ? nullptr : found->second;
    }
    std::string StartHedgingStrategy(const Engine::StartHedgingRequest&, std::stop_token) override { return {}; }
    // What the stop answers; a stop that leaves a leg to the user when set.
    Engine::StopOutcome StopAnswer = Engine::StopOutcome::Ended;
    Engine::StopOutcome StopStrategy(Engine::StopReason, std::stop_token) override {
        ++StopCalls;
        return StopAnswer;
    }
    void DetachStrategy(std::stop_token) override {}
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection, std::stop_token) override {
        ++OpenCalls;
        if (Door) Door();
        return OpenAnswer;
    }
    Engine::ManualCloseResult ForceCloseManual(std::stop_token) override {
        ++CloseCalls;
        if (Door) Door();
        return CloseAnswer;
    }
    std::shared_ptr<const Engine::HedgingConfig> CurrentConfig() const override { return nullptr; }
    std::shared_ptr<Engine::IStrategyHost> StrategyHost() const override { return Host; }
    std::shared_ptr<Engine::IStrategyEvents> StrategyEvents() const override { return Events; }
    std::shared_ptr<Svc::HedgingDefaultsProvider> HedgingDefaultsProvider() const override { return nullptr; }
    Norv::Base::IObservable<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() override {
        return m_accountsChanged;
    }

private:
    Norv::Base::ObservableHub<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent> m_accountsChanged;
};

} // namespace Norv::Testing::Instance
