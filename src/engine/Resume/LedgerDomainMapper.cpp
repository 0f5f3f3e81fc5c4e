/*
 * Turns stored set and order rows into the domain objects that a resumed strategy works with.
 * MapActiveHedgingSet is the strict entrance: it accepts only a set in Hedging and has
 * MapRequiredLeg find and check both legs, throwing at the first thing that does not fit. The
 * copying of a leg's fields is left to MapStoredLeg, which is lenient and answers with no value
 * when a row cannot be a leg.
 */
#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

namespace Norv::Vorerev::Engine {

using Norv::Base::InvalidOperationException;
using State::Repositories::ExecutionSetRecord;
using State::Repositories::OrderRecord;

// Both expected account ids are required, since each leg is compared with its own. Nothing partly
// mapped reaches the caller: the set is returned only after both legs have passed.
HedgingExecutionSet LedgerDomainMapper::MapActiveHedgingSet(const ExecutionSetRecord& set,
                                                            std::span<const OrderRecord> setOrders,
                                                            const std::optional<std::string>& expectedAccountAId,
                                                            const std::optional<std::string>& expectedAccountBId) {
    if (!expectedAccountAId || expectedAccountAId->empty()) {
        throw Norv::Base::ArgumentException("Value cannot be null or empty.", "expectedAccountAId");
    }
    if (!expectedAccountBId || expectedAccountBId->empty()) {
        throw Norv::Base::ArgumentException("Value cannot be null or empty.", "expectedAccountBId");
    }
    if (Core::TryParseEnum<ExecutionSetStatus>(set.Status) != ExecutionSetStatus::Hedging) {
        throw InvalidOperationException("LedgerDomainMapper only maps a CleanIntact 'Hedging' set; got '" + set.Status +
                                        "' for set " + set.Id + ".");
    }
    const auto direction = Core::TryParseEnum<HedgingDirection>(set.Direction.value_or(std::string()));
    if (!direction) {
        throw InvalidOperationException("CleanIntact set " + set.Id + " has no valid direction ('" +
                                        set.Direction.value_or(std::string()) + "').");
    }
    HedgingExecutionSet mapped;
    mapped.A = MapRequiredLeg(set, setOrders, OrderRole::A, *expectedAccountAId);
    mapped.B = MapRequiredLeg(set, setOrders, OrderRole::B, *expectedAccountBId);
    mapped.Id = set.Id;
    mapped.SequenceNo = set.SequenceNo;
    mapped.Status = ExecutionSetStatus::Hedging;
    mapped.Direction = *direction;
    // A set stored without this figure is not refused; it gets a default Decimal instead.
    mapped.CandidateBasisPoints = set.CandidateBasisPoints.value_or(Norv::Base::Decimal());
    mapped.CreatedAt = set.CreatedAt;
    return mapped;
}

// The role is matched by its exact text and the first matching row is used, so a second row for
// the same role is ignored without an error.
HedgingLeg LedgerDomainMapper::MapRequiredLeg(const ExecutionSetRecord& set, std::span<const OrderRecord> setOrders,
                                              OrderRole role, const std::string& expectedAccountId) {
    const std::string label = Engine::ToString(role);
    const OrderRecord* order = nullptr;
    for (const auto& candidate : setOrders) {
        if (candidate.Role == label) {
            order = &candidate;
            break;
        }
    }
    const std::string prefix = "CleanIntact set " + set.Id;
    if (!order) throw InvalidOperationException(prefix + " is missing required leg " + label + ".");
    // The leg must be Opened, carry a non-empty ticket and sit on the configured account. Without
    // the account check, a config changed between runs could attach the strategy to a position
    // held elsewhere.
    if (Core::TryParseEnum<OrderStatus>(order->Status) != OrderStatus::Opened) {
        throw InvalidOperationException(prefix + " leg " + label + " is '" + order->Status + "', expected Opened.");
    }
    if (!order->PlatformOrderId || order->PlatformOrderId->empty()) {
        throw InvalidOperationException(prefix + " leg " + label + " has no platform_order_id.");
    }
    const std::string accountId = order->AccountId.ToString();
    if (accountId != expectedAccountId) {
        throw InvalidOperationException(prefix + " leg " + label + " is on account '" + accountId +
                                        "', config expects '" + expectedAccountId + "'.");
    }
    // Parsed here only to name the bad side in the message; MapStoredLeg parses it again and would
    // merely return no value.
    const auto side = Core::TryParseEnum<Platforms::Abstractions::OrderSide>(order->Side);
    if (!side) throw InvalidOperationException(prefix + " leg " + label + " has invalid side '" + order->Side + "'.");

    auto leg = MapStoredLeg(*order);
    if (!leg) throw InvalidOperationException(prefix + " leg " + label + " is no leg of a set.");
    leg->Status = OrderStatus::Opened;
    return *leg;
}

// No value means that the side is unreadable or the role is neither A nor B. Other gaps do not
// reject the row, so legs in states other than Opened can be mapped too.
std::optional<HedgingLeg> LedgerDomainMapper::MapStoredLeg(const OrderRecord& order) {
    const auto role = Core::TryParseEnum<OrderRole>(order.Role);
    const auto side = Core::TryParseEnum<Platforms::Abstractions::OrderSide>(order.Side);
    if (!side || (role != OrderRole::A && role != OrderRole::B)) return std::nullopt;
    HedgingLeg leg;
    leg.Role = *role;
    leg.AccountId = order.AccountId.ToString();
    leg.Symbol = order.Symbol.ToString();
    leg.Side = *side;
    leg.RequestedVolume = order.RequestedVolume;
    // An empty ticket text is treated like a missing one, which leaves the leg without an order id
    // instead of with an empty one.
    if (order.PlatformOrderId && !order.PlatformOrderId->empty()) leg.PlatformOrderId = Core::OrderId(*order.PlatformOrderId);
    leg.FilledVolume = order.FilledVolume;
    leg.FilledPrice = order.FilledPrice;
    // A status text that names no status becomes Unknown and does not fail the mapping.
    // MapRequiredLeg has already insisted on Opened and sets it again on the result.
    leg.Status = OrderStatusNames.TryParse(order.Status).value_or(OrderStatus::Unknown);
    leg.CreatedAt = order.CreatedAt;
    // Not taken from the row: a mapped leg starts its count of close attempts afresh.
    leg.CloseAttempts = 0;
    leg.RequestedPrice = order.RequestedPrice;
    leg.ClosePrice = order.ClosePrice;
    leg.Profit = order.Profit;
    leg.Commission = order.Commission;
    leg.Swap = order.Swap;
    leg.ClosedVolume = order.ClosedVolume;
    leg.OpenedAt = order.OpenedAt;
    leg.ClosedAt = order.ClosedAt;
    leg.FailureCode = order.FailureCode;
    leg.FailureMessage = order.FailureMessage;
    return leg;
}

} // namespace Norv::Vorerev::Engine
