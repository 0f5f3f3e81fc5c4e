#pragma once

#include <functional>

// The services a real Strategy tab model needs besides the session, for tests, the gallery and
// the benchmarks: an instance list the caller fills (and changes), and a resume and an end that
// do nothing. Header-only; the program that includes it links the app services.
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <stop_token>
#include <string_view>

namespace Norv::Testing {

class ListedInstances final : public Norv::Vorerev::App::Services::IStrategyInstancesService {
public:
    ListedInstances() : m_rows(Norv::Vorerev::App::Services::StrategyInstanceItem::staticMetaObject, this) {}
    // The load runs `OnInitialize` first when set (a test's failing ledger); off the UI thread.
    void EnsureInitialized(std::stop_token) override {
        if (OnInitialize) OnInitialize();
    }
    std::function<void()> OnInitialize;
    Norv::Vorerev::App::RowListModel* Instances() override { return &m_rows; }
    bool HasOpenLedgerExposure(std::string_view, std::stop_token) override { return false; }
    bool HasUnclosedManualInterventionLeg(std::string_view, std::stop_token) override { return false; }
    void RefreshFromLedger(std::string_view, std::stop_token) override {}
    void Reset() override {}

    // The row takes the state and the service announces it, as the live service does.
    void Change(Norv::Vorerev::App::Services::StrategyInstanceItem* row,
                Norv::Vorerev::App::Services::StrategyInstanceState state) {
        row->SetState(state);
        emit ItemStateChanged(row->Id());
    }
    // Announces a change the caller already made to the row.
    void Announce(const QString& id) { emit ItemStateChanged(id); }

private:
    Norv::Vorerev::App::RowListModel m_rows;
};

class NoResume final : public Norv::Vorerev::App::Services::IInstanceResumeCoordinator {
public:
    Norv::Vorerev::App::Services::InstanceResumeOutcome Resume(std::string_view, std::stop_token) override {
        return Norv::Vorerev::App::Services::InstanceResumeOutcome::Reattached;
    }
};

class NoEnd final : public Norv::Vorerev::App::Services::IInstanceEndGuard {
public:
    Norv::Vorerev::App::Services::GuardedEndOutcome End(std::string_view, std::stop_token) override {
        return Norv::Vorerev::App::Services::GuardedEndOutcome::EndedNoOpenLegs;
    }
};

} // namespace Norv::Testing
