#pragma once

// The program's own gates over a rig's program: the app's InstanceResumeCoordinator (a restart's
// Resume) and InstanceEndGuard (a parked row's End) with the program's ledger, host and accounts.
// What they need of the app around them and do not judge (the session's other duties, the dialogs,
// the rows they ask to repaint, the language table) is stood in for here: a dialog is answered at
// once with its first button and noted, the rows' refreshes counted.

#include "E2eFixture.h"

#include "Norv/Base/ObservableHub.h"
#include "Norv/Testing/ScriptedModalAlerts.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceResumeCoordinator.h"

#include <atomic>
#include <stdexcept>

namespace Norv::E2eTesting {

namespace AppServices = Vorerev::App::Services;

// The session as the gates see it: the program's two accounts and its host. Nothing else of the
// session is theirs to call here (the End is asked only of instances the host does not run).
class ProgramSession final : public AppServices::IGlobalSession {
public:
    explicit ProgramSession(Program& program) : m_program(program) {}

    std::vector<PlatformPtr> Accounts() const override { return {m_program.A->Platform, m_program.B->Platform}; }
    std::vector<Repos::BrokerAccountRecord> AccountRecords() const override { return {}; }
    void Initialize(std::stop_token) override { Unused("Initialize"); }
    void WaitForAutoConnect(std::stop_token) override { Unused("WaitForAutoConnect"); }
    void Reset(std::stop_token) override { Unused("Reset"); }
    PlatformPtr AddAccount(const Vorerev::Core::AccountConfig&, std::string_view, std::stop_token) override {
        Unused("AddAccount");
    }
    void RemoveAccount(const Vorerev::Core::AccountId&, std::stop_token) override { Unused("RemoveAccount"); }
    bool RequestUiDisconnect(const Vorerev::Core::AccountId&, std::stop_token) override { Unused("RequestUiDisconnect"); }
    AppServices::AccountPreviewResult TryConnectPreview(const Vorerev::Core::AccountConfig&, std::string_view,
                                                        std::stop_token) override {
        Unused("TryConnectPreview");
    }
    PlatformPtr GetAccountApi(const Vorerev::Core::AccountId& accountId) const override {
        if (accountId.ToString() == AccountA) return m_program.A->Platform;
        if (accountId.ToString() == AccountB) return m_program.B->Platform;
        return nullptr;
    }
    std::string StartHedgingStrategy(const Engine::StartHedgingRequest&, std::stop_token) override {
        Unused("StartHedgingStrategy");
    }
    Engine::StopOutcome StopStrategy(Engine::StopReason, std::stop_token) override { Unused("StopStrategy"); }
    void DetachStrategy(std::stop_token) override { Unused("DetachStrategy"); }
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection, std::stop_token) override { Unused("ForceOpenManual"); }
    Engine::ManualCloseResult ForceCloseManual(std::stop_token) override { Unused("ForceCloseManual"); }
    std::shared_ptr<const Engine::HedgingConfig> CurrentConfig() const override { return nullptr; }
    std::shared_ptr<Engine::IStrategyHost> StrategyHost() const override { return m_program.Host; }
    std::shared_ptr<Engine::IStrategyEvents> StrategyEvents() const override { return nullptr; }
    std::shared_ptr<AppServices::HedgingDefaultsProvider> HedgingDefaultsProvider() const override { return nullptr; }
    Base::IObservable<Abs::AccountsChangedEvent>& AccountsChanged() override { return m_accountsChanged; }

private:
    [[noreturn]] static void Unused(const char* what) {
        throw std::logic_error(std::string("the gates do not call the session's ") + what);
    }

    Program& m_program;
    Base::ObservableHub<Abs::AccountsChangedEvent> m_accountsChanged;
};

// The rows the gate asks to repaint after it parked or took over an instance: counted only.
class UnshownRows final : public AppServices::IStrategyInstancesService {
public:
    void EnsureInitialized(std::stop_token) override {}
    Vorerev::App::RowListModel* Instances() override { return nullptr; }
    bool HasOpenLedgerExposure(std::string_view, std::stop_token) override { return false; }
    bool HasUnclosedManualInterventionLeg(std::string_view, std::stop_token) override { return false; }
    void RefreshFromLedger(std::string_view, std::stop_token) override { ++Refreshes; }
    void Reset() override {}

    std::atomic<int> Refreshes{0};
};

// The language table's keys stand for their texts.
class KeysAsTexts final : public Vorerev::App::ITranslator {
public:
    QString Translate(const QString& key) const override { return key; }
    const Base::Culture& Culture() const override { return Base::Culture::Invariant(); }
};

// One program run's resume gate; build it after the program booted, drop it before the program goes.
class ResumeGate {
public:
    explicit ResumeGate(Program& program)
        : Dialogs(std::make_shared<Testing::ScriptedModalAlerts>()),
          m_coordinator(program.Instances, program.Sets, program.Orders, std::make_shared<ProgramSession>(program),
                        program.Host, Dialogs, std::make_shared<UnshownRows>(), std::make_shared<KeysAsTexts>(),
                        program.Clock, program.Loggers->CreateLogger("InstanceResumeCoordinator")) {}

    AppServices::InstanceResumeOutcome Resume(const std::string& instanceId) { return m_coordinator.Resume(instanceId); }

    // The dialogs the gate showed, answered at once.
    const std::shared_ptr<Testing::ScriptedModalAlerts> Dialogs;

private:
    AppServices::InstanceResumeCoordinator m_coordinator;
};

// A parked row's End: the guarded close, its decision answered "close all".
class EndGuard {
public:
    explicit EndGuard(Program& program)
        : Dialogs(std::make_shared<Testing::ScriptedModalAlerts>()),
          m_guard(program.Instances, program.Orders, program.Events, std::make_shared<ProgramSession>(program),
                  std::make_shared<AppServices::InstanceLegCloser>(
                      program.Instances, program.Sets, program.Orders, program.Events,
                      std::make_shared<ProgramSession>(program), program.Clock,
                      program.Loggers->CreateLogger("InstanceLegCloser")),
                  Dialogs, std::make_shared<UnshownRows>(), std::make_shared<KeysAsTexts>(), program.Clock,
                  program.Loggers->CreateLogger("InstanceEndGuard")) {}

    AppServices::GuardedEndOutcome End(const std::string& instanceId) { return m_guard.End(instanceId); }

    const std::shared_ptr<Testing::ScriptedModalAlerts> Dialogs;

private:
    AppServices::InstanceEndGuard m_guard;
};

} // namespace Norv::E2eTesting
