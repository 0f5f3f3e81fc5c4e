#include "InstanceAggregator.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ScreenBeat.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/RealizedPnl.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace Norv::Vorerev::App::Services::Detail {

using Norv::Base::Decimal;
using Norv::Base::OperationCanceledException;
using Platforms::Abstractions::PlatformConnectionState;
using Platforms::Abstractions::QuoteTick;

std::optional<Decimal> InstanceAggregator::BrokerFloatingPnl(const std::vector<State::Repositories::OrderRecord>& orders,
                                                             const StrategyInstanceItem::LiveLegProfits* engine,
                                                             bool& usedEngine, std::stop_token token,
                                                             StrategyInstanceItem::LiveLegProfits* read) const {
    usedEngine = false;
    // Each account's open orders, read once per tick and only for a leg the engine has no
    // profit of; a leg is matched by its account and ticket.
    std::map<std::string, std::vector<Platforms::Abstractions::PlatformOrderSnapshot>> openByAccount;
    Decimal sum;
    for (const auto& order : orders) {
        if (!Engine::IsOpenOrderStatus(order.Status)) continue;
        if (!order.PlatformOrderId || order.PlatformOrderId->empty()) return std::nullopt;
        const std::string accountId = order.AccountId.ToString();
        if (engine != nullptr) {
            if (const auto known = engine->find(Core::AccountTicket(accountId, *order.PlatformOrderId));
                known != engine->end()) {
                sum += known->second;
                usedEngine = true;
                if (read) (*read)[known->first] = known->second;
                continue;
            }
        }
        auto listed = openByAccount.find(accountId);
        if (listed == openByAccount.end()) {
            const auto platform = m_service.m_session->GetAccountApi(order.AccountId);
            if (!platform || platform->State() != PlatformConnectionState::Connected) return std::nullopt;
            try {
                listed = openByAccount.emplace(accountId, platform->QueryOpenOrders(token)).first;
            } catch (const OperationCanceledException&) {
                throw;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        const auto& open = listed->second;
        const auto found = std::find_if(open.begin(), open.end(), [&](const auto& snapshot) {
            return Core::SameTicket(snapshot.OrderId.ToString(), *order.PlatformOrderId);
        });
        if (found == open.end() || !found->Profit) return std::nullopt;
        sum += *found->Profit;
        if (read) (*read)[Core::AccountTicket(accountId, *order.PlatformOrderId)] = *found->Profit;
    }
    return sum;
}

InstanceAggregator::InstanceAggregator(StrategyInstancesService& service, StrategyInstanceItem* row,
                                       std::shared_ptr<const Engine::HedgingConfig> config)
    : m_service(service),
      m_uiPost(service.m_uiPost),
      m_ticks(service.m_ticks),
      m_alive(service.m_alive),
      m_instanceId(row->Id().toStdString()),
      m_row(row),
      m_config(std::move(config)) {}

InstanceAggregator::~InstanceAggregator() { Dispose(); }

Norv::Base::Instant InstanceAggregator::FloatingReadAt(const Decimal& floating, bool usedEngine) {
    Norv::Base::Instant readAt = m_service.m_time->GetUtcNow();
    if (usedEngine) {
        // The engine works its figures out at its legs' quotes, the ones this aggregator hears too.
        Norv::Base::Instant quotes = m_startedAt;
        {
            std::lock_guard lock(m_quoteMutex);
            if (m_latestA && m_latestB) quotes = std::min(m_latestA->Time, m_latestB->Time);
        }
        readAt = std::min(readAt, quotes);
        // Only a hedging engine keeps working them out: paused, its unchanged figure ages.
        const auto host = m_service.m_session->StrategyHost();
        const auto status = host ? host->CurrentStatus() : std::nullopt;
        if (m_lastFloating == floating && status != Engine::StrategyInstanceStatus::Hedging) {
            readAt = std::min(readAt, m_lastFloatingAt);
        }
    }
    m_lastFloating = floating;
    m_lastFloatingAt = readAt;
    return readAt;
}

void InstanceAggregator::Start() {
    m_startedAt = m_service.m_time->GetUtcNow();
    {
        std::lock_guard lock(m_mutex);
        const auto& accounts = m_config->Accounts;
        Leg a;
        a.IsLegA = true;
        if (accounts && accounts->A) {
            a.AccountId = accounts->A->AccountInstanceId;
            a.Symbol = accounts->A->Symbol;
        }
        Leg b;
        b.IsLegA = false;
        if (accounts && accounts->B) {
            b.AccountId = accounts->B->AccountInstanceId;
            b.Symbol = accounts->B->Symbol;
        }
        m_legs.push_back(std::move(a));
        m_legs.push_back(std::move(b));
    }
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    auto timer = m_service.m_time->CreateTimer(
        [weak] {
            if (auto self = weak.lock()) self->RequestRefresh();
        },
        Norv::Base::TimeSpan(), StrategyInstancesService::AggregateInterval);
    // One beat of the clock, not of quotes: it ages the row's live figures and moves its run
    // time on, neither of which needs a read, so a slow aggregate tick never holds it back. It
    // keeps to the screen's beat, so the run time changes in the same frame as the pulse.
    auto time = m_service.m_time;
    auto beat = time->CreateTimer(
        [weak, time, ui = m_uiPost, alive = m_alive] {
            const auto now = time->GetUtcNow();
            // Back on the beat's steps, should the timer thread have been held up past one.
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->m_mutex);
                if (self->m_beat) {
                    self->m_beat->Change(UntilScreenBeat(*time, StrategyInstancesService::FigureBeat),
                                         StrategyInstancesService::FigureBeat);
                }
            }
            ui->Post([weak, alive, now] {
                const auto self = weak.lock();
                if (!self || !alive->load() || self->m_disposed.load() || !self->m_row) return;
                self->m_row->AgeTo(now);
                self->ApplyRuntime(now);
            });
        },
        UntilScreenBeat(*time, StrategyInstancesService::FigureBeat), StrategyInstancesService::FigureBeat);
    auto settle = time->CreateTimer(
        [weak] {
            if (auto self = weak.lock()) self->PostPendingBasis();
        },
        Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
    std::lock_guard lock(m_mutex);
    if (m_disposed.load()) {
        timer->Dispose();
        beat->Dispose();
        settle->Dispose();
        return;
    }
    m_timer = std::move(timer);
    m_beat = std::move(beat);
    m_basisSettle = std::move(settle);
}

void InstanceAggregator::ApplyRuntime(const Norv::Base::Instant& now) {
    if (m_row->EndedAtUtc()) return;
    m_row->SetRuntime(StrategyInstancesService::FormatRuntime(m_row->StartedAtUtc(), std::nullopt, now));
}

// Tick thread, no lock held: the subscription is a request to the trade server.
std::optional<Norv::Base::Subscription> InstanceAggregator::SubscribeQuotes(const std::string& accountId,
                                                                            const std::string& symbol, bool isLegA,
                                                                            LegState& state) {
    auto platform = m_service.m_session->GetAccountApi(Core::AccountId(accountId));
    if (!platform) {
        // Never bound at the first try: the basis of this row stays 0. A leg refused before
        // waits for its account to come back.
        if (state == LegState::Pending) state = LegState::Unbound;
        return std::nullopt;
    }
    if (platform->State() != PlatformConnectionState::Connected) {
        // The platform would refuse; the next tick after it connects tries again.
        state = LegState::Refused;
        return std::nullopt;
    }
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    try {
        auto subscription = platform->SubscribeQuotes(Core::Symbol(symbol), [weak, isLegA](const QuoteTick& quote) {
            if (auto self = weak.lock()) self->OnQuote(isLegA, quote);
        });
        state = LegState::Subscribed;
        return subscription;
    } catch (const std::exception&) {
        state = LegState::Refused;
        return std::nullopt;
    }
}

void InstanceAggregator::SubscribePendingLegs() {
    struct Wanted {
        std::size_t Index;
        std::string AccountId;
        std::string Symbol;
        bool IsLegA;
        LegState State;
    };
    std::vector<Wanted> wanted;
    {
        std::lock_guard lock(m_mutex);
        if (m_disposed.load()) return;
        for (std::size_t i = 0; i < m_legs.size(); ++i) {
            const Leg& leg = m_legs[i];
            if (leg.State == LegState::Pending || leg.State == LegState::Refused) {
                wanted.push_back(Wanted{i, leg.AccountId, leg.Symbol, leg.IsLegA, leg.State});
            }
        }
    }
    for (Wanted& want : wanted) {
        if (m_disposed.load()) return;
        auto subscription = SubscribeQuotes(want.AccountId, want.Symbol, want.IsLegA, want.State);
        {
            std::lock_guard lock(m_mutex);
            // Ticks never overlap, so the leg is still the one read above unless disposal took them.
            if (!m_disposed.load() && want.Index < m_legs.size()) {
                m_legs[want.Index].State = want.State;
                if (subscription) m_legs[want.Index].Subscription = std::move(*subscription);
                continue;
            }
        }
        // Disposed while subscribing: this thread ends what it just began.
        if (subscription) {
            try {
                subscription->Dispose();
            } catch (...) {
            }
        }
        return;
    }
}

void InstanceAggregator::OnQuote(bool isLegA, const QuoteTick& quote) {
    if (m_disposed.load()) return;
    {
        std::lock_guard lock(m_quoteMutex);
        (isLegA ? m_latestA : m_latestB) = quote;
        if (!m_latestA || !m_latestB || !m_config->Instrument) return;
        const Decimal& point = m_config->Instrument->PointSize;
        if (!(point > Decimal())) return;
        m_pendingBasis = Basis{(m_latestB->Bid - m_latestA->Ask) / point, (m_latestA->Bid - m_latestB->Ask) / point,
                               std::min(m_latestA->Time, m_latestB->Time)};
        if (std::exchange(m_basisPosted, true)) return;  // the waiting update takes this basis
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_basisSettle) {
            // Shown on a step of the screen's beat, at least the settle time away.
            m_basisSettle->Change(UntilScreenBeat(*m_service.m_time, ScreenBeatStep, StrategyInstancesService::BasisSettle),
                                  Norv::Base::InfiniteTimeSpan);
            return;
        }
    }
    PostPendingBasis();
}

void InstanceAggregator::PostPendingBasis() {
    if (m_disposed.load()) return;
    // The queue must not keep the aggregator (which holds the queue) alive.
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    m_uiPost->Post([weak, alive = m_alive] {
        const auto self = weak.lock();
        if (!self || !alive->load()) return;
        self->ApplyPendingBasis();
    });
}

void InstanceAggregator::ApplyPendingBasis() {
    std::optional<Basis> basis;
    {
        std::lock_guard lock(m_quoteMutex);
        basis.swap(m_pendingBasis);
        m_basisPosted = false;
    }
    if (!basis || m_disposed.load() || !m_row) return;
    m_row->SetBasisALong(basis->ALong);
    m_row->SetBasisAShort(basis->AShort);
    m_row->SetBasisReadAt(basis->ReadAt);
}

void InstanceAggregator::RequestRefresh() {
    // The busy flag is taken here, so a tick requested while one runs is dropped at once
    // rather than when its thread gets round to it.
    if (m_disposed.load() || m_busy.exchange(true)) return;
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    const bool started = m_ticks->Start("aggregate tick " + m_instanceId, [weak](std::stop_token token) {
        if (auto self = weak.lock()) {
            self->RunTick(token);
        }
    });
    if (!started) m_busy.store(false);
}

void InstanceAggregator::RefreshAggregate(std::stop_token token) {
    if (m_disposed.load() || m_busy.exchange(true)) return;
    RunTick(token);
}

void InstanceAggregator::RunTick(std::stop_token token) {
    struct ClearBusy {
        std::atomic<bool>& Flag;
        ~ClearBusy() { Flag.store(false); }
    } clearBusy{m_busy};
    if (m_disposed.load()) return;

    SubscribePendingLegs();
    const auto& logger = m_service.m_logger;

    std::optional<std::int32_t> filled;
    bool escalate = false;
    try {
        std::int32_t count = 0;
        for (const auto& set : m_service.m_executionSets->ListByInstance(m_instanceId)) {
            if (StrategyInstancesService::IsFilledSet(set.Status)) {
                ++count;
            } else if (StrategyInstancesService::IsSetLeftToUser(set.Status)) {
                escalate = true;
            }
        }
        filled = count;
    } catch (const std::exception&) {
        logger->LogDebug(StrategyInstancesService::AggregateRepoFailedEvent, std::current_exception(),
                         "InstanceAggregator: {Repo} read failed for instance {InstanceId}; numbers stay on previous values until next tick.",
                         "execution_sets", m_instanceId);
    }

    std::optional<Figure> realized;
    std::optional<std::vector<State::Repositories::OrderRecord>> orders;
    std::optional<bool> holdsOpenLegs;
    try {
        orders = m_service.m_orders->ListByInstance(m_instanceId);
        realized = RealizedPnl::OfLegs(*orders);
        holdsOpenLegs = m_service.HoldsOpenLegs(m_instanceId, *orders);
    } catch (const std::exception&) {
        orders.reset();
        logger->LogDebug(StrategyInstancesService::AggregateRepoFailedEvent, std::current_exception(),
                         "InstanceAggregator: {Repo} read failed for instance {InstanceId}; numbers stay on previous values until next tick.",
                         "orders", m_instanceId);
    }

    std::optional<Decimal> floating = Decimal();
    bool floatingUnknown = false;
    bool usedEngine = false;
    std::shared_ptr<const StrategyInstanceItem::LiveLegProfits> liveProfits;
    if (!m_service.IsAttachedTo(m_instanceId)) {
        // No engine drives it: open legs are valued by their brokers, or unknown ("—"), never 0.
        // Each leg's read figure goes with the row, for the screens that show the legs.
        auto read = std::make_shared<StrategyInstanceItem::LiveLegProfits>();
        if (!orders) {
            floating.reset();
        } else if (auto brokers = BrokerFloatingPnl(*orders, nullptr, usedEngine, token, read.get())) {
            floating = *brokers;
            liveProfits = std::move(read);
        } else {
            floating.reset();
            floatingUnknown = true;
        }
    } else {
        const auto host = m_service.m_session->StrategyHost();
        // Only a hedging engine works its legs' profits out at each quote: paused, closing or
        // failed, what it holds is the figure of its last evaluation, so the brokers value the legs.
        const bool engineWorks = host && host->CurrentStatus() == Engine::StrategyInstanceStatus::Hedging;
        if (engineWorks) {
            try {
                liveProfits = host->GetCurrentLiveLegProfits();
            } catch (const std::exception&) {
                liveProfits.reset();
                logger->LogDebug(StrategyInstancesService::AggregateEngineFailedEvent, std::current_exception(),
                                 "InstanceAggregator: QueryFloatingPnlAsync failed for instance {InstanceId}; floating PnL stays at previous value.",
                                 m_instanceId);
            }
        }
        // The legs' broker profits, the engine's where it has them: a leg without one makes the
        // figure unknown, never a part of it that looks whole.
        auto read = std::make_shared<StrategyInstanceItem::LiveLegProfits>();
        if (!orders) {
            floating.reset();
        } else if (auto total = BrokerFloatingPnl(*orders, liveProfits.get(), usedEngine, token, read.get())) {
            floating = *total;
        } else {
            floating.reset();
            floatingUnknown = true;
        }
        // The legs' screen takes the brokers' figures the same way.
        if (!engineWorks && orders) liveProfits = std::move(read);
    }

    std::optional<Norv::Base::Instant> floatingAt;
    if (floating) floatingAt = FloatingReadAt(*floating, usedEngine);

    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    m_uiPost->Post([weak, alive = m_alive, filled, realized, floating, floatingAt, floatingUnknown, liveProfits,
                    holdsOpenLegs] {
        const auto self = weak.lock();
        if (!self || !alive->load() || self->m_disposed.load() || !self->m_row) return;
        StrategyInstanceItem& row = *self->m_row;
        // Legs opened or closed since the row was mapped: its state is drawn from them, so map it again.
        if (holdsOpenLegs && *holdsOpenLegs != row.HoldsOpenLegs()) self->m_service.ScheduleLedgerRefresh(self->m_instanceId);
        if (filled) {
            row.SetFilled(*filled);
            row.SetIsFilledKnown(true);
        }
        if (realized) {
            // A closed leg without its broker's profit: the figure is not read, not a part of it.
            row.SetRealizedPnl(*realized);
        }
        if (floating) {
            row.SetFloatingPnl(*floating);
            row.SetIsFloatingPnlKnown(true);
            row.SetFloatingPnlReadAt(floatingAt);
        } else if (floatingUnknown) {
            row.SetIsFloatingPnlKnown(false);
        }
        row.SetBrokerLiveProfits(liveProfits);
    });

    if (escalate) {
        m_service.EscalateRuntimeManualIntervention(m_instanceId);
    }
}

void InstanceAggregator::Dispose() {
    if (m_disposed.exchange(true)) return;
    std::unique_ptr<Norv::Base::ITimer> timer;
    std::unique_ptr<Norv::Base::ITimer> beat;
    std::unique_ptr<Norv::Base::ITimer> settle;
    auto legs = std::make_shared<std::vector<Leg>>();
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_timer);
        beat = std::move(m_beat);
        settle = std::move(m_basisSettle);
        *legs = std::move(m_legs);
        m_legs.clear();
    }
    if (timer) timer->Dispose();
    if (beat) beat->Dispose();
    if (settle) settle->Dispose();
    auto unsubscribe = [legs](std::stop_token) {
        for (Leg& leg : *legs) {
            try {
                leg.Subscription.Dispose();
            } catch (...) {
                // the next subscription is ended all the same
            }
        }
    };
    const bool subscribed = std::any_of(legs->begin(), legs->end(),
                                        [](const Leg& leg) { return leg.State == LegState::Subscribed; });
    if (!subscribed || m_ticks->Start("unsubscribe quotes " + m_instanceId, unsubscribe)) return;
    // The service's workers are gone (it is ending): a thread of its own still keeps the UI
    // thread out of the request; elsewhere the caller does it.
    if (m_uiPost->IsUiThread()) {
        std::thread([unsubscribe] { Norv::Base::SetThreadSignalStack(); unsubscribe({}); }).detach();
    } else {
        unsubscribe({});
    }
}

} // namespace Norv::Vorerev::App::Services::Detail
