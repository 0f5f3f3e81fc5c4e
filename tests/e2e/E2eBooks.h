#pragma once

// The trader's invariant over two servers' books and the ledger, shared by the storm and the
// scenarios: every position a server holds is one the ledger knows, in the state the ledger says;
// every position the ledger holds open is at its server; no set sent a leg twice; an ended instance
// holds nothing open.

#include "E2eFixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Norv::E2eTesting {

// What the ledger or a server holds for one ticket of one account.
struct Held {
    std::string Symbol, Side;
    Decimal Volume;
    bool operator==(const Held&) const = default;
};
using Book = std::map<long long, Held>;  // by ticket

inline std::string ToText(const Held& held) { return held.Side + " " + held.Volume.ToString() + " " + held.Symbol; }

inline bool IsOpenInLedger(const std::string& status) {
    return status == "Opened" || status == "PartiallyFilled" || status == "Closing" || status == "ModifyTpSlPending" ||
           status == "ModifyTpSlFailed";
}
inline bool IsInFlight(const std::string& status) {
    return status == "Pending" || status == "Submitted" || status == "Closing";
}
// A leg whose outcome the ledger still waits for.
inline bool IsWaiting(const std::string& status) {
    return status == "Pending" || status == "Submitted" || status == "Unknown";
}

// The first thing that does not hold, or nothing. `orders` are every order of the instances
// checked; `parked` names the instances a restart left to the user without running them: legs of
// theirs still waiting for an outcome may match a server order of the same kind (theirs to
// resolve, as after a crash), and a ticket of theirs a server closed meanwhile is the user's to book.
inline std::optional<std::string> BooksDiverge(const std::vector<Repos::OrderRecord>& orders,
                                               const std::vector<Repos::StrategyInstanceRecord>& instances,
                                               const SimBroker& brokerA, const SimBroker& brokerB,
                                               const std::function<bool(const std::string&)>& parked) {
    std::ostringstream out;
    const char* accounts[2] = {AccountA, AccountB};
    const SimBroker* brokers[2] = {&brokerA, &brokerB};
    for (int s = 0; s < 2; ++s) {
        Book server, ledger;
        std::set<long long> parkedTickets;
        std::map<long long, const Repos::OrderRecord*> rows;  // the ledger's last row for a ticket
        for (const auto& [ticket, order] : brokers[s]->OpenOrders()) {
            server[std::stoll(ticket)] = Held{order.at("symbol").get<std::string>(),
                                              order.at("type").get<int>() == 0 ? "Buy" : "Sell",
                                              D(order.at("lots").get<std::string>())};
        }
        std::vector<const Repos::OrderRecord*> waiting;
        for (const auto& order : orders) {
            if (order.AccountId.ToString() != accounts[s]) continue;
            const bool isParked = parked && parked(order.StrategyInstanceId);
            if (!order.PlatformOrderId) {
                if (isParked && IsWaiting(order.Status)) waiting.push_back(&order);
                continue;
            }
            const long long ticket = std::stoll(*order.PlatformOrderId);
            // A ticket the ledger stored is held while its outcome is awaited.
            const bool open = IsOpenInLedger(order.Status) || order.Status == "Submitted" ||
                              (isParked && IsWaiting(order.Status));
            if (!rows.contains(ticket) || open) rows[ticket] = &order;
            if (!open) continue;
            if (ledger.contains(ticket)) {
                out << accounts[s] << " #" << ticket << ": two ledger orders hold it open: " << order;
                return out.str();
            }
            ledger[ticket] = Held{order.Symbol.ToString(), order.Side, order.FilledVolume.value_or(order.RequestedVolume)};
            if (isParked) parkedTickets.insert(ticket);
        }
        std::set<long long> tickets;
        for (const auto& [ticket, held] : server) tickets.insert(ticket);
        for (const auto& [ticket, held] : ledger) tickets.insert(ticket);
        for (const long long ticket : tickets) {
            const auto atServer = server.find(ticket);
            const auto inLedger = ledger.find(ticket);
            if (atServer != server.end() && inLedger != ledger.end() && atServer->second == inLedger->second) continue;
            if (atServer == server.end() && parkedTickets.contains(ticket)) continue;
            if (atServer != server.end() && inLedger == ledger.end()) {
                const auto leg = std::find_if(waiting.begin(), waiting.end(), [&](const Repos::OrderRecord* order) {
                    return Held{order->Symbol.ToString(), order->Side, order->RequestedVolume} == atServer->second;
                });
                if (leg != waiting.end()) {
                    waiting.erase(leg);
                    continue;
                }
            }
            out << accounts[s] << " #" << ticket << ": server "
                << (atServer != server.end() ? "holds " + ToText(atServer->second) : std::string("holds nothing"))
                << ", ledger ";
            if (inLedger != ledger.end()) {
                out << "holds " << ToText(inLedger->second);
            } else if (rows.contains(ticket)) {
                out << "holds it as " << rows[ticket]->Status;
            } else {
                out << "never recorded it";
            }
            if (rows.contains(ticket)) out << "\n  ledger row: " << *rows[ticket];
            return out.str();
        }
    }
    // One decision, one set: no leg of a set was sent twice.
    std::map<std::pair<std::string, std::string>, int> legs;
    for (const auto& order : orders) {
        if (order.PlatformOrderId && ++legs[{order.ExecutionSetId, order.Role}] > 1) {
            out << "set " << order.ExecutionSetId << " holds two orders for its leg " << order.Role << ": " << order;
            return out.str();
        }
    }
    // Running, parked for the user, or ended with nothing open.
    for (const auto& instance : instances) {
        if (instance.Lifecycle != "Ended") continue;
        for (const auto& order : orders) {
            if (order.StrategyInstanceId == instance.Id && order.Status != "Closed" && order.Status != "OpenFailed") {
                out << "instance " << instance.Id << " ended (" << instance.Status << ") with an order " << order.Status
                    << ": " << order;
                return out.str();
            }
        }
    }
    return std::nullopt;
}

// The same over a rig's own instances, which the program runs or a stop parked (none left by a restart).
inline std::optional<std::string> BooksDiverge(Rig& rig) {
    std::vector<Repos::OrderRecord> orders;
    std::vector<Repos::StrategyInstanceRecord> instances;
    for (const auto& instance : rig.App->Instances->ListRecent(100000)) {
        for (auto& order : rig.App->Orders->ListByInstance(instance.Id)) orders.push_back(std::move(order));
        instances.push_back(instance);
    }
    return BooksDiverge(orders, instances, *rig.BrokerA, *rig.BrokerB, {});
}

} // namespace Norv::E2eTesting
