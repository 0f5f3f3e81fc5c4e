/*
 * Plays the broker behind a set of FakePlatform objects: it keeps quotes, orders and scripted
 * faults per account and answers the platforms' handlers from that book. An order is submitted as
 * Pending, opens when filled by timer or by hand, and ends Closed or Rejected. One mutex guards
 * the whole book and may be held while a platform's own lock is taken, so platforms call their
 * handlers unlocked. Events, state changes and timer disposal wait until the mutex is released. A
 * symbol needs a quote before orders for it are accepted.
 */
#include "Norv/Testing/SimulatedBroker.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <utility>
#include <variant>

namespace Norv::Testing {

using namespace Vorerev::Platforms::Abstractions;

namespace {

struct RejectSubmit {
    std::string Message;
};
// Scripted submit without a usable reply. PlacedAnyway decides whether an order is in the book
// although the client was told its state is unknown; DropsLink has an effect only for a placed
// order.
struct TimeOutSubmit {
    bool PlacedAnyway = false;
    // The reply is lost with the link rather than waited out.
    bool DropsLink = false;
};
using SubmitScript = std::variant<RejectSubmit, TimeOutSubmit>;

struct PartialClose {
    Base::Decimal Volume;
};
// The close is refused and the order keeps its volume. Message is used when the status ends up as
// a rejection.
struct FailClose {
    CloseOrderStatus Status = CloseOrderStatus::Rejected;
    std::optional<std::string> Message;
};
// The close takes place in the book, but the client gets no confirmation.
struct LoseCloseReply {
    bool DropsLink = false;
};
using CloseScript = std::variant<PartialClose, FailClose, LoseCloseReply>;

std::string RequireMessage(std::string message) {
    if (message.find_first_not_of(" \t\r\n") == std::string::npos) {
        throw Base::ArgumentException("A rejection needs a message.", "message");
    }
    return message;
}

Base::Decimal Direction(OrderSide side) { return side == OrderSide::Buy ? Base::Decimal(1) : Base::Decimal(-1); }

} // namespace

// State shared between the broker and the platforms' handlers. It is held by shared_ptr so that
// handlers and fill timers can refer to it weakly and notice that the broker is gone. Methods that
// take an Account& expect the caller to hold Mutex, and so do Find and ScheduleFill.
struct SimulatedBroker::Impl : std::enable_shared_from_this<SimulatedBroker::Impl> {
    // Sequence numbers run across accounts, which lets FillPending follow the order of submission
    // between books.
    struct Entry {
        std::uint64_t Sequence = 0;
        Order Data;
    };

    // The script queues are used up from the front. The two counters only grow and drive
    // WaitUntilAnswered.
    struct Account {
        std::shared_ptr<FakePlatform> Platform;
        std::map<Vorerev::Core::Symbol, QuoteTick> Quotes;
        std::vector<Entry> Orders;
        std::deque<std::string> PreflightRejections;
        std::deque<SubmitScript> SubmitScripts;
        std::deque<CloseScript> CloseScripts;
        std::size_t SubmitsAnswered = 0;
        std::size_t ClosesAnswered = 0;
        std::uint64_t NextTicket = 5'000'001;  // with TicketsPerAccount
    };

    // Work that reaches outside the broker (events, timers), done after the lock is released.
    using Outbox = std::vector<std::function<void()>>;

    explicit Impl(std::shared_ptr<Base::ITimeProvider> clock) : Clock(std::move(clock)) {}

    std::shared_ptr<Base::ITimeProvider> Clock;
    mutable std::mutex Mutex;
    mutable std::condition_variable_any Changed;
    std::map<AccountId, Account> Accounts;
    std::uint64_t NextTicket = 5'000'001;
    bool TicketsPerAccount = false;
    std::uint64_t NextSequence = 1;
    // Unset means orders stay Pending until Fill or FillPending is called; zero still goes through
    // a timer.
    std::optional<Base::TimeSpan> FillDelay;
    bool RaiseClientCloseEvents = false;
    std::vector<std::unique_ptr<Base::ITimer>> Timers;
    std::unique_ptr<Base::ITimer> Feed;
    std::function<bool()> FeedRunning;
    std::set<AccountId> FrozenFeeds;

    Base::Instant Now() const { return Clock->GetUtcNow(); }

    // Map nodes do not move, so the reference stays good when other accounts are added.
    Account& Find(const AccountId& account) {
        const auto it = Accounts.find(account);
        if (it == Accounts.end()) {
            throw Base::ArgumentException("The broker has no account '" + account.ToString() + "'.", "account");
        }
        return it->second;
    }

    // The pointer goes into a vector and is good until an order is added to that book or the book
    // is cleared, so it must not be kept past the lock.
    static Entry* FindEntry(Account& book, const OrderId& ticket) {
        const auto it = std::find_if(book.Orders.begin(), book.Orders.end(),
                                     [&](const Entry& entry) { return entry.Data.Ticket == ticket; });
        return it == book.Orders.end() ? nullptr : &*it;
    }

    Entry& RequireEntry(Account& book, const AccountId& account, const OrderId& ticket) {
        Entry* entry = FindEntry(book, ticket);
        if (entry == nullptr) {
            throw Base::ArgumentException(
                "The broker has no order '" + ticket.ToString() + "' on account '" + account.ToString() + "'.",
                "ticket");
        }
        return *entry;
    }

    // Falls back to 1 when the platform does not know the symbol or lists a size of zero or less,
    // so profit becomes plain price difference times volume.
    static Base::Decimal ContractSize(const FakePlatform& platform, const Vorerev::Core::Symbol& symbol) {
        const auto symbols = platform.Symbols();
        const auto it = symbols->find(symbol.ToString());
        if (it == symbols->end() || it->second.ContractSize <= Base::Decimal()) return Base::Decimal(1);
        return it->second.ContractSize;
    }

    // Needs no broker lock, as it reads nothing but its arguments. Selling 2 at 1.10 and closing
    // at 1.08 with a contract size of 1000 gives (1.08 - 1.10) * -1 * 2 * 1000 = 40.
    static Base::Decimal Profit(const FakePlatform& platform, const Vorerev::Core::Symbol& symbol, OrderSide side,
                                const Base::Decimal& volume, const Base::Decimal& openPrice,
                                const Base::Decimal& closePrice) {
        return (closePrice - openPrice) * Direction(side) * volume * ContractSize(platform, symbol);
    }

    // The price a position of this side closes at.
    static Base::Decimal ClosingPrice(const QuoteTick& quote, OrderSide side) {
        return side == OrderSide::Buy ? quote.Bid : quote.Ask;
    }

    // For paths that cannot go on without a price. Submitting demands a quote and quotes are
    // replaced but not erased, so an order in the book has one.
    const QuoteTick& RequireQuote(Account& book, const Vorerev::Core::Symbol& symbol, const AccountId& account) {
        const auto it = book.Quotes.find(symbol);
        if (it == book.Quotes.end()) {
            throw Base::InvalidOperationException("The broker has no price of " + symbol.ToString() +
                                                  " on account '" + account.ToString() + "'.");
        }
        return it->second;
    }

    // Keeps the platform's open-order answer equal to the broker's book.
    void RefreshOpenOrders(Account& book) {
        std::vector<PlatformOrderSnapshot> open;
        for (const Entry& entry : book.Orders) {
            const Order& order = entry.Data;
            // Pending orders have no open price yet, and closed or rejected ones no longer belong
            // in the list. The dereferences below rely on FillLocked having set OpenPrice and
            // OpenedAt.
            if (order.State != OrderState::Open) continue;
            std::optional<Base::Decimal> profit;
            if (const auto quote = book.Quotes.find(order.Symbol); quote != book.Quotes.end()) {
                profit = Profit(*book.Platform, order.Symbol, order.Side, order.Volume, *order.OpenPrice,
                                ClosingPrice(quote->second, order.Side));
            }
            open.push_back(PlatformOrderSnapshot{.OrderId = order.Ticket,
                                                 .Symbol = order.Symbol,
                                                 .Side = order.Side,
                                                 .Type = OrderType::Market,
                                                 .Volume = order.Volume,
                                                 .OpenPrice = *order.OpenPrice,
                                                 .OpenedAt = *order.OpenedAt,
                                                 .ClosePrice = std::nullopt,
                                                 .ClosedAt = std::nullopt,
                                                 .Profit = profit,
                                                 .CloseReason = std::nullopt});
        }
        book.Platform->SetOpenOrders(std::move(open));
    }

    // An order event reaches the client only while its account is connected.
    static void Raise(Outbox& outbox, const std::shared_ptr<FakePlatform>& platform, OrderEvent event) {
        outbox.push_back([platform, event = std::move(event)] {
            // The state is read when the outbox runs, not when the event is queued. An event that
            // meets a broken link is dropped and not sent later.
            if (platform->State() == PlatformConnectionState::Connected) platform->PublishOrderEvent(event);
        });
    }

    // Call this after releasing Mutex: the actions reach subscribers, who may call the broker
    // again.
    static void Run(Outbox& outbox) {
        for (auto& action : outbox) action();
    }

    // Opens a pending order at the current price; the caller checks that it is Pending. The quote
    // is fetched before the order is touched, so a missing price leaves it unchanged.
    void FillLocked(Account& book, Entry& entry, Outbox& outbox) {
        Order& order = entry.Data;
        const QuoteTick& quote = RequireQuote(book, order.Symbol, order.Account);
        const Base::Instant now = Now();
        order.State = OrderState::Open;
        // A buy opens at the ask and closes at the bid, so a new position starts with the spread
        // as a loss. With 99 bid and 101 ask, a buy of 1 at contract size 1 shows -2.
        order.OpenPrice = order.Side == OrderSide::Buy ? quote.Ask : quote.Bid;
        order.OpenedAt = now;
        RefreshOpenOrders(book);
        Raise(outbox, book.Platform,
              OrderEvent{.OrderId = order.Ticket,
                         .Kind = OrderEventKind::Filled,
                         .OccurredAt = now,
                         .Symbol = order.Symbol,
                         .Side = order.Side,
                         .Volume = order.Volume,
                         .FilledVolume = order.Volume,
                         .Price = order.OpenPrice});
    }

    // Takes `volume` off an open order at the current closing price; returns the price and profit.
    std::pair<Base::Decimal, Base::Decimal> CloseLocked(Account& book, Order& order, const Base::Decimal& volume,
                                                        OrderCloseReason reason) {
        // Throws before the order is changed if there is no price. The caller makes sure that the
        // order is open and that volume does not exceed what remains.
        const Base::Decimal price = ClosingPrice(RequireQuote(book, order.Symbol, order.Account), order.Side);
        const Base::Decimal profit =
            Profit(*book.Platform, order.Symbol, order.Side, volume, *order.OpenPrice, price);
        // An order of 3 closed by 1 at a profit of 10 has Volume 2 and ClosedVolume 1 and stays
        // Open. Closing the other 2 at a profit of 30 gives ClosedVolume 3, RealisedProfit 40 and
        // Closed. Price and time are those of the last part.
        order.Volume -= volume;
        order.ClosedVolume += volume;
        order.RealisedProfit += profit;
        order.ClosePrice = price;
        order.ClosedAt = Now();
        if (order.Volume <= Base::Decimal()) {
            order.State = OrderState::Closed;
            order.CloseReason = reason;
        }
        RefreshOpenOrders(book);
        return {price, profit};
    }

    // Call it after CloseLocked, which sets the ClosedAt read here. The volume is passed in, since
    // order.Volume is already reduced by then.
    static OrderEvent ClosedEvent(const Order& order, const Base::Decimal& volume, const Base::Decimal& price,
                                  const Base::Decimal& profit, OrderCloseReason reason) {
        return OrderEvent{.OrderId = order.Ticket,
                          .Kind = OrderEventKind::Closed,
                          .OccurredAt = *order.ClosedAt,
                          .Symbol = order.Symbol,
                          .Side = order.Side,
                          .Volume = volume,
                          .FilledVolume = std::nullopt,
                          .Price = price,
                          .Profit = profit,
                          .Commission = std::nullopt,
                          .Swap = std::nullopt,
                          .Reason = reason,
                          .Message = std::nullopt};
    }

    // Starts a one-shot timer. The callback holds a weak pointer because Impl owns the timer, and
    // a strong one would keep Impl alive through its own member.
    void ScheduleFill(const AccountId& account, const OrderId& ticket, Base::TimeSpan delay) {
        std::weak_ptr<Impl> weak = weak_from_this();
        Timers.push_back(Clock->CreateTimer(
            [weak, account, ticket] {
                if (auto self = weak.lock()) self->FillIfPending(account, ticket);
            },
            delay, Base::InfiniteTimeSpan));
    }

    // The order may have been filled by hand or rejected since the timer was set, in which case
    // nothing happens.
    void FillIfPending(const AccountId& account, const OrderId& ticket) {
        Outbox outbox;
        {
            std::lock_guard lock(Mutex);
            Account& book = Find(account);
            Entry* entry = FindEntry(book, ticket);
            if (entry == nullptr || entry->Data.State != OrderState::Pending) return;
            FillLocked(book, *entry, outbox);
        }
        Run(outbox);
    }

    // The member pointer picks the submit or close counter, so both waits share this code. Counts
    // run from the creation of the account and not from this call. If a stop request and the last
    // answer coincide, reaching the count wins.
    void WaitUntilAnswered(const AccountId& account, std::size_t Account::*answered, std::size_t count,
                           const std::stop_token& token) {
        std::unique_lock lock(Mutex);
        if (!Changed.wait(lock, token, [&] { return Find(account).*answered >= count; })) {
            throw Base::OperationCanceledException();
        }
    }

    // ---- The platform's operations, as the broker answers them

    BrokerOrderPreflightResult Preflight(const AccountId& account) {
        std::lock_guard lock(Mutex);
        Account& book = Find(account);
        if (book.PreflightRejections.empty()) return BrokerOrderPreflightResult{.IsAllowed = true};
        std::string message = std::move(book.PreflightRejections.front());
        book.PreflightRejections.pop_front();
        return BrokerOrderPreflightResult::Rejected(std::move(message));
    }

    // Runs the submit under the lock and does afterwards what must happen outside it: wake waiters
    // and break the link. Rejected and unknown outcomes count as answered too.
    BrokerOrderSubmitResult Submit(const AccountId& account, const OrderSubmitRequest& request) {
        BrokerOrderSubmitResult result;
        std::shared_ptr<FakePlatform> dropped;
        {
            std::lock_guard lock(Mutex);
            Account& book = Find(account);
            bool dropsLink = false;
            result = SubmitLocked(account, book, request, dropsLink);
            if (dropsLink) dropped = book.Platform;
            ++book.SubmitsAnswered;
        }
        Changed.notify_all();
        // SetState publishes to subscribers, so it must not run under Mutex. The link is down
        // before the unknown result reaches the client.
        if (dropped) dropped->SetState(PlatformConnectionState::Reconnecting);
        return result;
    }

    // Decides in this order: scripted rejection, the broker's own checks, a time-out without an
    // order, then placing. dropsLink is an out flag for Submit, which acts on it after unlocking.
    BrokerOrderSubmitResult SubmitLocked(const AccountId& account, Account& book, const OrderSubmitRequest& request,
                                         bool& dropsLink) {
        const Base::Instant now = Now();
        std::optional<SubmitScript> script;
        // The script is used up by this submit even if a check below refuses the request for
        // another reason.
        if (!book.SubmitScripts.empty()) {
            script = std::move(book.SubmitScripts.front());
            book.SubmitScripts.pop_front();
        }
        if (script) {
            if (const auto* reject = std::get_if<RejectSubmit>(&*script)) {
                return BrokerOrderSubmitResult::Rejected(reject->Message, now);
            }
        }
        if (request.Type != OrderType::Market) {
            return BrokerOrderSubmitResult::Rejected("Only market orders are accepted.", now);
        }
        if (request.Volume <= Base::Decimal()) {
            return BrokerOrderSubmitResult::Rejected("Invalid volume " + request.Volume.ToString() + ".", now);
        }
        if (!book.Quotes.contains(request.Symbol)) {
            return BrokerOrderSubmitResult::Rejected("No price for " + request.Symbol.ToString() + ".", now);
        }
        const auto* timeout = script ? std::get_if<TimeOutSubmit>(&*script) : nullptr;
        if (timeout != nullptr && !timeout->PlacedAnyway) {
            return BrokerOrderSubmitResult::Unknown("Order state is unknown: the request timed out.", now);
        }
        // From here on the order exists, whatever the client is told. The unknown replies below
        // are built without the ticket, and a fill is scheduled for such an order as for a
        // confirmed one.
        const OrderId ticket(std::to_string(TicketsPerAccount ? book.NextTicket++ : NextTicket++));
        book.Orders.push_back(Entry{.Sequence = NextSequence++,
                                    .Data = Order{.Account = account,
                                                  .Ticket = ticket,
                                                  .Symbol = request.Symbol,
                                                  .Side = request.Side,
                                                  .Volume = request.Volume,
                                                  .RequestedVolume = request.Volume,
                                                  .State = OrderState::Pending,
                                                  .SubmittedAt = now}});
        if (FillDelay) ScheduleFill(account, ticket, *FillDelay);
        if (timeout != nullptr && timeout->DropsLink) {
            dropsLink = true;
            return BrokerOrderSubmitResult::Unknown("Connection lost before the reply.", now);
        }
        if (timeout != nullptr) {
            return BrokerOrderSubmitResult::Unknown("Order state is unknown: the request timed out.", now);
        }
        // Accepted is not filled: the fill fields stay empty and the fill follows as an order
        // event.
        return BrokerOrderSubmitResult{.Status = BrokerOrderSubmitStatus::Submitted,
                                       .OrderId = ticket,
                                       .OccurredAt = now,
                                       .Message = std::nullopt,
                                       .FilledVolume = std::nullopt,
                                       .FilledPrice = std::nullopt,
                                       .FilledAt = std::nullopt};
    }

    ModifyOrderTpSlResult Modify(const AccountId& account, const ModifyOrderTpSlRequest& request) {
        std::lock_guard lock(Mutex);
        Account& book = Find(account);
        const Base::Instant now = Now();
        Entry* entry = FindEntry(book, request.OrderId);
        if (entry == nullptr || entry->Data.State != OrderState::Open) return ModifyOrderTpSlResult::OrderNotFound(now);
        // A level left out of the request keeps its previous value. The levels are stored and
        // nothing more: SetQuote does not close an order whose price crosses them, so such a close
        // has to come from CloseByBroker.
        if (request.TakeProfit) entry->Data.TakeProfit = request.TakeProfit;
        if (request.StopLoss) entry->Data.StopLoss = request.StopLoss;
        return ModifyOrderTpSlResult{.Status = ModifyOrderTpSlStatus::Applied,
                                     .OccurredAt = now,
                                     .Message = std::nullopt,
                                     .AppliedTakeProfit = request.TakeProfit,
                                     .AppliedStopLoss = request.StopLoss};
    }

    // The broker's record of an order's closes, its parts together, as the real server keeps it.
    std::optional<CloseOrderResult> ClosedOrder(const AccountId& account, const OrderId& ticket) {
        std::lock_guard lock(Mutex);
        Entry* entry = FindEntry(Find(account), ticket);
        // Closed volume and not the state decides, so a partly closed order that is still open
        // gives an answer too, with the totals so far and the price of the last part.
        if (entry == nullptr || entry->Data.ClosedVolume <= Base::Decimal() || !entry->Data.ClosePrice ||
            !entry->Data.ClosedAt) {
            return std::nullopt;
        }
        const Order& order = entry->Data;
        return CloseOrderResult::Closed(order.ClosedVolume, *order.ClosePrice, order.RealisedProfit, *order.ClosedAt);
    }

    CloseOrderResult Close(const AccountId& account, const CloseOrderRequest& request) {
        Outbox outbox;
        CloseOrderResult result;
        std::shared_ptr<FakePlatform> dropped;
        {
            std::lock_guard lock(Mutex);
            Account& book = Find(account);
            bool dropsLink = false;
            result = CloseLockedForClient(book, request, outbox, dropsLink);
            if (dropsLink) dropped = book.Platform;
            ++book.ClosesAnswered;
        }
        Changed.notify_all();
        // The link goes down before the outbox runs, so a close event queued with a lost reply
        // finds the platform disconnected and is dropped.
        if (dropped) dropped->SetState(PlatformConnectionState::Reconnecting);
        Run(outbox);
        return result;
    }

    // Scripts are looked at only for an open order, so a close that finds no order or a pending
    // one leaves the script for a later call.
    CloseOrderResult CloseLockedForClient(Account& book, const CloseOrderRequest& request, Outbox& outbox,
                                          bool& dropsLink) {
        const Base::Instant now = Now();
        Entry* entry = FindEntry(book, request.OrderId);
        if (entry == nullptr || entry->Data.State == OrderState::Closed ||
            entry->Data.State == OrderState::Rejected) {
            return CloseOrderResult::OrderNotFound(now);
        }
        Order& order = entry->Data;
        if (order.State == OrderState::Pending) {
            return CloseOrderResult::Rejected("Order " + order.Ticket.ToString() + " is not filled yet.", now);
        }
        Base::Decimal volume = request.Volume.value_or(order.Volume);
        if (!book.CloseScripts.empty()) {
            CloseScript script = std::move(book.CloseScripts.front());
            book.CloseScripts.pop_front();
            if (const auto* lostReply = std::get_if<LoseCloseReply>(&script)) {
                dropsLink = lostReply->DropsLink;
                // The order is really closed or reduced here; just the answer withholds it.
                // ClosedOrder and the open-order list show the real outcome afterwards.
                const Base::Decimal lost = std::min(volume, order.Volume);
                const auto [price, profit] = CloseLocked(book, order, lost, OrderCloseReason::User);
                if (RaiseClientCloseEvents && order.State == OrderState::Closed) {
                    Raise(outbox, book.Platform, ClosedEvent(order, lost, price, profit, OrderCloseReason::User));
                }
                // A link lost under the request leaves its outcome unknown; a reply that only
                // took too long is a time-out, as on the real platform.
                if (dropsLink) return CloseOrderResult::Unknown("Connection lost: The server closed the connection.", now);
                return CloseOrderResult::Timeout(now);
            }
            if (const auto* fail = std::get_if<FailClose>(&script)) {
                // The order is left untouched. Statuses without a branch of their own come back as
                // Rejected, with the scripted message or a general text.
                switch (fail->Status) {
                case CloseOrderStatus::Timeout: return CloseOrderResult::Timeout(now);
                case CloseOrderStatus::Disconnected: return CloseOrderResult::Disconnected(now);
                case CloseOrderStatus::OrderNotFound: return CloseOrderResult::OrderNotFound(now);
                default: return CloseOrderResult::Rejected(fail->Message.value_or("Close rejected."), now);
                }
            }
            // The one script left is PartialClose; its volume replaces the one requested. With 3
            // open and a script of 1, a full close takes 1 and leaves 2.
            volume = std::get<PartialClose>(script).Volume;
        }
        if (volume <= Base::Decimal()) {
            return CloseOrderResult::Rejected("Invalid close volume " + volume.ToString() + ".", now);
        }
        // Asking for more than is open closes what is there: 5 against 3 open closes 3 and answers
        // Closed. That applies to a scripted partial volume as well.
        volume = std::min(volume, order.Volume);
        const auto [price, profit] = CloseLocked(book, order, volume, OrderCloseReason::User);
        if (order.State != OrderState::Closed) {
            return CloseOrderResult::PartiallyClosed(volume, price, profit, now);
        }
        // Only a close that empties the order is announced; the partial answer above returns
        // without an event.
        if (RaiseClientCloseEvents) {
            Raise(outbox, book.Platform, ClosedEvent(order, volume, price, profit, OrderCloseReason::User));
        }
        return CloseOrderResult::Closed(volume, price, profit, now);
    }
};

SimulatedBroker::SimulatedBroker(std::shared_ptr<Base::ITimeProvider> clock) {
    if (!clock) throw Base::ArgumentNullException("clock");
    m_impl = std::make_shared<Impl>(std::move(clock));
}

// Stops the timers first, then detaches the platforms. Both lists are taken out under the lock and
// worked through without it, since timer callbacks lock Mutex themselves.
SimulatedBroker::~SimulatedBroker() {
    std::vector<std::unique_ptr<Base::ITimer>> timers;
    std::vector<std::shared_ptr<FakePlatform>> platforms;
    {
        std::lock_guard lock(m_impl->Mutex);
        timers = std::move(m_impl->Timers);
        if (m_impl->Feed) timers.push_back(std::move(m_impl->Feed));
        for (auto& [id, book] : m_impl->Accounts) platforms.push_back(book.Platform);
    }
    for (auto& timer : timers) timer->Dispose();
    // Platforms may outlive the broker; they fall back to their own default answers.
    for (auto& platform : platforms) {
        platform->SetPreflightHandler(nullptr);
        platform->SetPlaceOrderHandler(nullptr);
        platform->SetModifyHandler(nullptr);
        platform->SetCloseHandler(nullptr);
        platform->SetClosedOrderHandler(nullptr);
        platform->SetProfitCalculator(nullptr);
    }
}

// Wires the new platform's handlers to the book before the account is registered. The handlers
// hold a weak pointer to Impl, since Impl holds the platform and a strong one would form a cycle.
std::shared_ptr<FakePlatform> SimulatedBroker::AddAccount(const AccountId& account, PlatformConnectionState state) {
    auto platform = std::make_shared<FakePlatform>(account, state, m_impl->Clock);
    std::weak_ptr<Impl> weak = m_impl;
    // The destructor hands the platform back to its defaults; a call racing with it fails loudly.
    auto self = [weak] {
        auto impl = weak.lock();
        if (!impl) throw Base::ObjectDisposedException("SimulatedBroker");
        return impl;
    };
    platform->SetPreflightHandler([self, account](const OrderSubmitRequest&) { return self()->Preflight(account); });
    platform->SetPlaceOrderHandler(
        [self, account](const OrderSubmitRequest& request) { return self()->Submit(account, request); });
    platform->SetModifyHandler(
        [self, account](const ModifyOrderTpSlRequest& request) { return self()->Modify(account, request); });
    platform->SetCloseHandler(
        [self, account](const CloseOrderRequest& request) { return self()->Close(account, request); });
    platform->SetClosedOrderHandler(
        [self, account](const OrderId& ticket) { return self()->ClosedOrder(account, ticket); });
    FakePlatform* raw = platform.get();  // the calculator lives inside the platform
    // A shared pointer stored inside the platform would keep the platform alive through itself.
    // The calculation needs just the platform's symbols, so it works without the broker's lock.
    platform->SetProfitCalculator([raw](const ProfitQuery& query) -> std::optional<Base::Decimal> {
        return Impl::Profit(*raw, query.Symbol, query.Side, query.Volume, query.OpenPrice, query.CurrentPrice);
    });
    std::lock_guard lock(m_impl->Mutex);
    if (m_impl->Accounts.contains(account)) {
        throw Base::ArgumentException("The broker already has account '" + account.ToString() + "'.", "account");
    }
    m_impl->Accounts[account].Platform = platform;
    return platform;
}

std::shared_ptr<FakePlatform> SimulatedBroker::Platform(const AccountId& account) const {
    std::lock_guard lock(m_impl->Mutex);
    return m_impl->Find(account).Platform;
}

// Stores the price and updates open-order profits even when the link is down, but the tick goes
// out only if the platform is connected. Bid and ask may be equal.
void SimulatedBroker::SetQuote(const AccountId& account, const Symbol& symbol, Base::Decimal bid, Base::Decimal ask) {
    if (bid <= Base::Decimal() || ask < bid) {
        throw Base::ArgumentException("A quote needs 0 < bid <= ask.", "bid");
    }
    std::shared_ptr<FakePlatform> platform;
    QuoteTick tick{.Symbol = symbol, .Bid = bid, .Ask = ask, .Time = m_impl->Now()};
    {
        std::lock_guard lock(m_impl->Mutex);
        Impl::Account& book = m_impl->Find(account);
        book.Quotes[symbol] = tick;
        // Done before publishing, so a client reacting to the tick by querying open orders sees
        // profits at the new price.
        m_impl->RefreshOpenOrders(book);
        platform = book.Platform;
    }
    if (platform->State() == PlatformConnectionState::Connected) platform->PublishQuote(tick);
}

std::optional<SimulatedBroker::QuoteTick> SimulatedBroker::LastQuote(const AccountId& account,
                                                                     const Symbol& symbol) const {
    std::lock_guard lock(m_impl->Mutex);
    const Impl::Account& book = m_impl->Find(account);
    const auto it = book.Quotes.find(symbol);
    if (it == book.Quotes.end()) return std::nullopt;
    return it->second;
}

// Repeats the last quotes every 250 ms with a fresh time. A second call replaces the feed. When
// the given function returns false a tick is skipped but the timer runs on, so quoting resumes
// once it returns true again.
void SimulatedBroker::KeepQuoting(std::function<bool()> running) {
    auto feed = m_impl->Clock->CreateTimer(
        [this] {
            std::function<bool()> stillRunning;
            {
                std::lock_guard lock(m_impl->Mutex);
                stillRunning = m_impl->FeedRunning;
            }
            if (stillRunning && !stillRunning()) return;
            std::vector<std::pair<AccountId, QuoteTick>> repeat;
            {
                std::lock_guard lock(m_impl->Mutex);
                for (const auto& [id, book] : m_impl->Accounts) {
                    if (m_impl->FrozenFeeds.contains(id)) continue;
                    for (const auto& [symbol, tick] : book.Quotes) repeat.emplace_back(id, tick);
                }
            }
            // SetQuote locks Mutex itself, which is why the quotes are collected first.
            for (const auto& [account, tick] : repeat) SetQuote(account, tick.Symbol, tick.Bid, tick.Ask);
        },
        Base::TimeSpan::FromMilliseconds(250), Base::TimeSpan::FromMilliseconds(250));
    std::unique_ptr<Base::ITimer> previous;
    {
        std::lock_guard lock(m_impl->Mutex);
        m_impl->FeedRunning = std::move(running);
        // Swapped under the lock but disposed after it, because the old feed's callback may be
        // waiting for Mutex.
        previous = std::exchange(m_impl->Feed, std::move(feed));
    }
    if (previous) previous->Dispose();
}

void SimulatedBroker::StopQuoting() {
    std::unique_ptr<Base::ITimer> feed;
    {
        std::lock_guard lock(m_impl->Mutex);
        feed = std::move(m_impl->Feed);
    }
    if (feed) feed->Dispose();
}

// Silences the repeating feed for one account; a direct SetQuote still goes through. The account
// is not checked for existence.
void SimulatedBroker::FreezeQuotes(const AccountId& account, bool frozen) {
    std::lock_guard lock(m_impl->Mutex);
    if (frozen) {
        m_impl->FrozenFeeds.insert(account);
    } else {
        m_impl->FrozenFeeds.erase(account);
    }
}

// Applies to orders submitted from now on; those already pending keep the timer they have or lack.
void SimulatedBroker::SetFillDelay(std::optional<Base::TimeSpan> delay) {
    if (delay && *delay < Base::TimeSpan::Zero()) throw Base::ArgumentOutOfRangeException("delay");
    std::lock_guard lock(m_impl->Mutex);
    m_impl->FillDelay = delay;
}

// Fills the pending orders of all accounts and returns how many there were. Events go out after
// the last fill, so a listener finds the whole batch filled.
std::size_t SimulatedBroker::FillPending() {
    Impl::Outbox outbox;
    std::size_t filled = 0;
    {
        std::lock_guard lock(m_impl->Mutex);
        // The pointers hold because filling adds no orders.
        std::vector<std::pair<Impl::Account*, Impl::Entry*>> pending;
        for (auto& [id, book] : m_impl->Accounts) {
            for (auto& entry : book.Orders) {
                if (entry.Data.State == OrderState::Pending) pending.emplace_back(&book, &entry);
            }
        }
        // Accounts are visited by key, so the sort restores submission order: sequences 1 and 3 in
        // one book and 2 in another fill as 1, 2, 3.
        std::sort(pending.begin(), pending.end(),
                  [](const auto& a, const auto& b) { return a.second->Sequence < b.second->Sequence; });
        for (auto& [book, entry] : pending) m_impl->FillLocked(*book, *entry, outbox);
        filled = pending.size();
    }
    Impl::Run(outbox);
    return filled;
}

void SimulatedBroker::Fill(const AccountId& account, const OrderId& ticket) {
    Impl::Outbox outbox;
    {
        std::lock_guard lock(m_impl->Mutex);
        Impl::Account& book = m_impl->Find(account);
        Impl::Entry& entry = m_impl->RequireEntry(book, account, ticket);
        if (entry.Data.State != OrderState::Pending) {
            throw Base::InvalidOperationException("Order " + ticket.ToString() + " is not pending.");
        }
        m_impl->FillLocked(book, entry, outbox);
    }
    Impl::Run(outbox);
}

void SimulatedBroker::WaitForSubmits(const AccountId& account, std::size_t count, std::stop_token token) const {
    m_impl->WaitUntilAnswered(account, &Impl::Account::SubmitsAnswered, count, token);
}

void SimulatedBroker::WaitForCloses(const AccountId& account, std::size_t count, std::stop_token token) const {
    m_impl->WaitUntilAnswered(account, &Impl::Account::ClosesAnswered, count, token);
}

// The per-account counters start at 5'000'001 whatever the shared one has given out, so switch
// before the first order. Two accounts can then hold the same ticket, which is why lookups go by
// account and ticket.
void SimulatedBroker::NumberTicketsPerAccount() {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->TicketsPerAccount = true;
}

void SimulatedBroker::SetRaiseEventsForClientCloses(bool raise) {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->RaiseClientCloseEvents = raise;
}

void SimulatedBroker::RejectNextPreflight(const AccountId& account, std::string message) {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).PreflightRejections.push_back(RequireMessage(std::move(message)));
}

void SimulatedBroker::RejectNextSubmit(const AccountId& account, std::string message) {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).SubmitScripts.emplace_back(RejectSubmit{RequireMessage(std::move(message))});
}

// With placedAnyway false no order enters the book; with true it is placed and can fill while the
// client holds an unknown result. The link stays up.
void SimulatedBroker::TimeOutNextSubmit(const AccountId& account, bool placedAnyway) {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).SubmitScripts.emplace_back(TimeOutSubmit{placedAnyway});
}

void SimulatedBroker::LoseNextSubmitReply(const AccountId& account) {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).SubmitScripts.emplace_back(TimeOutSubmit{.PlacedAnyway = true, .DropsLink = true});
}

// With dropsLink the client gets Unknown and a Reconnecting link, without it Timeout and an
// unchanged link.
void SimulatedBroker::LoseNextCloseReply(const AccountId& account, bool dropsLink) {
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).CloseScripts.emplace_back(LoseCloseReply{dropsLink});
}

void SimulatedBroker::PartiallyCloseNext(const AccountId& account, Base::Decimal volume) {
    if (volume <= Base::Decimal()) throw Base::ArgumentOutOfRangeException("volume");
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).CloseScripts.emplace_back(PartialClose{volume});
}

void SimulatedBroker::FailNextClose(const AccountId& account, CloseOrderStatus status,
                                    std::optional<std::string> message) {
    // These two mean success and would report a close that the book does not contain.
    if (status == CloseOrderStatus::Closed || status == CloseOrderStatus::PartiallyClosed) {
        throw Base::ArgumentException("A failed close cannot answer " + ToString(status) + ".", "status");
    }
    std::lock_guard lock(m_impl->Mutex);
    m_impl->Find(account).CloseScripts.emplace_back(FailClose{status, std::move(message)});
}

// Refuses an order after it was accepted. It stays in the book as Rejected, so Orders still lists
// it, while closes and changes answer not found. The open-order list needs no refresh, as pending
// orders are not in it.
void SimulatedBroker::RejectOrder(const AccountId& account, const OrderId& ticket, std::string message) {
    Impl::Outbox outbox;
    {
        std::lock_guard lock(m_impl->Mutex);
        Impl::Account& book = m_impl->Find(account);
        Order& order = m_impl->RequireEntry(book, account, ticket).Data;
        if (order.State != OrderState::Pending) {
            throw Base::InvalidOperationException("Order " + ticket.ToString() + " is not pending.");
        }
        order.State = OrderState::Rejected;
        Impl::Raise(outbox, book.Platform,
                    OrderEvent{.OrderId = ticket,
                               .Kind = OrderEventKind::Rejected,
                               .OccurredAt = m_impl->Now(),
                               .Symbol = order.Symbol,
                               .Side = order.Side,
                               .Volume = order.Volume,
                               .Message = std::move(message)});
    }
    Impl::Run(outbox);
}

// Closes the whole remainder at the current price for the given reason. The event is raised
// regardless of SetRaiseEventsForClientCloses, as the client did not ask for this close. With
// Liquidation the platform adds its liquidation event.
void SimulatedBroker::CloseByBroker(const AccountId& account, const OrderId& ticket, OrderCloseReason reason) {
    Impl::Outbox outbox;
    {
        std::lock_guard lock(m_impl->Mutex);
        Impl::Account& book = m_impl->Find(account);
        Order& order = m_impl->RequireEntry(book, account, ticket).Data;
        if (order.State != OrderState::Open) {
            throw Base::InvalidOperationException("Order " + ticket.ToString() + " is not open.");
        }
        // Copied first, because CloseLocked brings order.Volume down to zero.
        const Base::Decimal volume = order.Volume;
        const auto [price, profit] = m_impl->CloseLocked(book, order, volume, reason);
        Impl::Raise(outbox, book.Platform, Impl::ClosedEvent(order, volume, price, profit, reason));
    }
    Impl::Run(outbox);
}

// The book lives on during the break: orders can fill and close, but their events are lost.
void SimulatedBroker::DropConnection(const AccountId& account, PlatformConnectionState state) {
    if (state == PlatformConnectionState::Connected) {
        throw Base::ArgumentException("A dropped connection cannot be Connected.", "state");
    }
    Platform(account)->SetState(state);
}

// Goes straight to Connected. Missed events are not repeated; the client has to query the current
// orders.
void SimulatedBroker::RegainConnection(const AccountId& account) {
    Platform(account)->SetState(PlatformConnectionState::Connected);
}

// Forgets the orders and restarts at ticket 5'000'001. Quotes, scripts and answer counts stay. The
// shared counter serves other accounts too and could not be restarted for one, hence the demand
// for per-account tickets.
void SimulatedBroker::LoseBook(const AccountId& account) {
    std::lock_guard lock(m_impl->Mutex);
    if (!m_impl->TicketsPerAccount) {
        throw Base::InvalidOperationException("A lost book numbers from the start again only with per-account tickets.");
    }
    Impl::Account& book = m_impl->Find(account);
    book.Orders.clear();
    book.NextTicket = 5'000'001;
    m_impl->RefreshOpenOrders(book);
}

std::vector<SimulatedBroker::Order> SimulatedBroker::Orders(const AccountId& account) const {
    std::lock_guard lock(m_impl->Mutex);
    std::vector<Order> orders;
    for (const auto& entry : m_impl->Find(account).Orders) orders.push_back(entry.Data);
    return orders;
}

std::optional<SimulatedBroker::Order> SimulatedBroker::FindOrder(const AccountId& account,
                                                                 const OrderId& ticket) const {
    std::lock_guard lock(m_impl->Mutex);
    const Impl::Entry* entry = Impl::FindEntry(m_impl->Find(account), ticket);
    if (entry == nullptr) return std::nullopt;
    return entry->Data;
}

// Lists tickets in submission order, ready to be passed to Fill or RejectOrder.
std::vector<SimulatedBroker::OrderId> SimulatedBroker::PendingTickets(const AccountId& account) const {
    std::lock_guard lock(m_impl->Mutex);
    std::vector<OrderId> tickets;
    for (const auto& entry : m_impl->Find(account).Orders) {
        if (entry.Data.State == OrderState::Pending) tickets.push_back(entry.Data.Ticket);
    }
    return tickets;
}

} // namespace Norv::Testing
