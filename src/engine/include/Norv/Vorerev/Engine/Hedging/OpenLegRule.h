#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <optional>

namespace Norv::Vorerev::Engine {

// The one rule for an order of a leg: whether it may still hold a position at its broker, and
// what it is worth. An open leg is worth its broker's live profit; a closed one its realised
// figures, never a mark at today's market. Every question of the engine about open legs (what a
// stop or a detach waits for, what a reconnect reads back, what a close may be sent for, what
// the close rule is given) asks here, and the restart's classification and the screens may too.
class OpenLegRule {
public:
    OpenLegRule() = delete;

    static bool IsOpen(const HedgingLeg& leg) noexcept { return IsOpenOrderStatus(leg.Status); }
    // A stored row: its status text, exact case; a text that names no status counts as open.
    static bool IsOpen(const State::Repositories::OrderRecord& order) noexcept {
        return IsOpenOrderStatus(order.Status);
    }

    // Open, and its send may have reached the broker without anyone having seen the position:
    // not sent yet, an outcome the platform could not tell, or acknowledged without a ticket. Such
    // a leg is read back from its broker before anything calls it flat or closes it.
    static bool IsUnconfirmed(const HedgingLeg& leg) noexcept {
        return IsUnconfirmed(leg.Status, leg.PlatformOrderId.has_value());
    }
    // A stored row: a text that names no status is not called settled.
    static bool IsUnconfirmed(const State::Repositories::OrderRecord& order) noexcept {
        const auto status = OrderStatusNames.TryParse(order.Status);
        return !status || IsUnconfirmed(*status, order.PlatformOrderId && !order.PlatformOrderId->empty());
    }
    static bool IsUnconfirmed(OrderStatus status, bool hasTicket) noexcept {
        switch (status) {
        case OrderStatus::Pending:
        case OrderStatus::Unknown: return true;
        case OrderStatus::Submitted: return !hasTicket;  // with a ticket it is closed by the ticket
        case OrderStatus::Opened:
        case OrderStatus::PartiallyFilled:
        case OrderStatus::Closing:
        case OrderStatus::ModifyTpSlPending:
        case OrderStatus::ModifyTpSlFailed:
        case OrderStatus::CloseFailed:
        case OrderStatus::Closed:
        case OrderStatus::OpenFailed: return false;
        }
        return true;
    }

    // Open with a ticket: a close can be sent for it.
    static bool IsClosable(const HedgingLeg& leg) noexcept { return leg.PlatformOrderId && IsOpen(leg); }

    // What the leg is worth now, in the account's currency: an open leg its broker's live profit
    // (none until a mark arrives); a closed leg its realised profit (none while the broker's
    // figure has not arrived: nothing is made up for it); an open the broker refused nothing.
    static std::optional<Norv::Base::Decimal> Profit(const HedgingLeg& leg) {
        if (IsOpen(leg)) {
            return leg.LiveProfit;
        }
        return leg.Status == OrderStatus::Closed ? leg.Profit : std::optional(Norv::Base::Decimal(0));
    }
};

} // namespace Norv::Vorerev::Engine
