/*
 * Connects a strategy to the platforms of its accounts and to the event publisher. The configured
 * legs become a map of symbols per account, in the form Wire takes to choose its quote
 * subscriptions. Status changes flow out of the strategy to the publisher, while connection
 * changes, order events and quotes flow in from each platform. Connection and order events pass
 * through the tracker, but quotes are written to the strategy directly. The subscriptions go back
 * to the caller as one list.
 */
#include "Norv/Vorerev/Engine/Runtime/StrategyWiring.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace Norv::Vorerev::Engine {

namespace Abs = Platforms::Abstractions;
using Norv::Base::EventId;

// Gathers account and symbol pairs from the legs, then groups them by account without repeats. If
// legs A and B share one account and one symbol, the result is one entry holding that symbol once;
// with two symbols the entry holds both, A's first. Without configured accounts the map is empty.
StrategyWiring::SymbolsByAccount StrategyWiring::ResolveSymbolsByAccount(
    const HedgingConfig& config, const StaticPlatformRegistry::AccountMap& accounts) {
    SymbolsByAccount result;
    if (!config.Accounts) {
        return result;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto& legs = *config.Accounts;
    if (legs.A) {
        pairs.emplace_back(legs.A->AccountInstanceId, legs.A->Symbol);
    }
    if (legs.B) {
        pairs.emplace_back(legs.B->AccountInstanceId, legs.B->Symbol);
    }
    // Leg C counts only when it is enabled and has both an account and a symbol, which are
    // optional on this leg and dereferenced below.
    if (legs.C && legs.C->Enabled && legs.C->AccountInstanceId && legs.C->Symbol) {
        pairs.emplace_back(*legs.C->AccountInstanceId, *legs.C->Symbol);
    }
    for (const auto& [account, symbol] : pairs) {
        const Core::AccountId id(account);
        // Tested before result[id], because operator[] would create an empty list for an account
        // that has no platform.
        if (!accounts.contains(id)) {
            continue;
        }
        auto& list = result[id];
        const Core::Symbol value(symbol);
        if (std::find(list.begin(), list.end(), value) == list.end()) {
            list.push_back(value);
        }
    }
    return result;
}

namespace {

// Tracks the status last reported so only real changes become events.
struct StatusRelay {
    // Guards Last, so comparing and replacing it is one step even if callbacks overlap.
    std::mutex Mutex;
    StrategyInstanceStatus Last;
};

// Holds one account's last seen connection state, so a callback can tell which state is being
// left.
struct ConnectionRelay {
    std::mutex Mutex;
    Abs::PlatformConnectionState Last;
};

} // namespace

std::vector<Norv::Base::Subscription> StrategyWiring::Wire(
    const std::shared_ptr<StrategyBase>& strategy, const std::string& instanceId,
    const StaticPlatformRegistry::AccountMap& accounts, const SymbolsByAccount& symbols,
    const std::shared_ptr<EnqueueTracker>& tracker, const std::shared_ptr<IStrategyEventPublisher>& publisher,
    const std::shared_ptr<Norv::Base::ITimeProvider>& clock, const std::shared_ptr<Norv::Base::ILogger>& hostLogger) {
    // The exception names the first null argument in this order; hostLogger needs no test of its
    // own, since it is the only one left.
    if (!strategy || !tracker || !publisher || !clock || !hostLogger) {
        throw Norv::Base::ArgumentNullException(!strategy  ? "strategy"
                                                : !tracker ? "tracker"
                                                : !publisher ? "publisher"
                                                : !clock     ? "clock"
                                                             : "hostLogger");
    }
    std::vector<Norv::Base::Subscription> subscriptions;
    try {
        auto status = std::make_shared<StatusRelay>();
        // Seeded before subscribing, so a first notification that repeats the current status
        // publishes nothing.
        status->Last = strategy->Status();
        subscriptions.push_back(strategy->StatusChanges().Subscribe(
            [status, instanceId, publisher, clock](const StrategyInstanceStatus& next) {
                StrategyInstanceStatus previous;
                {
                    std::lock_guard lock(status->Mutex);
                    if (next == status->Last) {
                        return;
                    }
                    previous = std::exchange(status->Last, next);
                }
                // Published after the lock's scope has ended, so the publisher does not run under
                // the relay's mutex.
                publisher->Publish(StrategyLifecycleEvent(
                    StrategyLifecycleEvent::StatusChanged{instanceId, clock->GetUtcNow(), previous, next}));
            },
            [hostLogger, instanceId](std::exception_ptr error) {
                hostLogger->LogWarning(EventId{3, "HostStatusStreamFailed"}, error,
                                       "Status stream observer for instance '{InstanceId}' failed.", instanceId);
            }));

        // The strategy is held weakly: a late callback after disposal must not keep it alive.
        const std::weak_ptr<StrategyBase> weakStrategy = strategy;
        const std::weak_ptr<EnqueueTracker> weakTracker = tracker;

        for (const auto& account : accounts) {
            // Named copies, not a structured binding: the lambdas below capture them.
            const auto& accountId = account.first;
            const auto& platform = account.second;
            auto connection = std::make_shared<ConnectionRelay>();
            connection->Last = platform->State();
            subscriptions.push_back(platform->ConnectionStates().Subscribe(
                [connection, accountId, clock, weakStrategy, weakTracker](const Abs::PlatformConnectionState& next) {
                    Abs::PlatformConnectionState previous;
                    {
                        std::lock_guard lock(connection->Mutex);
                        // Stored even when no event follows, so the next change is judged against
                        // the latest state.
                        previous = std::exchange(connection->Last, next);
                    }
                    if (previous == next) {
                        return;
                    }
                    const auto now = clock->GetUtcNow();
                    std::optional<StrategyConnectionEvent> event;
                    // Only entering or leaving Connected yields an event. A move between two other
                    // states leaves it empty, and the check below returns.
                    if (next == Abs::PlatformConnectionState::Connected) {
                        event = AccountConnected{now, accountId, now};
                    } else if (previous == Abs::PlatformConnectionState::Connected) {
                        event = AccountDisconnectedEvent{now, accountId, Abs::ToString(next), now};
                    }
                    auto target = weakStrategy.lock();
                    auto trackerNow = weakTracker.lock();
                    if (!event || !target || !trackerNow) {
                        return;
                    }
                    // The first callable captures by reference, so it is valid only during this
                    // call. The second owns a copy of the event and a strong reference to the
                    // strategy, so it can outlive the callback, and it keeps the strategy alive
                    // for as long as it is stored.
                    trackerNow->Enqueue([&] { return target->TryWriteConnectionEvent(*event); },
                                        [target, item = *event](std::stop_token token) {
                                            target->WriteConnectionEvent(item, token);
                                        });
                },
                [hostLogger, accountId](std::exception_ptr error) {
                    hostLogger->LogWarning(EventId{4, "HostConnectionStreamFailed"}, error,
                                           "Connection stream observer for account '{AccountId}' failed.",
                                           accountId.ToString());
                }));

            subscriptions.push_back(platform->Events().Subscribe(
                [accountId, weakStrategy, weakTracker](const Abs::PlatformEvent& platformEvent) {
                    const auto* order = platformEvent.As<Abs::PlatformEvent::Order>();
                    if (order == nullptr) {
                        return;  // account updates, quotes and liquidations are not the strategy's input
                    }
                    auto target = weakStrategy.lock();
                    auto trackerNow = weakTracker.lock();
                    if (!target || !trackerNow) {
                        return;
                    }
                    // The time comes from the platform's own event, whereas connection events and
                    // quotes are stamped by the clock.
                    OrderEventReceived item{order->Event.OccurredAt, accountId, order->Event};
                    trackerNow->Enqueue([&] { return target->TryWriteOrderEvent(item); },
                                        [target, item](std::stop_token token) { target->WriteOrderEvent(item, token); });
                },
                [hostLogger, accountId](std::exception_ptr error) {
                    hostLogger->LogWarning(EventId{5, "HostOrderStreamFailed"}, error,
                                           "Order stream observer for account '{AccountId}' failed.",
                                           accountId.ToString());
                }));

            // An account without symbols keeps its connection and order subscriptions and skips
            // only the quotes.
            const auto found = symbols.find(accountId);
            if (found == symbols.end()) {
                continue;
            }
            // One callback per account, shared by its symbols.
            auto onQuote = std::make_shared<std::function<void(const Abs::QuoteTick&)>>(
                [accountId, clock, weakStrategy](const Abs::QuoteTick& tick) {
                    auto target = weakStrategy.lock();
                    if (!target) {
                        return;
                    }
                    // The strategy works on local receive times, never the server's quote times.
                    Abs::QuoteTick local = tick;
                    local.Time = clock->GetUtcNow();
                    target->WriteQuote(QuoteTickEvent{local.Time, accountId, local});
                });
            for (const auto& symbol : found->second) {
                subscriptions.push_back(
                    platform->SubscribeQuotes(symbol, [onQuote](const Abs::QuoteTick& tick) { (*onQuote)(tick); }));
            }
        }
    } catch (...) {
        // The caller gets no list when setup throws, so the subscriptions made so far are disposed
        // here before the same exception is passed on.
        for (auto& subscription : subscriptions) {
            subscription.Dispose();
        }
        throw;
    }
    return subscriptions;
}

} // namespace Norv::Vorerev::Engine
