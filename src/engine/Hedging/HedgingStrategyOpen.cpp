#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardState.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <string>
#include <utility>

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using StateMachines::ExecutionSetFsm;

namespace {

std::string CallFailureText(const char* call, const std::exception_ptr& failure) {
    const auto message = Norv::Base::ExceptionMessage(failure);
    return std::string(call) + " failed: " + (Norv::Base::IsBlank(message) ? Norv::Base::ExceptionName(failure) : message);
}

} // namespace

using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;
using Norv::Base::Decimal;
using Norv::Base::Instant;

HedgingLeg HedgingStrategy::BuildLeg(OrderRole role, HedgingDirection direction, Instant createdAt,
                                     const HedgingRuntimeState& state) const {
    const auto& config = role == OrderRole::A ? Settings().Accounts->A : Settings().Accounts->B;
    const bool aBuys = direction == HedgingDirection::ALongBShort;
    HedgingLeg leg;
    leg.Role = role;
    leg.AccountId = config->AccountInstanceId;
    leg.Symbol = config->Symbol;
    leg.RequestedVolume = config->VolumeLots;
    leg.Side = (role == OrderRole::A) == aBuys ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    leg.Status = OrderStatus::Pending;
    leg.CreatedAt = createdAt;
    leg.CloseAttempts = 0;
    // A buyer pays the ask, a seller gets the bid.
    leg.RequestedPrice = QuoteAtSide(role == OrderRole::A ? state.LastQuoteA : state.LastQuoteB,
                                     leg.Side == Abs::OrderSide::Sell);
    return leg;
}

bool HedgingStrategy::OpenExecutionSet(HedgingDirection direction, const Decimal& candidateBasisPoints,
                                       Instant quoteTime, std::stop_token token, bool runPreflight, bool manualOpen) {
    if (!m_holds.MayOpenSet()) {
        return false;  // nothing is sent that the ledger could not record
    }
    if (m_ledger.LedgerDamage()) {
        if (!std::exchange(m_entryHeldForDamage, true)) {
            Logger()->LogError(Norv::Base::EventId{17, "EntryHeldForLedgerDamage"},
                               "Instance '{InstanceId}' opens no set: the ledger was found damaged while running.",
                               InstanceId());
        }
        return false;
    }
    if (m_ledger.HasUnstored()) {
        // Writes of this instance kept from an earlier run: the set's first commit would only
        // join them, and its orders would go out with nothing stored. It waits as a refusal does.
        HoldBehindKeptWrites();
        return false;
    }
    const bool lateMayCome =
        Settings().Accounts &&
        LateExecutionMayComeOn(Settings().Accounts->A->AccountInstanceId, Settings().Accounts->B->AccountInstanceId);
    if (!std::exchange(m_entryHeldForLate, lateMayCome) && lateMayCome) {
        Logger()->LogWarning(Norv::Base::EventId{16, "EntryHeldForLateExecution"},
                             "Instance '{InstanceId}' opens no set while a send on its accounts called never opened "
                             "may still be carried out.",
                             InstanceId());
    }
    if (lateMayCome) {
        return false;  // a send there may still be carried out: a new set would stand beside it
    }
    const auto before = m_state.Load();
    const auto counterBefore = m_setCounter;
    try {
        return m_ledger.Holding(token, [&] {
            return OpenHeldExecutionSet(direction, candidateBasisPoints, quoteTime, token, runPreflight, manualOpen);
        });
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (!HoldForRefusedSetStart(*before, counterBefore, std::current_exception())) throw;
        return false;
    }
}

bool HedgingStrategy::OpenHeldExecutionSet(HedgingDirection direction, const Decimal& candidateBasisPoints,
                                           Instant quoteTime, std::stop_token token, bool runPreflight,
                                           bool manualOpen) {
    auto state = Current();
    if (state.ActiveSet) {
        const auto& existing = *state.ActiveSet;
        AppendEvent(HedgingLedgerEvents::ExecutionSetOpenBlockedStuckSet(
                        existing.Id, existing.Status, existing.A ? std::optional(existing.A->Status) : std::nullopt,
                        existing.B ? std::optional(existing.B->Status) : std::nullopt, manualOpen, direction),
                    token);
        return false;
    }

    ++m_setCounter;
    HedgingExecutionSet set;
    set.Id = InstanceId() + "-set-" + std::to_string(m_setCounter);
    set.SequenceNo = m_setCounter;
    set.Status = ExecutionSetStatus::Pending;
    set.Direction = direction;
    set.CandidateBasisPoints = candidateBasisPoints;
    set.CreatedAt = quoteTime;
    set.A = BuildLeg(OrderRole::A, direction, quoteTime, state);
    set.B = BuildLeg(OrderRole::B, direction, quoteTime, state);
    set.IsManualOpen = manualOpen;
    const HedgingLeg legA = *set.A;
    const HedgingLeg legB = *set.B;
    const Core::AccountId accountA(legA.AccountId);
    const Core::AccountId accountB(legB.AccountId);

    // Both brokers are asked the same at once, each about its own leg.
    const auto forBothLegs = [&](const auto& ask) {
        return m_sideThread.BothAtOnce([&] { return ask(accountA, legA); }, [&] { return ask(accountB, legB); });
    };

    if (runPreflight) {
        // The answers are looked at together. A preflight that fails sends nothing: it is that
        // leg's refusal, and the other leg's answer still stands.
        const auto [resultA, resultB] = forBothLegs([&](const Core::AccountId& account, const HedgingLeg& leg) {
            try {
                return m_commands->PreflightOrder(
                    account, HedgingComputations::MakeSubmitRequest(leg, TimeProvider()->GetUtcNow()), token);
            } catch (const Norv::Base::OperationCanceledException&) {
                throw;
            } catch (...) {
                return Abs::BrokerOrderPreflightResult::Rejected(CallFailureText("Preflight", std::current_exception()));
            }
        });
        if (!resultA.IsAllowed || !resultB.IsAllowed) {
            EmitPreflightRejection(set.Id, direction, legA, resultA, legB, resultB, token);
            return false;  // nothing stored; the number stays used
        }
    }

    state = Current();
    state.LastPreflightRejectionHash.reset();
    Replace(state);
    if (m_preflightGuard) {
        m_preflightGuard.reset();
        if (m_lastGuardSnapshot) {
            PublishMergedGuardSnapshot(*m_lastGuardSnapshot);
        }
    }

    // Stored before anything is sent, so a crash mid-submit leaves a set the restart can find.
    state = Current();
    state.ActiveSet = set;
    Replace(std::move(state));
    PersistExecutionSet(set, true, quoteTime, token);
    PersistOrder(set.Id, legA, token);
    PersistOrder(set.Id, legB, token);
    AppendEvent(HedgingLedgerEvents::ExecutionSetCreated(set.Id, direction), token);

    set.Status = ExecutionSetFsm::Apply(set.Status, ExecutionSetTrigger::BeginOpening);
    state = Current();
    state.ActiveSet = set;
    const auto status = state.Status;
    Replace(std::move(state));
    if (status == StrategyInstanceStatus::WaitingEntry) {
        TransitionInstance(InstanceTrigger::EntryConditionsMet);
    }
    PersistInstanceStatus(token);
    PersistExecutionSet(set, false, quoteTime, token);
    // The one commit before anything is sent: the set, both Pending orders and their rows.
    m_ledger.CommitHeld(token);
    // From here a refused write is kept, never the set's undoing: an order may be at its broker
    // before its answer reaches the leg in memory.
    m_sentSetId = set.Id;

    // Both sent at once; the two results are then handled together. A send that throws is that
    // leg's outcome and never costs the other leg its own. The first answer goes on its row as
    // soon as it comes, while the other send is still out.
    const auto send = [&](const Core::AccountId& account, const HedgingLeg& leg) {
        try {
            return m_commands->SubmitOrder(
                account, HedgingComputations::MakeSubmitRequest(leg, TimeProvider()->GetUtcNow()), token);
        } catch (...) {
            Logger()->LogWarning(Norv::Base::EventId{9, "OrderSendFailed"}, std::current_exception(),
                                 "Order send for instance '{InstanceId}' on {AccountId} failed; its outcome is unknown.",
                                 InstanceId(), account.ToString());
            return Abs::BrokerOrderSubmitResult::Unknown(CallFailureText("Send", std::current_exception()),
                                                         m_wallClock->GetUtcNow());
        }
    };
    std::optional<std::size_t> storedOnArrival;
    const auto [resultA, resultB] = SideThread::BothAtOnceTakingEach(
        m_sideThread, m_sendThread, [&] { return send(accountA, legA); }, [&] { return send(accountB, legB); },
        [&](std::size_t index, const Abs::BrokerOrderSubmitResult& result) {
            StoreAnswerOnArrival(set.Id, index == 0 ? legA : legB, result, token);
            storedOnArrival = index;
        });
    ProcessSubmitResult(set.Id, legA, resultA, storedOnArrival == std::size_t{0}, token);
    ProcessSubmitResult(set.Id, legB, resultB, storedOnArrival == std::size_t{1}, token);
    // A send answered with its fill is filled, whether or not the broker's own notice of it ever
    // comes (a link that lost it, a ticket found by the time-out's search); the notice, if it
    // comes, is the same fill again.
    for (const auto& [leg, result] : {std::pair{&legA, &resultA}, std::pair{&legB, &resultB}}) {
        if (result->Status != Abs::BrokerOrderSubmitStatus::Submitted || !result->OrderId || !result->FilledPrice ||
            !result->FilledVolume || *result->FilledVolume <= Norv::Base::Decimal()) {
            continue;
        }
        const auto current = LookupLeg(set.Id, leg->Role);
        if (!current || current->Status != OrderStatus::Submitted || current->PlatformOrderId != result->OrderId) {
            continue;
        }
        Abs::OrderEvent filled;
        filled.OrderId = *result->OrderId;
        filled.Kind = Abs::OrderEventKind::Filled;
        // The answer's time, on this program's clock: the broker's own open time may run on another.
        filled.OccurredAt = result->OccurredAt;
        filled.Symbol = Core::Symbol(leg->Symbol);
        filled.Side = leg->Side;
        filled.Volume = leg->RequestedVolume;
        filled.FilledVolume = result->FilledVolume;
        filled.Price = result->FilledPrice;
        HandleOrderEvent(OrderEventReceived{m_wallClock->GetUtcNow(), Core::AccountId(leg->AccountId), filled}, token);
    }
    SettleUnknownOpenLegs(set.Id, token);
    return true;
}

void HedgingStrategy::SettleUnknownOpenLegs(const std::string& setId, std::stop_token token) {
    // A send that may have reached its broker is looked up there before the other leg is
    // compensated: closing a hedge whose partner is live would leave that partner alone.
    for (const OrderRole role : {OrderRole::A, OrderRole::B}) {
        const auto leg = LookupLeg(setId, role);
        if (!leg || leg->Status != OrderStatus::Unknown) {
            continue;
        }
        if (!SettleAndContinue(setId, role, token)) {
            return;
        }
    }
}

void HedgingStrategy::StoreAnswerOnArrival(const std::string& setId, const HedgingLeg& leg,
                                           const Abs::BrokerOrderSubmitResult& received, std::stop_token token) {
    // Only the leg's own rows: what the answer means for the set is decided with both answers,
    // which write the same status again. A ticket is the leg's in memory too; a refusal or an
    // unknown outcome is not, so the set's decision sees the other leg's answer first, as it
    // would have had both come at once.
    const auto result = ThisSendsAnswer(leg, received);
    HedgingLeg answered = leg;
    answered.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Submit);
    switch (result.Status) {
    case Abs::BrokerOrderSubmitStatus::Submitted:
        answered.PlatformOrderId = result.OrderId;
        break;
    case Abs::BrokerOrderSubmitStatus::Unknown:
        answered.Status = OrderFsm::Apply(answered.Status, OrderTrigger::PlatformReportsUnknown);
        break;
    case Abs::BrokerOrderSubmitStatus::Rejected: {
        const auto refusal = RefusalOf(leg, result);
        answered.Status = OrderFsm::Apply(answered.Status, OrderTrigger::OpenFailed);
        answered.FailureCode = Core::EnumToString(refusal.Kind);
        answered.FailureMessage = refusal.Message;
        break;
    }
    }
    if (answered.PlatformOrderId) UpdateLeg(setId, answered);
    PersistOrder(setId, answered, token);
    AppendSubmitEvent(setId, leg.Role, result, token);
    m_ledger.CommitHeld(token);
    // The status does not move here, so nothing else would tell the screens before the other answer.
    if (m_legNotice) m_legNotice(setId);
}

Abs::BrokerOrderSubmitResult HedgingStrategy::ThisSendsAnswer(const HedgingLeg& leg,
                                                              const Abs::BrokerOrderSubmitResult& result) const {
    if (result.Status != Abs::BrokerOrderSubmitStatus::Submitted || !result.OrderId ||
        !IsKnownOpenOrder(leg.AccountId, result.OrderId->ToString())) {
        return result;
    }
    // A time-out's search at the broker can hand back an earlier send's late order; one whose
    // fill was seen before this send is not this send's, so the send's outcome is unknown.
    return Abs::BrokerOrderSubmitResult::Unknown("ticket " + result.OrderId->ToString() + " is already an open order",
                                                 result.OccurredAt);
}

void HedgingStrategy::AppendSubmitEvent(const std::string& setId, OrderRole role,
                                        const Abs::BrokerOrderSubmitResult& result, std::stop_token token) {
    const std::optional<std::string> brokerOrderId =
        result.OrderId ? std::optional<std::string>(result.OrderId->ToString()) : std::nullopt;
    AppendEvent(HedgingLedgerEvents::OrderSubmit(result.Status, role, brokerOrderId, result.Message), token,
                HedgingComputations::InternalOrderId(setId, role));
}

Abs::OrderEvent HedgingStrategy::RefusalOf(const HedgingLeg& leg, const Abs::BrokerOrderSubmitResult& result) {
    Abs::OrderEvent rejected;
    rejected.OrderId = result.OrderId ? *result.OrderId
                                      : Core::OrderId(Norv::Base::ToLowerAscii(ToString(leg.Role)) + "-rejected-sync");
    rejected.Kind = Abs::OrderEventKind::Rejected;
    rejected.OccurredAt = result.OccurredAt;
    rejected.Symbol = Core::Symbol(leg.Symbol);
    rejected.Side = leg.Side;
    rejected.Volume = leg.RequestedVolume;
    rejected.Message = result.Message;
    return rejected;
}

void HedgingStrategy::ProcessSubmitResult(const std::string& setId, const HedgingLeg& leg,
                                          const Abs::BrokerOrderSubmitResult& received, bool answerStored,
                                          std::stop_token token) {
    const auto result = ThisSendsAnswer(leg, received);
    HedgingLeg submitted = leg;
    submitted.PlatformOrderId = result.OrderId;
    submitted.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Submit);
    UpdateLeg(setId, submitted);
    PersistOrder(setId, submitted, token);
    // Stored on arrival, the event row is already in the ledger: one answer, one row.
    if (!answerStored) AppendSubmitEvent(setId, leg.Role, result, token);
    if (result.Status == Abs::BrokerOrderSubmitStatus::Submitted) {
        return;
    }
    if (result.Status == Abs::BrokerOrderSubmitStatus::Unknown) {
        // The request may have been carried out: the broker's open orders decide (see
        // SettleUnknownOpenLegs), never a guess.
        submitted.Status = OrderFsm::Apply(submitted.Status, OrderTrigger::PlatformReportsUnknown);
        UpdateLeg(setId, submitted);
        PersistOrder(setId, submitted, token);
        return;
    }
    // A refusal goes the way of a broker rejection.
    HandleOpenFailed(leg.Role, RefusalOf(leg, result), token);
}

void HedgingStrategy::EmitPreflightRejection(const std::string& setId, HedgingDirection direction,
                                             const HedgingLeg& legA, const Abs::BrokerOrderPreflightResult& resultA,
                                             const HedgingLeg& legB, const Abs::BrokerOrderPreflightResult& resultB,
                                             std::stop_token token) {
    const std::string key = HedgingComputations::PreflightFingerprint(resultA, resultB);
    auto state = Current();
    const auto previous = state.LastPreflightRejectionHash;
    state.LastPreflightRejectionHash = key;
    Replace(std::move(state));

    m_preflightGuard = Deciders::EntryGuardEvaluation{
        "broker-preflight", Deciders::EntryGuardState::Fail,
        HedgingComputations::BuildPreflightRejectionText(legA, resultA, legB, resultB), "broker allows order"};
    if (m_lastGuardSnapshot) {
        PublishMergedGuardSnapshot(*m_lastGuardSnapshot);
    }
    if (previous == key) {
        return;  // the same refusal again only refreshes the guard
    }
    AppendEvent(HedgingLedgerEvents::EntryPreflightRejected(setId, direction, legA.AccountId, resultA, legB.AccountId,
                                                            resultB),
                token);
}

} // namespace Norv::Vorerev::Engine::Hedging
