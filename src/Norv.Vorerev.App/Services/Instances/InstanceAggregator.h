#pragma once

#include "Norv/Base/ITimer.h"
#include "Norv/Vorerev/App/BackgroundTasks.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services {
class StrategyInstancesService;
}

namespace Norv::Vorerev::App::Services::Detail {

// Keeps one live row's figures current: a tick every 5 s (the first at once) reads the
// ledger and the engine and posts the figures; both legs' quotes keep the newest basis, which
// one posted update at a time takes to the row, so a quote flood costs the UI thread one update
// per turn of its queue, not one per quote. Ticks run off the UI thread and never overlap; the
// row is touched only by posted work on the UI thread. The basis and the floating profit carry
// the time they were read, and a beat of the clock every second has the row judge their age
// and moves its run time on, so a feed that goes quiet turns them stale with no quote.
class InstanceAggregator final : public std::enable_shared_from_this<InstanceAggregator> {
public:
    InstanceAggregator(StrategyInstancesService& service, StrategyInstanceItem* row,
                       std::shared_ptr<const Engine::HedgingConfig> config);
    ~InstanceAggregator();
    InstanceAggregator(const InstanceAggregator&) = delete;
    InstanceAggregator& operator=(const InstanceAggregator&) = delete;

    const std::string& InstanceId() const { return m_instanceId; }

    // UI thread: sets up both legs and starts the timer; the ticks subscribe the quotes, so no
    // request to a trade server is made on the calling thread.
    void Start();

    // Starts a tick off the calling thread; skipped when one runs.
    void RequestRefresh();
    // One tick (blocking); skipped when one runs or after disposal.
    void RefreshAggregate(std::stop_token token);
    // Once: stops the timer; the quote subscriptions end on a worker (each unsubscribe is a
    // request to a trade server), so this never waits for one.
    void Dispose();
    bool IsDisposed() const { return m_disposed.load(); }

private:
    enum class LegState {
        Pending,     // not tried yet: the first tick does
        Refused,     // not connected, or the platform refused: tried again on a tick once connected
        Subscribed,
        Unbound,     // no platform object when first tried: never subscribed
    };
    struct Leg {
        std::string AccountId;
        std::string Symbol;
        bool IsLegA = true;
        LegState State = LegState::Pending;
        Norv::Base::Subscription Subscription;
    };

    // One tick with the busy flag already taken; clears it.
    void RunTick(std::stop_token token);
    // Tick thread: subscribes the legs still waiting for it, with no lock held across the call.
    void SubscribePendingLegs();
    std::optional<Norv::Base::Subscription> SubscribeQuotes(const std::string& accountId, const std::string& symbol,
                                                            bool isLegA, LegState& state);
    void OnQuote(bool isLegA, const Platforms::Abstractions::QuoteTick& quote);
    // UI thread: the newest basis to the row; the next quote posts again.
    void ApplyPendingBasis();
    // UI thread: the run time up to the beat's now.
    void ApplyRuntime(const Norv::Base::Instant& now);
    // The open legs' profit: the engine's figure of a leg where it has one, else as its broker
    // reports it; none when any leg has neither.
    // `usedEngine` says whether any part is the engine's; `read`, when given, takes each leg's part.
    std::optional<Norv::Base::Decimal> BrokerFloatingPnl(const std::vector<State::Repositories::OrderRecord>& orders,
                                                         const StrategyInstanceItem::LiveLegProfits* engine,
                                                         bool& usedEngine, std::stop_token token,
                                                         StrategyInstanceItem::LiveLegProfits* read = nullptr) const;
    // When the floating figure of this tick was read: the brokers' read now, the engine's parts
    // at the legs' older latest quote; a paused engine's unchanged figure keeps its time.
    Norv::Base::Instant FloatingReadAt(const Norv::Base::Decimal& floating, bool usedEngine);

    StrategyInstancesService& m_service;  // ticks only: the service waits for them when it ends
    // What callbacks of other threads use, held here since they may outlive the service.
    std::shared_ptr<IUiPost> m_uiPost;
    std::shared_ptr<BackgroundTasks> m_ticks;
    std::shared_ptr<std::atomic<bool>> m_alive;
    std::string m_instanceId;
    QPointer<StrategyInstanceItem> m_row;  // read on the UI thread only
    std::shared_ptr<const Engine::HedgingConfig> m_config;

    std::mutex m_mutex;  // the legs and the timer; never held across a platform call
    std::vector<Leg> m_legs;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
    std::unique_ptr<Norv::Base::ITimer> m_beat;
    std::mutex m_quoteMutex;  // the latest quotes and the basis waiting for the UI thread
    std::optional<Platforms::Abstractions::QuoteTick> m_latestA;
    std::optional<Platforms::Abstractions::QuoteTick> m_latestB;
    struct Basis {
        Norv::Base::Decimal ALong;
        Norv::Base::Decimal AShort;
        Norv::Base::Instant ReadAt;  // the older quote's
    };
    std::optional<Basis> m_pendingBasis;
    bool m_basisPosted = false;  // an update is queued; it takes whatever basis is newest when it runs
    Norv::Base::Instant m_startedAt;  // no quote seen: an engine figure is at least this old
    // Tick thread only: the last floating figure and its read time.
    std::optional<Norv::Base::Decimal> m_lastFloating;
    Norv::Base::Instant m_lastFloatingAt;

    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::App::Services::Detail
