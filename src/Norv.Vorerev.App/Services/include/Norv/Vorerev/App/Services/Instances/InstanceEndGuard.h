#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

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
// An instance the host is running is detached first, whatever follows. Without open legs it is
// ended at once ("Cancelled", "user_end_no_open_legs"). With open legs the user chooses between
// closing them all now and closing them personally at the broker (the informed override, which
// is recorded in the ledger as "strategy.end_informed_override" with the legs' tickets). Close-all
// closes the legs one after another; when any leg stays open the instance goes back to "Paused"
// and the user is told, so a position is never silently abandoned.
//
// An open leg is any order whose status is one of the open order statuses every screen and
// guard shares (neither "Closed" nor "OpenFailed"): "CloseFailed" and "Unknown" count.
//
// A leg the broker closed is stored "Closed" with the broker's close price and profit (and
// commission and swap when the broker gives them); that write ignores a stop and is tried up to
// four times before the leg counts as not closed. A leg whose close the ledger missed gets OrderNotFound on the
// next End: when the account's open orders no longer hold its ticket it is recorded "Closed"
// without any figures and counts as closed.
//
// Log events: 1 LogEndedNoOpenLegs, 2 LogEndedInformedOverride, 3 LogEndedAfterCloseAll,
// 4 LogCloseAllIncomplete, 5 LogLegNoTicket, 6 LogLegAccountOffline, 7 LogLegCloseRejected,
// 8 LogLegCloseThrew, 9 LogDecisionModalUnavailable.
class InstanceEndGuard final : public IInstanceEndGuard {
public:
    static constexpr std::string_view NoOpenLegsReason = "user_end_no_open_legs";
    static constexpr std::string_view CloseAllReason = "user_end_close_all";
    static constexpr std::string_view InformedOverrideReason = "user_end_informed_override";
    static constexpr std::string_view InformedOverrideKind = "strategy.end_informed_override";
    // The first write of a closed leg and three more.
    static constexpr int ClosedLegWriteAttempts = 4;
    // Between two tries of that write, on the injected clock.
    static inline const Norv::Base::TimeSpan ClosedLegWritePause = Norv::Base::TimeSpan::FromMilliseconds(250);

    static inline const Norv::Base::EventId EndedNoOpenLegsEvent{1, "LogEndedNoOpenLegs"};
    static inline const Norv::Base::EventId EndedInformedOverrideEvent{2, "LogEndedInformedOverride"};
    static inline const Norv::Base::EventId EndedAfterCloseAllEvent{3, "LogEndedAfterCloseAll"};
    static inline const Norv::Base::EventId CloseAllIncompleteEvent{4, "LogCloseAllIncomplete"};
    static inline const Norv::Base::EventId LegNoTicketEvent{5, "LogLegNoTicket"};
    static inline const Norv::Base::EventId LegAccountOfflineEvent{6, "LogLegAccountOffline"};
    static inline const Norv::Base::EventId LegCloseRejectedEvent{7, "LogLegCloseRejected"};
    static inline const Norv::Base::EventId LegCloseThrewEvent{8, "LogLegCloseThrew"};
    static inline const Norv::Base::EventId DecisionModalUnavailableEvent{9, "LogDecisionModalUnavailable"};

    // ArgumentNullException naming the first missing one of "instances", "orders", "events",
    // "session", "modal", "instancesService", "settings", "time", "logger".
    InstanceEndGuard(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                     std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                     std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                     std::shared_ptr<IGlobalSession> session,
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

    // A leg closed at its broker outside a running strategy is recorded the same way wherever
    // the close was asked for: "Closed" at the clock's time, with the broker's figures when a
    // result is given. Ignores stops; tried ClosedLegWriteAttempts times, ClosedLegWritePause apart.
    static void RecordClosedLeg(State::Repositories::IOrdersRepository& orders, Norv::Base::ITimeProvider& time,
                                const State::Repositories::OrderRecord& leg,
                                const Platforms::Abstractions::CloseOrderResult* result);
    // The ticket is still among the open orders of the account the platform serves, compared as
    // a number (blanks and leading zeros do not count).
    static bool IsTicketOpenAtBroker(Platforms::Abstractions::IPlatformApi& platform, const std::string& ticket,
                                     std::stop_token token);

private:
    void DetachIfRunning(const std::string& instanceId, std::stop_token token);
    GuardedEndOutcome CloseAll(const State::Repositories::StrategyInstanceRecord& instance,
                               const std::vector<State::Repositories::OrderRecord>& openLegs, std::stop_token token);
    // True when the leg is closed at its broker and recorded so.
    bool CloseLeg(const std::string& instanceId, const State::Repositories::OrderRecord& leg,
                  Platforms::Abstractions::IPlatformApi& platform, std::stop_token token);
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
    const std::shared_ptr<ViewModels::Dialogs::IModalAlertService> m_modal;
    const std::shared_ptr<IStrategyInstancesService> m_instancesService;
    const std::shared_ptr<const ITranslator> m_settings;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
