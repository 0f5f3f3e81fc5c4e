/*
 * Compares the orders open at a broker account with the rows of the ledger and reports those the
 * ledger cannot account for. A sweep works in a fixed order: read the open rows, book fitting
 * orders on sends whose instance no longer runs, drop orders that a failed or in-flight send may
 * still explain, then list the rest. The result is returned and also replaces the account's entry
 * in a process-wide registry, which is guarded by one mutex and hands out copies.
 */
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"

#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Hedging/SendFit.h"
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace Norv::Vorerev::Engine {

// Matches by ticket only. A row without a ticket cannot match here, so an order belonging to an
// unresolved send would be listed; the sweep filters those out before it calls this.
std::vector<UnrecordedBrokerOrder> FindUnrecordedOrders(
    const Core::AccountId& account, const std::vector<Platforms::Abstractions::PlatformOrderSnapshot>& open,
    const std::vector<State::Repositories::OrderRecord>& ledgerOpen, const std::vector<std::string>& knownTickets) {
    std::vector<UnrecordedBrokerOrder> found;
    for (const auto& order : open) {
        const std::string ticket = order.OrderId.ToString();
        const bool recorded = std::ranges::any_of(ledgerOpen, [&](const State::Repositories::OrderRecord& row) {
            // The account is compared as well, so an equal ticket on a row of another account does
            // not count as a record of this order.
            return row.AccountId == account && row.PlatformOrderId && Core::SameTicket(*row.PlatformOrderId, ticket);
        });
        const bool known = std::ranges::any_of(knownTickets, [&](const std::string& k) { return Core::SameTicket(k, ticket); });
        if (recorded || known) continue;
        found.push_back(UnrecordedBrokerOrder{account, order.OrderId, order.Symbol, order.Side, order.Type, order.Volume,
                                              order.OpenedAt});
    }
    return found;
}

namespace {

// A ticket can be missing in two ways, unset or empty text, and both count the same here.
bool InFlightWithoutTicket(const State::Repositories::OrderRecord& row) {
    return (!row.PlatformOrderId || row.PlatformOrderId->empty()) && OpenLegRule::IsUnconfirmed(row);
}

// A send whose instance stopped before its outcome was known: no loop reads its broker for it any
// more, so an order that fits it is booked on its row (the oldest send first, each order once).
void BookOrdersOfUnwatchedSends(const std::vector<Platforms::Abstractions::PlatformOrderSnapshot>& open,
                                std::vector<State::Repositories::OrderRecord>& ledgerOpen,
                                State::Repositories::IOrdersRepository& orders, Norv::Base::Instant now,
                                const InstanceRuns& instanceRuns, State::Repositories::IStrategyInstancesRepository* instances,
                                std::stop_token token) {
    // These point into ledgerOpen, so that vector must not grow, shrink or be reordered until the
    // loop below is done. Writing through them is what lets the caller see the bookings.
    std::vector<State::Repositories::OrderRecord*> sends;
    for (auto& row : ledgerOpen) {
        if (InFlightWithoutTicket(row) && !instanceRuns(row.StrategyInstanceId)) sends.push_back(&row);
    }
    std::ranges::sort(sends, [](const auto* a, const auto* b) { return a->CreatedAt < b->CreatedAt; });
    std::vector<std::string> taken;
    for (auto* send : sends) {
        for (const auto& order : open) {
            const std::string ticket = order.OrderId.ToString();
            // A ticket already on a ledger row belongs to that row, whichever instance sent it,
            // and cannot be given to a second send.
            const bool claimed =
                std::ranges::any_of(taken, [&](const std::string& t) { return Core::SameTicket(t, ticket); }) ||
                std::ranges::any_of(ledgerOpen, [&](const State::Repositories::OrderRecord& row) {
                    return row.PlatformOrderId && Core::SameTicket(*row.PlatformOrderId, ticket);
                });
            // Opened after the send's late window it may be the owner's own order: listed, never taken.
            const bool withinWindow = Platforms::Abstractions::OnProgramClock(order.OpenedAt, order.BrokerClockAhead) <=
                                      send->CreatedAt + LateExecutionWindow + Platforms::Abstractions::BrokerClockAllowance;
            // The time test sets only an upper limit: an order opened long before the send passes
            // it and is left to FitsSend to judge.
            if (claimed || !withinWindow || !FitsSend(order, *send)) {
                continue;
            }
            // The changes go into a copy that replaces the row only after the writes below return.
            // If one of them throws, the row in memory still shows the send as unresolved.
            auto booked = *send;
            booked.PlatformOrderId = ticket;
            booked.Status = ToString(OrderStatus::Opened);
            // Volume and price come from the broker's order, not from what the send requested, so
            // the row shows what was really opened.
            booked.FilledVolume = order.Volume;
            booked.FilledPrice = order.OpenPrice;
            booked.OpenedAt = order.OpenedAt;
            booked.UpdatedAt = now;
            orders.Upsert(booked, token);
            // An instance is never ended while a row of it holds an open leg.
            if (instances) HeldEnd::Hold(*instances, booked.StrategyInstanceId, now, token);
            *send = std::move(booked);
            taken.push_back(ticket);
            // One send takes at most one order; a second fitting order stays free for the next
            // send or for the list.
            break;
        }
    }
}

} // namespace

// The broker is asked before the ledger is read. An order recorded between the two reads is then
// found in the ledger; the other way round it could be listed although it has a row.
std::vector<UnrecordedBrokerOrder> SweepBrokerAccount(ICommandExecutor& commands,
                                                      State::Repositories::IOrdersRepository& orders,
                                                      const Core::AccountId& account, Norv::Base::Instant now,
                                                      std::stop_token token) {
    auto open = commands.QueryOpenOrders(account, token);
    return SweepBrokerAccount(std::move(open), orders, account, now, token);
}

// The snapshot is taken by value because orders are erased from it below.
std::vector<UnrecordedBrokerOrder> SweepBrokerAccount(std::vector<Platforms::Abstractions::PlatformOrderSnapshot> open,
                                                      State::Repositories::IOrdersRepository& orders,
                                                      const Core::AccountId& account, Norv::Base::Instant now,
                                                      std::stop_token token, const InstanceRuns& instanceRuns,
                                                      State::Repositories::IStrategyInstancesRepository* instances) {
    auto ledgerOpen = orders.ListOpenByAccount(account, token);
    // Has to run before the filter and the search: it also updates ledgerOpen, so a freshly booked
    // ticket counts as recorded further down. Without instanceRuns there is no telling whether a
    // send is still watched, so nothing is booked.
    if (instanceRuns) BookOrdersOfUnwatchedSends(open, ledgerOpen, orders, now, instanceRuns, instances, token);
    // Sends that were marked failed and have no ticket. The broker may still have carried one out,
    // which is why they can explain an open order for a while.
    const auto failures = orders.ListUnticketedFailuresByAccount(account, token);
    // Left to the watch of that send, whose own test this is: not listed as unrecorded.
    std::erase_if(open, [&](const Platforms::Abstractions::PlatformOrderSnapshot& order) {
        // The age is measured from the send to now, not to the order's opening. Once the window
        // has passed, the failed send no longer hides a fitting order and the next sweep can list
        // it.
        const bool lateExecution = std::ranges::any_of(failures, [&](const State::Repositories::OrderRecord& send) {
            return now - send.CreatedAt <= LateExecutionWindow && FitsSend(order, send);
        });
        // Unlike the failures above, a row still open in the ledger without a ticket holds back a
        // fitting order whatever its age.
        const bool inFlight = std::ranges::any_of(ledgerOpen, [&](const State::Repositories::OrderRecord& send) {
            // One whose instance stopped had its chance to be booked above.
            const bool bookable = instanceRuns && InFlightWithoutTicket(send) && !instanceRuns(send.StrategyInstanceId);
            return (!send.PlatformOrderId || send.PlatformOrderId->empty()) && !bookable && FitsSend(order, send);
        });
        return lateExecution || inFlight;
    });
    // No extra tickets are needed, since the booked ones already stand on their rows in
    // ledgerOpen.
    auto found = FindUnrecordedOrders(account, open, ledgerOpen, {});
    // Also called with an empty result, which clears what an earlier sweep stored for this
    // account.
    UnrecordedBrokerOrders::Replace(account, found);
    return found;
}

namespace {

// Mutex guards ByAccount, whose key is the text form of the account id.
struct Registry {
    std::mutex Mutex;
    std::map<std::string, std::vector<UnrecordedBrokerOrder>> ByAccount;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

// Swaps the whole list and merges nothing. An empty list removes the key, so the map holds only
// accounts that have something to show.
void UnrecordedBrokerOrders::Replace(const Core::AccountId& account, std::vector<UnrecordedBrokerOrder> orders) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    if (orders.empty()) {
        registry.ByAccount.erase(account.ToString());
    } else {
        registry.ByAccount[account.ToString()] = std::move(orders);
    }
}

// Returns a copy made under the lock, so the caller can read it while a sweep replaces the
// original. An account without an entry gives an empty list.
std::vector<UnrecordedBrokerOrder> UnrecordedBrokerOrders::Of(const Core::AccountId& account) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    const auto it = registry.ByAccount.find(account.ToString());
    return it == registry.ByAccount.end() ? std::vector<UnrecordedBrokerOrder>{} : it->second;
}

std::vector<UnrecordedBrokerOrder> UnrecordedBrokerOrders::All() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    std::vector<UnrecordedBrokerOrder> all;
    // Orders come out grouped by account, in the sorted order of the account texts.
    for (const auto& [account, orders] : registry.ByAccount) all.insert(all.end(), orders.begin(), orders.end());
    return all;
}

void UnrecordedBrokerOrders::Forget() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    registry.ByAccount.clear();
}

} // namespace Norv::Vorerev::Engine
