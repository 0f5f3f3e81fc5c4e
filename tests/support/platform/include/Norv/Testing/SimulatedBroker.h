#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderCloseReason.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Testing {

// An in-process broker behind one FakePlatform per account, for scenario tests of the strategy.
// Nothing happens on its own: quotes, fills and broker-side closes come from the test, or from
// the clock when a fill delay is set (fills then fire on the thread that advances the clock).
//
// Orders: preflights are allowed unless scripted. A market submit is answered Submitted with a
// fresh ticket and no fill (rejected when the account has no price of the symbol, or for another
// order type); the fill comes later as a Filled order event at the ask (buy) or bid (sell) of that
// moment. A close is done at the opposite price (bid for a buy, ask for a sell) with profit
// (close - open) x direction x volume x contract size, the contract size being the platform's
// symbol ContractSize (1 when unknown); the platform's CalculateOrderProfit uses the same formula.
// A TP/SL change is stored on the order and never triggers by itself: use CloseByBroker.
// The open-order query lists filled, still open orders with their floating profit.
//
// Connection: an account not Connected reaches no order operation or query (the platform answers
// a send Rejected, a change or close Disconnected, and throws PlatformException for a preflight or a
// query), and quotes and order events raised while it is away are lost, as a real client would miss
// them; the open-order query shows the broker's state once it is back.
//
// The platform's own scripting (Enqueue..., EnqueueFailure, Block) still comes before the broker,
// so a test can make one query fail or hold one call at a door. Thread-safe; events are raised
// outside the broker's lock. Destroy it after the code under test has stopped calling it.
class SimulatedBroker {
public:
    using AccountId = Vorerev::Core::AccountId;
    using OrderId = Vorerev::Core::OrderId;
    using Symbol = Vorerev::Core::Symbol;
    using OrderSide = Vorerev::Platforms::Abstractions::OrderSide;
    using OrderCloseReason = Vorerev::Platforms::Abstractions::OrderCloseReason;
    using CloseOrderStatus = Vorerev::Platforms::Abstractions::CloseOrderStatus;
    using PlatformConnectionState = Vorerev::Platforms::Abstractions::PlatformConnectionState;
    using QuoteTick = Vorerev::Platforms::Abstractions::QuoteTick;

    enum class OrderState {
        // Submitted, not filled yet.
        Pending,
        Open,
        Closed,
        // Refused after the submit (RejectOrder); never opened.
        Rejected,
    };

    // One order as the broker holds it.
    struct Order {
        AccountId Account{};
        OrderId Ticket{};
        Vorerev::Core::Symbol Symbol{};
        OrderSide Side = OrderSide::Buy;
        // Still open; the requested volume until a close takes part of it.
        Base::Decimal Volume{};
        Base::Decimal RequestedVolume{};
        OrderState State = OrderState::Pending;
        Base::Instant SubmittedAt{};
        std::optional<Base::Decimal> OpenPrice{};
        std::optional<Base::Instant> OpenedAt{};
        std::optional<Base::Decimal> StopLoss{};
        std::optional<Base::Decimal> TakeProfit{};
        // Price and time of the last (partial) close.
        std::optional<Base::Decimal> ClosePrice{};
        std::optional<Base::Instant> ClosedAt{};
        Base::Decimal ClosedVolume{};
        // Sum over all (partial) closes.
        Base::Decimal RealisedProfit{};
        std::optional<OrderCloseReason> CloseReason{};
    };

    explicit SimulatedBroker(std::shared_ptr<Base::ITimeProvider> clock);
    ~SimulatedBroker();

    SimulatedBroker(const SimulatedBroker&) = delete;
    SimulatedBroker& operator=(const SimulatedBroker&) = delete;

    // ---- Accounts
    // Creates the account's platform in the given state, its orders answered by this broker.
    std::shared_ptr<FakePlatform> AddAccount(const AccountId& account,
                                             PlatformConnectionState state = PlatformConnectionState::Connected);
    // The platform of an added account; ArgumentException for any other.
    std::shared_ptr<FakePlatform> Platform(const AccountId& account) const;
    // From now on each account numbers its own orders from 5000001, as separate brokers do, so
    // two accounts can hold the same ticket; by default one count runs across all accounts.
    void NumberTicketsPerAccount();

    // ---- Quotes
    // Sets the account's price of the symbol, stamped now, and pushes it to the platform's quote stream.
    void SetQuote(const AccountId& account, const Symbol& symbol, Base::Decimal bid, Base::Decimal ask);
    // The account's latest price of the symbol.
    std::optional<QuoteTick> LastQuote(const AccountId& account, const Symbol& symbol) const;
    // A live feed: every 250 ms of the clock each account's latest price of each symbol again,
    // stamped then, as a broker keeps quoting; while `running` answers true (always when empty).
    // Published on the thread that moves the clock: a subscriber only queues it. Frozen accounts
    // (a feed gone quiet, a black hole) send nothing and their last price ages.
    void KeepQuoting(std::function<bool()> running = {});
    void StopQuoting();
    void FreezeQuotes(const AccountId& account, bool frozen = true);

    // ---- Fills
    // Fill each later submit this long after it on the clock; nullopt (the default) holds fills for FillPending.
    void SetFillDelay(std::optional<Base::TimeSpan> delay);
    // Fills every pending order of every account, in submit order, at the current prices; returns how many.
    std::size_t FillPending();
    // Fills one pending order now; InvalidOperationException unless it is pending.
    void Fill(const AccountId& account, const OrderId& ticket);
    // Blocks until the account has answered at least `count` submits (any outcome; a call refused
    // by the platform as not connected never reaches the broker). OperationCanceledException on stop.
    void WaitForSubmits(const AccountId& account, std::size_t count, std::stop_token token = {}) const;
    // Blocks until the account has answered at least `count` close requests (any outcome).
    void WaitForCloses(const AccountId& account, std::size_t count, std::stop_token token = {}) const;
    // Whether a close the client asked for also raises a Closed order event (reason User); off by default.
    void SetRaiseEventsForClientCloses(bool raise);

    // ---- Scripted answers, per account, first in first out
    // The next preflight answers not allowed with this message.
    void RejectNextPreflight(const AccountId& account, std::string message);
    // The next submit answers Rejected with this message; no order is made.
    void RejectNextSubmit(const AccountId& account, std::string message);
    // The next submit answers Unknown without ticket; with placedAnyway the order exists and fills as usual.
    void TimeOutNextSubmit(const AccountId& account, bool placedAnyway = false);
    // The next submit is placed (it fills as usual) but the link drops before its reply: the platform
    // publishes Reconnecting and the submit answers Unknown without ticket.
    void LoseNextSubmitReply(const AccountId& account);
    // The next close takes only this volume (PartiallyClosed); the rest stays open under the same ticket.
    void PartiallyCloseNext(const AccountId& account, Base::Decimal volume);
    // The next close is carried out but its reply is lost: it answers Timeout. With dropsLink the
    // reply is lost with the link: the platform publishes Reconnecting first and the close
    // answers Unknown.
    void LoseNextCloseReply(const AccountId& account, bool dropsLink = false);
    // The next close answers this status (Rejected, Timeout, Disconnected, OrderNotFound) and closes nothing.
    void FailNextClose(const AccountId& account, CloseOrderStatus status,
                       std::optional<std::string> message = std::nullopt);

    // ---- What the broker does on its own
    // Refuses a pending order: a Rejected order event with the message; the order never opens.
    void RejectOrder(const AccountId& account, const OrderId& ticket, std::string message);
    // Closes an open order at the opposite price for this reason (StopLoss, Liquidation, Broker, ...):
    // a Closed order event, followed by a Liquidation event for a liquidation.
    void CloseByBroker(const AccountId& account, const OrderId& ticket, OrderCloseReason reason);
    // The connection drops: the platform publishes this state (Reconnecting, as a real one does, or Disconnected).
    void DropConnection(const AccountId& account,
                        PlatformConnectionState state = PlatformConnectionState::Reconnecting);
    // The connection is back: the platform publishes Connected.
    void RegainConnection(const AccountId& account);
    // The account's server restarts without its book: its orders are gone without a notice, and
    // it numbers its orders from its first ticket again. Needs NumberTicketsPerAccount.
    void LoseBook(const AccountId& account);

    // ---- The broker's view
    // Every order of the account, in submit order.
    std::vector<Order> Orders(const AccountId& account) const;
    // One order; nullopt for an unknown ticket.
    std::optional<Order> FindOrder(const AccountId& account, const OrderId& ticket) const;
    // Tickets of the account's pending orders, in submit order.
    std::vector<OrderId> PendingTickets(const AccountId& account) const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace Norv::Testing
