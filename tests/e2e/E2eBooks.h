#pragma once

// The trader's invariant over two servers' books and the ledger, shared by the storm and the
// scenarios: every position a server holds is one the ledger knows, in the state the ledger says;
// every position the ledger holds open is at its server; no set sent a leg twice; an ended instance
// holds nothing open. Also the storm's looks while it runs (what one server and the ledger disagree
// on right now) and its comparison of closed figures with the server's own record of its closes.

#include "E2eFixture.h"

#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Hedging/SendFit.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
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

// A call of the program's to its broker still out: a send or a close the ledger waits to hear of.
// A text that names no status counts as out, as nothing says it ended.
inline bool IsInFlight(const std::string& stored) {
    const auto status = Engine::OrderStatusNames.TryParse(stored);
    if (!status) return true;
    switch (*status) {
    case Engine::OrderStatus::Pending:
    case Engine::OrderStatus::Submitted:
    case Engine::OrderStatus::Closing: return true;
    case Engine::OrderStatus::Opened:
    case Engine::OrderStatus::PartiallyFilled:
    case Engine::OrderStatus::ModifyTpSlPending:
    case Engine::OrderStatus::ModifyTpSlFailed:
    case Engine::OrderStatus::CloseFailed:
    case Engine::OrderStatus::Unknown:
    case Engine::OrderStatus::Closed:
    case Engine::OrderStatus::OpenFailed: return false;
    }
    return true;
}

// Whether a server's open order can be what a ticketless leg's send opened, by the program's own
// rule: the leg's symbol, side and volume, opened after the leg was written on the program's clock.
// `clockSlack` is how far that server's clock runs behind the host's.
inline bool FitsLegsSend(const VorerevAPI::MT4Server::Protocol::Json& order, const Repos::OrderRecord& leg,
                         TimeSpan clockSlack) {
    namespace Abs = Vorerev::Platforms::Abstractions;
    Abs::PlatformOrderSnapshot snapshot;
    snapshot.Type = Abs::OrderType::Market;
    snapshot.Symbol = Vorerev::Core::Symbol(order.at("symbol").get<std::string>());
    snapshot.Side = order.at("type").get<int>() == 0 ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    snapshot.Volume = D(order.at("lots").get<std::string>());
    snapshot.OpenedAt = VorerevAPI::MT4Server::Protocol::ReadTime(order.at("openTime"));
    snapshot.BrokerClockAhead = TimeSpan() - clockSlack;
    const auto side = leg.Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    return Engine::FitsSend(snapshot, leg.Symbol.ToString(), side, leg.RequestedVolume, leg.CreatedAt);
}

// The first thing that does not hold, or nothing. `orders` are every order of the instances
// checked; `parked` names the instances a restart left to the user without running them: legs of
// theirs still waiting for an outcome may each match one server order that fits their own send (the
// same symbol, side and volume, opened after the leg was written, less `clockSlack` for a server
// whose clock runs behind; theirs to resolve, as after a crash), and a ticket of theirs a server
// closed meanwhile is the user's to book.
inline std::optional<std::string> BooksDiverge(const std::vector<Repos::OrderRecord>& orders,
                                               const std::vector<Repos::StrategyInstanceRecord>& instances,
                                               const SimBroker& brokerA, const SimBroker& brokerB,
                                               const std::function<bool(const std::string&)>& parked,
                                               const std::array<TimeSpan, 2>& clockSlack = {}) {
    std::ostringstream out;
    const char* accounts[2] = {AccountA, AccountB};
    const SimBroker* brokers[2] = {&brokerA, &brokerB};
    for (int s = 0; s < 2; ++s) {
        Book server, ledger;
        std::set<long long> parkedTickets;
        std::map<long long, const Repos::OrderRecord*> rows;  // the ledger's last row for a ticket
        const auto listedOrders = brokers[s]->OpenOrders();
        for (const auto& [ticket, order] : listedOrders) {
            server[std::stoll(ticket)] = Held{order.at("symbol").get<std::string>(),
                                              order.at("type").get<int>() == 0 ? "Buy" : "Sell",
                                              D(order.at("lots").get<std::string>())};
        }
        std::vector<const Repos::OrderRecord*> waiting;
        for (const auto& order : orders) {
            if (order.AccountId.ToString() != accounts[s]) continue;
            const bool isParked = parked && parked(order.StrategyInstanceId);
            if (!order.PlatformOrderId) {
                if (isParked && Engine::OpenLegRule::IsUnconfirmed(order)) waiting.push_back(&order);
                continue;
            }
            const long long ticket = std::stoll(*order.PlatformOrderId);
            // The program's own rule: a close refused or an outcome not yet read still holds the ticket.
            const bool open = Engine::IsOpenOrderStatus(order.Status);
            if (!rows.contains(ticket) || open) rows[ticket] = &order;
            if (!open) continue;
            if (ledger.contains(ticket)) {
                out << accounts[s] << " #" << ticket << ": two ledger orders hold it open: " << order;
                return out.str();
            }
            // What is still open of it: parts its closes took off are the broker's no more.
            ledger[ticket] = Held{order.Symbol.ToString(), order.Side, Engine::ClosedParts::Remaining(order)};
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
                // Only an order that fits the leg's own send: opened after the leg was written, once.
                const auto& listed = listedOrders.at(std::to_string(ticket));
                const auto leg = std::find_if(waiting.begin(), waiting.end(), [&](const Repos::OrderRecord* order) {
                    return FitsLegsSend(listed, *order, clockSlack[s]);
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
            if (order.StrategyInstanceId == instance.Id && Engine::IsOpenOrderStatus(order.Status)) {
                out << "instance " << instance.Id << " ended (" << instance.Status << ") with an order " << order.Status
                    << ": " << order;
                return out.str();
            }
        }
    }
    return std::nullopt;
}

// ---- while the storm runs ----

// Something one server's book and the ledger disagree on right now: a server order the ledger holds
// neither open nor in flight, or a ledger-open ticket the server does not hold. Keyed so the same
// disagreement is recognised from one look to the next.
struct Stray {
    std::string Key;
    std::string What;
};

// The disagreements of one server's open orders with the ledger's orders of its account that are not
// finished (`ledgerOpen`, as the ledger lists them). A ticketless leg still waiting for its outcome
// stands for one server order that fits its own send: the same symbol, side and volume, opened no
// earlier than the leg was written (less `clockSlack`, a server clock running behind), once. A ticket
// of an instance no longer run (`heldForUser`) that its server closed meanwhile is the user's to book.
inline std::vector<Stray> StraysNow(const char* account, const SimBroker& broker,
                                    const std::vector<Repos::OrderRecord>& ledgerOpen, TimeSpan clockSlack,
                                    const std::function<bool(const std::string&)>& heldForUser) {
    std::vector<Stray> strays;
    std::map<std::string, const Repos::OrderRecord*> held;  // by ticket
    std::vector<const Repos::OrderRecord*> waiting;
    for (const auto& order : ledgerOpen) {
        if (!Engine::IsOpenOrderStatus(order.Status)) continue;
        if (order.PlatformOrderId) {
            held[*order.PlatformOrderId] = &order;
        } else if (Engine::OpenLegRule::IsUnconfirmed(order)) {
            waiting.push_back(&order);
        }
    }
    const auto open = broker.OpenOrders();
    for (const auto& [ticket, order] : open) {
        if (held.contains(ticket)) continue;
        const Held atServer{order.at("symbol").get<std::string>(), order.at("type").get<int>() == 0 ? "Buy" : "Sell",
                            D(order.at("lots").get<std::string>())};
        const auto& listed = order;
        const auto leg = std::find_if(waiting.begin(), waiting.end(), [&](const Repos::OrderRecord* candidate) {
            return FitsLegsSend(listed, *candidate, clockSlack);
        });
        if (leg != waiting.end()) {
            waiting.erase(leg);
            continue;
        }
        strays.push_back({std::string(account) + " server #" + ticket,
                          std::string(account) + " #" + ticket + ": the server holds " + ToText(atServer) +
                              ", the ledger holds no open or in-flight order for it"});
    }
    for (const auto& [ticket, order] : held) {
        if (open.contains(ticket) || heldForUser(order->StrategyInstanceId)) continue;
        std::ostringstream what;
        what << account << " #" << ticket << ": the ledger holds it " << order->Status
             << ", the server does not hold it\n  ledger row: " << *order;
        strays.push_back({std::string(account) + " ledger #" + ticket + " " + order->Status, what.str()});
    }
    return strays;
}

// The figures of closed tickets, the ledger's against the server's own record of the close.
struct FigureCheck {
    // Figures the ledger does not know, per kind ("closePrice", "profit", "commission", "swap"),
    // and closed tickets the server has no record of closing.
    std::map<std::string, int> Unknown;
    int Compared = 0;
    std::vector<std::string> Differing;  // a known figure that is not the server's
    std::vector<std::string> Unread;     // the ledger rows of the tickets with an unknown figure

    std::string ToString() const {
        std::ostringstream text;
        text << Compared << " closed tickets compared, " << Differing.size() << " differing; unknown:";
        if (Unknown.empty()) text << " none";
        for (const auto& [kind, count] : Unknown) text << " " << kind << " " << count;
        return text.str();
    }
};

// Every ticket the ledger holds closed (over all its rows for that ticket) against the server's
// closes of it, summed over part closes: profit, commission and swap add up; the close price is the
// last part's.
inline void CompareFigures(const char* account, const SimBroker& broker, const std::vector<Repos::OrderRecord>& orders,
                           FigureCheck& check) {
    struct Figures {
        Decimal ClosePrice, Profit, Commission, Swap;
        std::optional<Instant> ClosedAt;
    };
    std::map<std::string, Figures> server;
    for (const auto& part : broker.ClosedOrders()) {
        auto& figures = server[std::to_string(part.at("ticket").get<long long>())];
        figures.ClosePrice = D(part.at("closePrice").get<std::string>());
        figures.Profit += D(part.at("profit").get<std::string>());
        figures.Commission += D(part.at("commission").get<std::string>());
        figures.Swap += D(part.at("swap").get<std::string>());
    }
    struct Booked {
        std::optional<Decimal> ClosePrice, Profit, Commission, Swap;
        bool Known[4] = {true, true, true, true};
        std::optional<Instant> ClosedAt;
        const Repos::OrderRecord* Last = nullptr;
    };
    std::map<std::string, Booked> ledger;
    for (const auto& order : orders) {
        if (order.Status != "Closed" || !order.PlatformOrderId || order.AccountId.ToString() != account) continue;
        auto& booked = ledger[*order.PlatformOrderId];
        const std::optional<Decimal>* figures[4] = {&order.ClosePrice, &order.Profit, &order.Commission, &order.Swap};
        std::optional<Decimal>* sums[4] = {&booked.ClosePrice, &booked.Profit, &booked.Commission, &booked.Swap};
        const bool later = !booked.Last || !booked.ClosedAt || (order.ClosedAt && *order.ClosedAt >= *booked.ClosedAt);
        for (int i = 0; i < 4; ++i) {
            if (!*figures[i]) {
                booked.Known[i] = false;
                continue;
            }
            if (i == 0) {
                if (later) *sums[i] = *figures[i];
            } else {
                *sums[i] = sums[i]->value_or(Decimal()) + **figures[i];
            }
        }
        if (later) {
            booked.ClosedAt = order.ClosedAt;
            booked.Last = &order;
        }
    }
    static const char* kinds[4] = {"closePrice", "profit", "commission", "swap"};
    for (const auto& [ticket, booked] : ledger) {
        const auto atServer = server.find(ticket);
        if (atServer == server.end()) {
            ++check.Unknown["no server record"];
            check.Unread.push_back(std::string(account) + " #" + ticket + " (no server record): " + booked.Last->ToString());
            continue;
        }
        ++check.Compared;
        const Decimal theirs[4] = {atServer->second.ClosePrice, atServer->second.Profit, atServer->second.Commission,
                                   atServer->second.Swap};
        const std::optional<Decimal> ours[4] = {booked.ClosePrice, booked.Profit, booked.Commission, booked.Swap};
        bool unread = false;
        for (int i = 0; i < 4; ++i) {
            if (!booked.Known[i] || !ours[i]) {
                ++check.Unknown[kinds[i]];
                unread = true;
                continue;
            }
            if (*ours[i] == theirs[i]) continue;
            std::ostringstream what;
            what << account << " #" << ticket << ": the ledger's " << kinds[i] << " is " << ours[i]->ToString()
                 << ", the server's " << theirs[i].ToString() << "\n  ledger row: " << *booked.Last;
            for (const auto& part : broker.ClosedOrders()) {
                if (std::to_string(part.at("ticket").get<long long>()) == ticket) what << "\n  server's close: " << part.dump();
            }
            check.Differing.push_back(what.str());
        }
        if (unread) check.Unread.push_back(std::string(account) + " #" + ticket + ": " + booked.Last->ToString());
    }
}

// Every closed order of the instance compared with both servers' records of their closes.
inline FigureCheck CompareWithServers(Rig& rig, const std::string& instanceId) {
    FigureCheck check;
    const auto orders = rig.App->Orders->ListByInstance(instanceId);
    CompareFigures(AccountA, *rig.BrokerA, orders, check);
    CompareFigures(AccountB, *rig.BrokerB, orders, check);
    return check;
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

// A scene's end over its rig: the books agree (what both servers and the ledger hold open), then
// the program is taken down.
inline void EndCheckingTheBooks(std::unique_ptr<Rig>& rig) {
    if (!rig) return;
    if (rig->App) {
        if (const auto breach = BooksDiverge(*rig)) ADD_FAILURE() << *breach << "\n" << rig->Trace();
    }
    rig->ExpectBooksAgree();
    rig.reset();
}

} // namespace Norv::E2eTesting
