#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// The screens' closes of an instance's legs at their brokers, and what they book in the ledger.
//
// A leg the broker closed (or no longer lists among its open orders) is booked Closed through
// the order state machine, with the broker's figures when its answer carried them; that write
// ignores a stop and is tried ClosedLegWriteAttempts times, ClosedLegWritePause apart on the
// injected clock. Once no leg of its set is open the set takes the end the engine's flat-set rule
// gives (EndOfFlatSet): a hedge with both legs closed is Closed (a hedging set through Closing),
// any other running set Cancelled, with its closing time and the exit basis over the legs' close
// prices. A move the set state machine does not declare is logged and the set kept as it was. Nothing is booked while the
// engine runs the instance: it records its own legs' events.
//
// Closes follow the engine's close rule (CloseTries): the same tries, pauses, read-backs of a close
// without outcome and summed parts.
//
// A leg booked closed without its broker's figures (the answer lost, the broker's record not
// readable then) is asked for again by the engine's rule for owed figures (OwedCloseFigures), on a
// timer of the injected clock, each round on a thread of the closer's own; the first round takes up the ledger's closed legs still owed, so
// a restart does not forget them. Legs of an instance the engine runs are its own to ask for.
//
// Log events: 1 LogLegBookedClosed, 2 LogLegCloseFailed, 3 LogSetBooked, 4 LogSetMoveUndeclared,
// 5 LogSendReadBack, and OwedCloseFigures' 25 (figures read) and 26 (given up).
class InstanceLegCloser final : public IInstanceLegCloser {
public:
    // The first write of a closed leg and three more.
    static constexpr int ClosedLegWriteAttempts = 4;
    // Between two tries of that write, on the injected clock.
    static inline const Norv::Base::TimeSpan ClosedLegWritePause = Norv::Base::TimeSpan::FromMilliseconds(250);

    static inline const Norv::Base::EventId LegBookedClosedEvent{1, "LogLegBookedClosed"};
    static inline const Norv::Base::EventId LegCloseFailedEvent{2, "LogLegCloseFailed"};
    static inline const Norv::Base::EventId SetBookedEvent{3, "LogSetBooked"};
    static inline const Norv::Base::EventId SetMoveUndeclaredEvent{4, "LogSetMoveUndeclared"};
    static inline const Norv::Base::EventId SendReadBackEvent{5, "LogSendReadBack"};

    // ArgumentNullException naming the first missing one of "instances", "sets", "orders",
    // "events", "session", "time", "logger".
    InstanceLegCloser(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                      std::shared_ptr<State::Repositories::IExecutionSetsRepository> sets,
                      std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                      std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                      std::shared_ptr<IGlobalSession> session, std::shared_ptr<Norv::Base::ITimeProvider> time,
                      std::shared_ptr<Norv::Base::ILogger> logger);
    ~InstanceLegCloser() override;
    InstanceLegCloser(const InstanceLegCloser&) = delete;
    InstanceLegCloser& operator=(const InstanceLegCloser&) = delete;

    bool IsRunByEngine(std::string_view instanceId) const override;
    LegCloseOutcome CloseOnce(std::string_view orderId, std::stop_token token = {}) override;
    bool CloseWithRetry(const State::Repositories::OrderRecord& leg, std::stop_token token = {}) override;
    SendReadBack ReadBackSend(const State::Repositories::OrderRecord& leg, std::stop_token token = {}) override;
    void BookNeverOpened(const State::Repositories::OrderRecord& leg, std::stop_token token = {}) override;

    // Rounds of asks for owed figures run so far (on their own thread), for a caller that waits on one.
    std::size_t OwedFiguresRounds() const noexcept;

    // The ticket is still among the open orders of the account the platform serves, compared as
    // a number (blanks and leading zeros do not count).
    static bool IsTicketOpenAtBroker(Platforms::Abstractions::IPlatformApi& platform, const std::string& ticket,
                                     std::stop_token token);

private:
    // One request; books the leg (and its set) when the broker no longer holds it and no engine runs
    // the instance.
    // closedEarlier: the broker's answer to an earlier try that closed the leg, kept for the booking.
    LegCloseOutcome CloseAtBroker(const State::Repositories::OrderRecord& leg,
                                  std::optional<Platforms::Abstractions::CloseOrderResult>& closedEarlier,
                                  std::stop_token token);
    // result: the close's own answer (the rest, after any parts); record: the broker's record of
    // the order's closes, read when no answer said how it closed.
    void BookClosedLeg(const State::Repositories::OrderRecord& leg, const Platforms::Abstractions::CloseOrderResult* result,
                       const Platforms::Abstractions::CloseOrderResult* record);
    std::optional<Platforms::Abstractions::CloseOrderResult> ReadClosedOrder(Platforms::Abstractions::IPlatformApi& platform,
                                                                             const State::Repositories::OrderRecord& leg,
                                                                             std::stop_token token);
    void BookSetIfFlat(const State::Repositories::OrderRecord& leg);
    // A failed try, as the engine reports one: "order.close_failed" with the try and the limit.
    void ReportFailure(const State::Repositories::OrderRecord& leg, const LegCloseOutcome& outcome, int attempt, int max,
                       std::stop_token token);
    void BookRefused(const State::Repositories::OrderRecord& leg, const LegCloseOutcome& outcome, std::stop_token token);
    int CloseAttemptsOf(const std::string& instanceId, std::stop_token token) const;

    const std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    const std::shared_ptr<State::Repositories::IExecutionSetsRepository> m_sets;
    const std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    const std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    const std::shared_ptr<IGlobalSession> m_session;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
    // The owed figures and what asks for them; the timer's callback holds it, so a round still
    // running when the closer goes ends on live state.
    struct OwedFigures;
    std::shared_ptr<OwedFigures> m_owed;
    std::unique_ptr<Norv::Base::ITimer> m_owedTimer;
};

} // namespace Norv::Vorerev::App::Services
