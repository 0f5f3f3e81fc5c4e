/*
 * Works out from ledger rows and the brokers' open orders where an instance stood and whether it
 * can be resumed. Reconstruct sorts the sets, derives the counters and the cooldown, picks the
 * newest set that has not ended, and hands it to ClassifyActive, or the whole ledger to
 * ClassifyFlat when there is none. Both compare order rows with a lookup of broker orders and
 * answer with a verdict, whose reason says what stands in the way of a clean resume.
 * CloseOrdersGoneAtBroker is a separate step over the same kinds of input: it returns closed
 * copies of orders that a queried broker no longer lists, and changes no row itself.
 */
#include "Norv/Vorerev/Engine/Resume/RuntimeStateReconstructor.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine {

namespace {

using State::Repositories::ExecutionSetRecord;
using State::Repositories::OrderRecord;
using Platforms::Abstractions::PlatformOrderSnapshot;

// By account and ticket: two brokers can hand out the same ticket.
using BrokerLookup = std::map<Core::AccountTicket, const PlatformOrderSnapshot*>;

// A stored status text read once as the state machine's status; a text naming no status is none.
std::optional<ExecutionSetStatus> StatusOf(const ExecutionSetRecord& set) noexcept {
    return ExecutionSetStatusNames.TryParse(set.Status);
}

std::optional<OrderStatus> StatusOf(const OrderRecord& order) noexcept { return OrderStatusNames.TryParse(order.Status); }

// Ended for its own state machine. A text naming no status has not ended: nothing says it did.
bool HasEnded(const ExecutionSetRecord& set) noexcept {
    const auto status = StatusOf(set);
    return status && StateMachines::ExecutionSetFsm::IsTerminal(*status);
}

bool HasEnded(const OrderRecord& order) noexcept {
    const auto status = StatusOf(order);
    return status && StateMachines::OrderFsm::IsTerminal(*status);
}

// Ended for the order's own state machine, but not for its broker: a close given up or an outcome
// never learnt may have left the position open.
bool MayStillBeLive(const OrderRecord& order) noexcept { return HasEnded(order) && OpenLegRule::IsOpen(order); }

// An order whose status text cannot be read matches no status at all, so negated checks such as
// the one for Opened treat it as a mismatch.
bool Is(const OrderRecord& order, OrderStatus status) noexcept { return StatusOf(order) == status; }

// A set that got as far as hedging: the run of failed sets before it counts from there.
bool ReachedHedging(const ExecutionSetRecord& set) noexcept {
    const auto status = StatusOf(set);
    if (!status) return false;
    // The switch names every status and has no default, so that a compiler can warn when a new
    // status is added without a decision here.
    switch (*status) {
    case ExecutionSetStatus::Hedging:
    case ExecutionSetStatus::Closing:
    case ExecutionSetStatus::Closed: return true;
    case ExecutionSetStatus::Pending:
    case ExecutionSetStatus::Opening:
    case ExecutionSetStatus::OpenCompensating:
    case ExecutionSetStatus::ManualIntervention:
    case ExecutionSetStatus::Failed:
    case ExecutionSetStatus::Cancelled: return false;
    }
    return false;
}

// Tests only that a value is stored, not that its text is non-empty.
bool HasTicket(const OrderRecord& order) noexcept { return order.PlatformOrderId.has_value(); }

const PlatformOrderSnapshot* FindAtBroker(const BrokerLookup& lookup, const OrderRecord& order) {
    // Without a ticket there is nothing to look up, so null can mean either no ticket or not open
    // at the broker. Callers that need to tell these apart check HasTicket first.
    if (!order.PlatformOrderId) return nullptr;
    auto it = lookup.find(Core::AccountTicket(order.AccountId.ToString(), *order.PlatformOrderId));
    return it == lookup.end() ? nullptr : it->second;
}

// The defaults describe a clean flat ledger, which is why ClassifyFlat can end with an empty
// initialiser.
struct Verdict {
    RecoveryClassification Classification = RecoveryClassification::CleanFlat;
    UncleanReason Reason = UncleanReason::None;
    std::optional<std::string> Detail;
};

Verdict Unclean(UncleanReason reason, std::string detail) {
    return {RecoveryClassification::Unclean, reason, std::move(detail)};
}

// The order of the checks decides which reason is reported. A position still open at the broker
// comes before an inconsistent row, so an order that is both is reported with its ticket and
// account.
Verdict ClassifyFlat(const std::vector<const ExecutionSetRecord*>& ordered, std::span<const OrderRecord> orders,
                     const BrokerLookup& lookup) {
    // Only the newest set counts here; an older set in ManualIntervention with a later set after
    // it does not trigger this check.
    if (!ordered.empty() && StatusOf(*ordered.back()) == ExecutionSetStatus::ManualIntervention) {
        return Unclean(UncleanReason::ManualIntervention, "latest set " + ordered.back()->Id + " is ManualIntervention");
    }
    for (const auto& order : orders) {
        if (FindAtBroker(lookup, order)) {
            return Unclean(UncleanReason::BrokerPositionStillOpen, "ledger flat but ticket " + *order.PlatformOrderId +
                                                                       " on " + order.AccountId.ToString() +
                                                                       " is still open at broker");
        }
    }
    for (const auto& order : orders) {
        if (!HasEnded(order)) {
            return Unclean(UncleanReason::LedgerInconsistent,
                           "no active set but order " + order.Id + " is still '" + order.Status + "'");
        }
    }
    // Resuming as flat here would end the instance over a position nobody has seen closed.
    for (const auto& order : orders) {
        if (MayStillBeLive(order)) {
            return Unclean(UncleanReason::ManualIntervention,
                           "order " + order.Id + " is '" + order.Status + "' and its broker has not shown it closed");
        }
    }
    return {};
}

// No value means that the leg passed. The specific cases come before the general one: a Submitted
// leg without a ticket or a PartiallyFilled one would otherwise be reported merely as
// LegNotOpened.
std::optional<Verdict> CheckHedgingLeg(const OrderRecord& leg, std::string_view label, const BrokerLookup& lookup) {
    const std::string name(label);
    if (Is(leg, OrderStatus::Submitted) && !HasTicket(leg)) {
        return Unclean(UncleanReason::OpenHalfCrash,
                       "leg " + name + " Submitted with no platform_order_id (crash before ticket)");
    }
    if (Is(leg, OrderStatus::PartiallyFilled)) return Unclean(UncleanReason::PartialFill, "leg " + name + " is PartiallyFilled");
    if (!Is(leg, OrderStatus::Opened)) {
        return Unclean(UncleanReason::LegNotOpened, "leg " + name + " is '" + leg.Status + "', expected Opened");
    }
    if (!HasTicket(leg)) return Unclean(UncleanReason::OpenHalfCrash, "leg " + name + " Opened but no platform_order_id");
    const auto* atBroker = FindAtBroker(lookup, leg);
    if (!atBroker) {
        return Unclean(UncleanReason::BrokerOrderUnmatched, "leg " + name + " ticket " + *leg.PlatformOrderId +
                                                                " not in broker open orders on " +
                                                                leg.AccountId.ToString());
    }
    // The filled volume is what the broker should hold; the requested one is used only if no fill
    // was stored. With 0.30 requested and 0.20 filled, a broker volume of 0.20 matches and 0.30 is
    // a mismatch.
    const Norv::Base::Decimal ledgerVolume = leg.FilledVolume.value_or(leg.RequestedVolume);
    if (atBroker->Volume != ledgerVolume) {  // exact decimal equality: 0.10 equals 0.1
        return Unclean(UncleanReason::BrokerVolumeMismatch, "leg " + name + " broker volume " +
                                                                atBroker->Volume.ToString() + " != ledger " +
                                                                ledgerVolume.ToString());
    }
    return std::nullopt;
}

// Leg A is checked before B, so when both are faulty only the fault of A is reported. This is the
// only path that yields CleanIntact, and it needs both legs present and matched at the broker.
Verdict ClassifyHedging(const ExecutionSetRecord& set, const OrderRecord* a, const OrderRecord* b,
                        const BrokerLookup& lookup) {
    if (!a) return Unclean(UncleanReason::SingleLegMissing, "Hedging set " + set.Id + " missing leg A");
    if (!b) return Unclean(UncleanReason::SingleLegMissing, "Hedging set " + set.Id + " missing leg B");
    if (auto verdict = CheckHedgingLeg(*a, "A", lookup)) return *verdict;
    if (auto verdict = CheckHedgingLeg(*b, "B", lookup)) return *verdict;
    return {RecoveryClassification::CleanIntact, UncleanReason::None, std::nullopt};
}

// An opening set is never clean, whatever its legs look like; the checks only choose the reason.
// The broker lookup is therefore not needed.
Verdict ClassifyOpening(const ExecutionSetRecord& set, const OrderRecord* a, const OrderRecord* b) {
    for (auto [leg, label] : {std::pair{a, "A"}, std::pair{b, "B"}}) {
        if (leg && Is(*leg, OrderStatus::Submitted) && !HasTicket(*leg)) {
            return Unclean(UncleanReason::OpenHalfCrash, "Opening set " + set.Id + " leg " + label +
                                                             " Submitted with no platform_order_id");
        }
    }
    // True when both legs are stored or neither is. Neither stored thus ends as OpenInProgress,
    // while exactly one falls through to SingleLegMissing.
    if ((a != nullptr) == (b != nullptr)) {
        const bool partial = (a && Is(*a, OrderStatus::PartiallyFilled)) || (b && Is(*b, OrderStatus::PartiallyFilled));
        if (partial) return Unclean(UncleanReason::PartialFill, "Opening set " + set.Id + " has a PartiallyFilled leg");
        return Unclean(UncleanReason::OpenInProgress, "Opening set " + set.Id + " is still mid-open (ambiguous)");
    }
    return Unclean(UncleanReason::SingleLegMissing,
                   "Opening set " + set.Id + " has only leg " + (a ? "A" : "B") + " persisted");
}

// Picks the legs of this set alone by their exact role text, keeping the first row for each role.
// A missing leg stays null and is judged by the handler for the set's status.
Verdict ClassifyActive(const ExecutionSetRecord& set, std::span<const OrderRecord> orders, const BrokerLookup& lookup) {
    const OrderRecord* a = nullptr;
    const OrderRecord* b = nullptr;
    for (const auto& order : orders) {
        if (order.ExecutionSetId != set.Id) continue;
        if (order.Role == "A" && !a) a = &order;
        if (order.Role == "B" && !b) b = &order;
    }
    const auto status = StatusOf(set);
    // HasEnded counts an unreadable status as not ended, so such a set can be chosen as active and
    // is turned into an unclean verdict here.
    if (!status) {
        return Unclean(UncleanReason::LedgerInconsistent,
                       "set " + set.Id + " has unexpected active status '" + set.Status + "'");
    }
    switch (*status) {
    case ExecutionSetStatus::Hedging: return ClassifyHedging(set, a, b, lookup);
    case ExecutionSetStatus::Opening: return ClassifyOpening(set, a, b);
    case ExecutionSetStatus::OpenCompensating:
        return Unclean(UncleanReason::OpenCompensating,
                       "set " + set.Id + " is OpenCompensating (partial-open compensation in flight)");
    case ExecutionSetStatus::Closing:
        return Unclean(UncleanReason::ClosingInProgress, "set " + set.Id + " is mid-Closing");
    case ExecutionSetStatus::Pending:
        return Unclean(UncleanReason::PendingNotStarted, "set " + set.Id + " is Pending (never started opening)");
    case ExecutionSetStatus::Closed:
    case ExecutionSetStatus::ManualIntervention:
    case ExecutionSetStatus::Failed:
    case ExecutionSetStatus::Cancelled: break;  // ended: never chosen as the active set
    }
    return Unclean(UncleanReason::LedgerInconsistent,
                   "set " + set.Id + " has unexpected active status '" + set.Status + "'");
}

} // namespace

// Reads its inputs without changing them. The sorted list and the lookup hold pointers into the
// spans, so the rows must stay alive for the whole call; the result keeps copies only.
ReconstructedRuntimeState RuntimeStateReconstructor::Reconstruct(std::span<const ExecutionSetRecord> sets,
                                                                 std::span<const OrderRecord> orders,
                                                                 std::span<const BrokerOpenOrders> brokerOpenOrders,
                                                                 std::int32_t intervalSeconds) {
    std::vector<const ExecutionSetRecord*> ordered;
    ordered.reserve(sets.size());
    for (const auto& set : sets) ordered.push_back(&set);
    // The input may come in any order, and the steps below rely on the newest set being last. Sets
    // with equal numbers keep their input order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* x, const auto* y) { return x->SequenceNo < y->SequenceNo; });

    ReconstructedRuntimeState result;
    result.CompletedExecutionSets = static_cast<std::int32_t>(
        std::count_if(ordered.begin(), ordered.end(), [](const auto* set) { return StatusOf(*set) == ExecutionSetStatus::Closed; }));

    // Walks back from the newest set until one that reached hedging. Closed, Failed, Cancelled,
    // Failed gives 2: the cancelled set neither counts nor breaks the run.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        if (ReachedHedging(**it)) break;
        if (StatusOf(**it) == ExecutionSetStatus::Failed) ++result.ConsecutiveFailedSets;
    }

    // Uses the newest Closed set that has a closing time, passing over those without one. A set
    // closed at 10:00:00 with an interval of 90 gives 10:01:30. The time is not compared with the
    // clock, so it may already have passed.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        if (StatusOf(**it) == ExecutionSetStatus::Closed && (*it)->ClosedAt) {
            result.CooldownUntil = *(*it)->ClosedAt + Norv::Base::TimeSpan::FromSeconds(intervalSeconds);
            break;
        }
    }

    const ExecutionSetRecord* active = nullptr;
    // If several sets have not ended, the newest is taken and the older ones are not examined as
    // sets.
    for (auto it = ordered.rbegin(); it != ordered.rend() && !active; ++it) {
        if (!HasEnded(**it)) active = *it;
    }

    BrokerLookup lookup;
    for (const auto& account : brokerOpenOrders) {
        for (const auto& order : account.Orders) {
            // A later duplicate wins.
            lookup[Core::AccountTicket(account.AccountId.ToString(), order.OrderId.ToString())] = &order;
        }
    }

    // The counters and the cooldown above are filled in whatever the verdict, so an unclean result
    // carries them too.
    const Verdict verdict = active ? ClassifyActive(*active, orders, lookup) : ClassifyFlat(ordered, orders, lookup);
    result.Classification = verdict.Classification;
    result.Reason = verdict.Reason;
    result.ReasonDetail = verdict.Detail;
    if (active) result.ActiveExecutionSetId = active->Id;
    return result;
}

// Only the orders booked as closed are returned, as changed copies; those left out are still open,
// have no ticket, or could not be settled. Storing the copies is up to the caller.
std::vector<OrderRecord> RuntimeStateReconstructor::CloseOrdersGoneAtBroker(
    std::span<const OrderRecord> orders, std::span<const BrokerOpenOrders> brokerOpenOrders,
    Norv::Base::Instant readAt, const ClosedOrderReader& readClosed) {
    // Records which accounts were read at all. An account listed with no orders shows that its
    // tickets are gone, while an account not listed proves nothing and its orders are left alone.
    std::set<std::string> queried;
    BrokerLookup lookup;
    for (const auto& account : brokerOpenOrders) {
        queried.insert(account.AccountId.ToString());
        for (const auto& order : account.Orders) {
            lookup[Core::AccountTicket(account.AccountId.ToString(), order.OrderId.ToString())] = &order;
        }
    }
    std::vector<OrderRecord> booked;
    for (const auto& order : orders) {
        if (!OpenLegRule::IsOpen(order) || !HasTicket(order)) continue;
        if (!queried.contains(order.AccountId.ToString()) || FindAtBroker(lookup, order)) continue;
        std::optional<Platforms::Abstractions::CloseOrderResult> record;
        try {
            record = readClosed(order);
        } catch (const Norv::Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            continue;  // not booked without the figures the broker may still give
        }
        OrderRecord closed = order;
        closed.Status = ToString(OrderStatus::Closed);
        // An empty answer from the reader still closes the order, only without booking figures.
        // That differs from a reader that throws, which leaves the order out of this pass.
        if (record) ClosedParts::BookRecord(closed, ClosedParts::Of(*record, false));
        // The time of the broker reading stands in only when neither the row nor the booked record
        // supplied a closing time.
        if (!closed.ClosedAt) closed.ClosedAt = readAt;
        closed.UpdatedAt = readAt;
        booked.push_back(std::move(closed));
    }
    return booked;
}

} // namespace Norv::Vorerev::Engine
