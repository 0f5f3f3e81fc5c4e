/*
 * The instance list is the one part with state; the other calls give the same answer for any id.
 * Those answers agree with each other: no exposure and no unclosed leg are reported, and an end
 * finds no open legs.
 */
#pragma once

// The Strategy tab model's services for the strategies preview's tests and gallery page: an
// instance list the caller fills, and a resume and an end that do nothing.
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

namespace Norv::Testing::DevTools {

namespace Svc = Norv::Vorerev::App::Services;

// Rows come from the caller through Instances(), since neither initializing nor refreshing loads
// any and Reset leaves them in place.
class ListedInstances final : public Svc::IStrategyInstancesService {
public:
    ListedInstances() : m_rows(Svc::StrategyInstanceItem::staticMetaObject, this) {}
    void EnsureInitialized(std::stop_token) override {}
    // Points at a member, so it is valid no longer than this service.
    Norv::Vorerev::App::RowListModel* Instances() override { return &m_rows; }
    bool HasOpenLedgerExposure(std::string_view, std::stop_token) override { return false; }
    bool HasUnclosedManualInterventionLeg(std::string_view, std::stop_token) override { return false; }
    void RefreshFromLedger(std::string_view, std::stop_token) override {}
    void Reset() override {}

private:
    Norv::Vorerev::App::RowListModel m_rows;
};

class NoResume final : public Svc::IInstanceResumeCoordinator {
public:
    // Reports success without looking up the id, so a row's state stays as the caller set it.
    Svc::InstanceResumeOutcome Resume(std::string_view, std::stop_token) override {
        return Svc::InstanceResumeOutcome::Reattached;
    }
};

class NoEnd final : public Svc::IInstanceEndGuard {
public:
    Svc::GuardedEndOutcome End(std::string_view, std::stop_token) override {
        return Svc::GuardedEndOutcome::EndedNoOpenLegs;
    }
};

} // namespace Norv::Testing::DevTools
