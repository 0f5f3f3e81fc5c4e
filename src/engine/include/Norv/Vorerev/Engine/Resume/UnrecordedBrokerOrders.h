#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Engine/Commands/ICommandExecutor.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// An order open at a bound account's broker that the ledger does not hold as open: perhaps the
// user's own, perhaps one this program lost. It is shown ("open at the broker, not recorded by
// this program"), and nothing here ever closes it.
struct UnrecordedBrokerOrder {
    Core::AccountId Account;
    Core::OrderId Ticket;
    Core::Symbol Symbol;
    Platforms::Abstractions::OrderSide Side = Platforms::Abstractions::OrderSide::Buy;
    Platforms::Abstractions::OrderType Type = Platforms::Abstractions::OrderType::Market;
    Norv::Base::Decimal Lots;
    Norv::Base::Instant OpenedAt;  // the broker's own time

    bool operator==(const UnrecordedBrokerOrder&) const = default;
};

// The one comparison: the account's open orders the broker listed, less every one a ledger row
// of the account holds as open (same ticket) and every one this run already knows by ticket.
std::vector<UnrecordedBrokerOrder> FindUnrecordedOrders(const Core::AccountId& account,
                                                        const std::vector<Platforms::Abstractions::PlatformOrderSnapshot>& open,
                                                        const std::vector<State::Repositories::OrderRecord>& ledgerOpen,
                                                        const std::vector<std::string>& knownTickets);

// The host's sweep of one bound account, run after a restart, a restore and a reconnect: reads
// the account's open orders and the ledger's rows, lists (UnrecordedBrokerOrders) every open order
// no row holds as open, and returns them; it closes nothing. An order that may still be a late
// execution of a send the ledger holds as never opened (same symbol, side and lots, within the
// send's window) is left to the instance that watches that send. A failed read throws, and the
// account's list stays as it was.
std::vector<UnrecordedBrokerOrder> SweepBrokerAccount(ICommandExecutor& commands,
                                                      State::Repositories::IOrdersRepository& orders,
                                                      const Core::AccountId& account, Norv::Base::Instant now,
                                                      std::stop_token token = {});
// Whether the instance of that id runs now (its loop watches its own sends).
using InstanceRuns = std::function<bool(const std::string& instanceId)>;
// The same over open orders already read from the account's broker (a resume's read, a
// session's read after a connect). A send of the ledger still in flight without its ticket
// (same symbol, side and lots) is its own order, not an unrecorded one. When its instance no
// longer runs (stopped or ended while the send was unsettled: nothing watches it), an order that
// fits the send (opened after it) is booked on the send's row, opened, for the user to see and
// close there; it is never closed here. Without instanceRuns no row is booked. With instances, an
// ended instance a row is booked open on waits with its end held (HeldEnd) until that order closes.
std::vector<UnrecordedBrokerOrder> SweepBrokerAccount(std::vector<Platforms::Abstractions::PlatformOrderSnapshot> open,
                                                      State::Repositories::IOrdersRepository& orders,
                                                      const Core::AccountId& account, Norv::Base::Instant now,
                                                      std::stop_token token = {}, const InstanceRuns& instanceRuns = {},
                                                      State::Repositories::IStrategyInstancesRepository* instances = nullptr);

// How long after its send a broker may still carry out an order called never opened.
inline constexpr Norv::Base::TimeSpan LateExecutionWindow = Norv::Base::TimeSpan::FromMinutes(5);

// What the last sweep of each account found, for the window to show on the account and on every
// instance that uses it. Process-wide, as the accounts are: each sweep of an account replaces its
// list (an order closed by the user or recorded since drops out).
class UnrecordedBrokerOrders {
public:
    static void Replace(const Core::AccountId& account, std::vector<UnrecordedBrokerOrder> orders);
    static std::vector<UnrecordedBrokerOrder> Of(const Core::AccountId& account);
    static std::vector<UnrecordedBrokerOrder> All();
    // Another ledger is in use (a restore): the next sweeps find them again.
    static void Forget();
};

} // namespace Norv::Vorerev::Engine
