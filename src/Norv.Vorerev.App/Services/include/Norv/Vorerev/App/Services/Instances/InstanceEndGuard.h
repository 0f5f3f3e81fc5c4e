#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

// The End action of a parked instance. Holds nothing between calls: what it decides comes from
// the ledger, the session's accounts and the user; what it changes goes to the ledger and the
// instance list.
//
// Without open legs the instance is ended at once: by the engine's stop when the engine runs it,
// else "Cancelled", "user_end_no_open_legs". With open legs the user chooses between closing them
// all now and closing them personally at the broker (the informed override, which detaches a
// running engine and is recorded in the ledger as "strategy.end_informed_override" with the legs'
// tickets). Close-all asks the engine to stop when it runs the instance (its close loop closes
// the legs and books the set and the instance by its rules); otherwise the leg closer closes the
// legs one after another with its retries and books them and their set. When any leg stays open
// the user is told and an instance no engine runs goes back to "Paused", so a position is never
// silently abandoned. Without an answer to the decision nothing changes, and a running engine
// goes on managing the legs.
//
// An open leg is any order whose status is one of the open order statuses every screen and
// guard shares (neither "Closed" nor "OpenFailed"): "CloseFailed" and "Unknown" count. A leg
// without a ticket (its send's outcome unknown) is read back at its broker by the send's rule
// first: the order that fits it is adopted and closed; when none or several fit, the instance is
// not ended and the user is told that the send may still open.
//
// Log events: 1 LogEndedNoOpenLegs, 2 LogEndedInformedOverride, 3 LogEndedAfterCloseAll,
// 4 LogCloseAllIncomplete, 5 LogLegNoTicket, 7 LogLegCloseRejected (the leg stayed open after its
// closes), 8 LogLegCloseThrew, 9 LogDecisionModalUnavailable.
class InstanceEndGuard final : public IInstanceEndGuard {
public:
    static constexpr std::string_view NoOpenLegsReason = "user_end_no_open_legs";
    static constexpr std::string_view CloseAllReason = "user_end_close_all";
    static constexpr std::string_view InformedOverrideReason = "user_end_informed_override";
    static constexpr std::string_view InformedOverrideKind = "strategy.end_informed_override";
    static inline const Norv::Base::EventId EndedNoOpenLegsEvent{1, "LogEndedNoOpenLegs"};
    static inline const Norv::Base::EventId EndedInformedOverrideEvent{2, "LogEndedInformedOverride"};
    static inline const Norv::Base::EventId EndedAfterCloseAllEvent{3, "LogEndedAfterCloseAll"};
    static inline const Norv::Base::EventId CloseAllIncompleteEvent{4, "LogCloseAllIncomplete"};
    static inline const Norv::Base::EventId LegNoTicketEvent{5, "LogLegNoTicket"};
    static inline const Norv::Base::EventId LegCloseRejectedEvent{7, "LogLegCloseRejected"};
    static inline const Norv::Base::EventId LegCloseThrewEvent{8, "LogLegCloseThrew"};
    static inline const Norv::Base::EventId DecisionModalUnavailableEvent{9, "LogDecisionModalUnavailable"};

    // ArgumentNullException naming the first missing one of "instances", "orders", "events",
    // "session", "closer", "modal", "instancesService", "settings", "time", "logger".
    InstanceEndGuard(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                     std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                     std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                     std::shared_ptr<IGlobalSession> session, std::shared_ptr<IInstanceLegCloser> closer,
                     std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                     std::shared_ptr<IStrategyInstancesService> instancesService,
                     std::shared_ptr<const ITranslator> settings, std::shared_ptr<Norv::Base::ITimeProvider> time,
                     std::shared_ptr<Norv::Base::ILogger> logger);

    // No such instance or an ended one without open legs: Unchanged, nothing else happens. A failure of the
    // decision dialog (other than a stop) is logged and gives Unchanged. A failure to close or
    // record one leg counts that leg as not closed. Any other failure (the ledger reads and
    // writes of the instance, the detach, the refresh, the acknowledgement) propagates, and
    // what was written before stays written.
    GuardedEndOutcome End(std::string_view instanceId, std::stop_token token = {}) override;

    // The leg still may hold a position at its broker.
    static bool IsOpenLeg(const State::Repositories::OrderRecord& leg) noexcept;
    // {"openLegs":[...]}: one JSON string per leg, in order: its ticket when it has one (an
    // empty ticket gives ""), else its ledger id. Compact; quotes, backslashes and control
    // characters escaped, other characters as they are.
    static std::string BuildOverridePayload(std::span<const State::Repositories::OrderRecord> openLegs);

private:
    bool EngineRuns(const std::string& instanceId) const;
    GuardedEndOutcome CloseAllThroughEngine(const std::string& instanceId, std::int32_t openLegCount,
                                            const std::function<std::vector<State::Repositories::OrderRecord>()>& listOpenLegs,
                                            std::stop_token token);
    // unsettledSend: a leg's send is still unknown at its broker, which the user is told.
    GuardedEndOutcome TellIncomplete(const std::string& instanceId, bool unsettledSend, std::stop_token token);
    GuardedEndOutcome CloseAll(const State::Repositories::StrategyInstanceRecord& instance,
                               const std::vector<State::Repositories::OrderRecord>& openLegs, std::stop_token token);
    GuardedEndOutcome EndByInformedOverride(const State::Repositories::StrategyInstanceRecord& instance,
                                            const std::vector<State::Repositories::OrderRecord>& openLegs,
                                            std::stop_token token);
    void EndTerminal(const State::Repositories::StrategyInstanceRecord& instance, std::string_view reason,
                     std::stop_token token);
    ViewModels::Dialogs::ModalAlertRequest DecisionRequest(int openLegCount) const;

    const std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    const std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    const std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    const std::shared_ptr<IGlobalSession> m_session;
    const std::shared_ptr<IInstanceLegCloser> m_closer;
    const std::shared_ptr<ViewModels::Dialogs::IModalAlertService> m_modal;
    const std::shared_ptr<IStrategyInstancesService> m_instancesService;
    const std::shared_ptr<const ITranslator> m_settings;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
