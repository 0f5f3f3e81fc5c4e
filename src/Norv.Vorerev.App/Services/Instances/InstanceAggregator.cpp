#include "InstanceAggregator.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"

#include <algorithm>

namespace Norv::Vorerev::App::Services::Detail {

using Norv::Base::Decimal;
using Norv::Base::OperationCanceledException;
using Platforms::Abstractions::PlatformConnectionState;
using Platforms::Abstractions::QuoteTick;

namespace {

template<class Statuses>
bool In(const Statuses& statuses, std::string_view status) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

} // namespace

std::optional<Decimal> InstanceAggregator::BrokerFloatingPnl(const std::vector<State::Repositories::OrderRecord>& orders,
                                                             std::stop_token token) const {
    // Each account's open orders, read once per tick; a leg is matched by its account and ticket.
    std::map<std::string, std::vector<Platforms::Abstractions::PlatformOrderSnapshot>> openByAccount;
    Decimal sum;
    for (const auto& order : orders) {
        if (!In(StrategyInstancesService::OpenOrderStatuses, order.Status)) continue;
        if (!order.PlatformOrderId || order.PlatformOrderId->empty()) return std::nullopt;
        const std::string accountId = order.AccountId.ToString();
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
            return snapshot.OrderId.ToString() == *order.PlatformOrderId;
        });
        if (found == open.end() || !found->Profit) return std::nullopt;
        sum += *found->Profit;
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

void InstanceAggregator::Start() {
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
        for (Leg& leg : m_legs) SubscribeQuotes(leg);
    }
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    auto timer = m_service.m_time->CreateTimer(
        [weak] {
            if (auto self = weak.lock()) self->RequestRefresh();
        },
        Norv::Base::TimeSpan(), StrategyInstancesService::AggregateInterval);
    std::lock_guard lock(m_mutex);
    if (m_disposed.load()) {
        timer->Dispose();
        return;
    }
    m_timer = std::move(timer);
}

// Called with m_mutex held.
void InstanceAggregator::SubscribeQuotes(Leg& leg) {
    leg.Refused = false;
    auto platform = m_service.m_session->GetAccountApi(Core::AccountId(leg.AccountId));
    if (!platform) return;  // never subscribed: the basis of this row stays 0
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    const bool isLegA = leg.IsLegA;
    try {
        leg.Subscription = platform->SubscribeQuotes(Core::Symbol(leg.Symbol), [weak, isLegA](const QuoteTick& quote) {
            if (auto self = weak.lock()) self->OnQuote(isLegA, quote);
        });
    } catch (const std::exception&) {
        // A platform that is not connected refuses; the next tick after it connects tries again.
        leg.Refused = true;
    }
}

void InstanceAggregator::RetryRefusedLegs() {
    std::lock_guard lock(m_mutex);
    if (m_disposed.load()) return;
    for (Leg& leg : m_legs) {
        if (!leg.Refused) continue;
        auto platform = m_service.m_session->GetAccountApi(Core::AccountId(leg.AccountId));
        if (platform && platform->State() == PlatformConnectionState::Connected) SubscribeQuotes(leg);
    }
}

void InstanceAggregator::OnQuote(bool isLegA, const QuoteTick& quote) {
    if (m_disposed.load()) return;
    Decimal basisALong;
    Decimal basisAShort;
    {
        std::lock_guard lock(m_quoteMutex);
        (isLegA ? m_latestA : m_latestB) = quote;
        if (!m_latestA || !m_latestB || !m_config->Instrument) return;
        const Decimal& point = m_config->Instrument->PointSize;
        if (!(point > Decimal())) return;
        basisALong = (m_latestB->Bid - m_latestA->Ask) / point;
        basisAShort = (m_latestA->Bid - m_latestB->Ask) / point;
    }
    // The queue must not keep the aggregator (which holds the queue) alive.
    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    m_uiPost->Post([weak, alive = m_alive, basisALong, basisAShort] {
        const auto self = weak.lock();
        if (!self || !alive->load() || self->m_disposed.load() || !self->m_row) return;
        self->m_row->SetBasisALong(basisALong);
        self->m_row->SetBasisAShort(basisAShort);
    });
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

    RetryRefusedLegs();
    const auto& logger = m_service.m_logger;

    std::optional<std::int32_t> filled;
    bool escalate = false;
    try {
        std::int32_t count = 0;
        for (const auto& set : m_service.m_executionSets->ListByInstance(m_instanceId)) {
            if (In(StrategyInstancesService::FilledSetStatuses, set.Status)) {
                ++count;
            } else if (set.Status == StrategyInstancesService::ManualInterventionStatus) {
                escalate = true;
            }
        }
        filled = count;
    } catch (const std::exception&) {
        logger->LogDebug(StrategyInstancesService::AggregateRepoFailedEvent, std::current_exception(),
                         "InstanceAggregator: {Repo} read failed for instance {InstanceId}; numbers stay on previous values until next tick.",
                         "execution_sets", m_instanceId);
    }

    std::optional<Decimal> realized;
    std::optional<std::vector<State::Repositories::OrderRecord>> orders;
    try {
        Decimal sum;
        orders = m_service.m_orders->ListByInstance(m_instanceId);
        for (const auto& order : *orders) {
            sum += order.Profit.value_or(Decimal()) + order.Commission.value_or(Decimal()) + order.Swap.value_or(Decimal());
        }
        realized = sum;
    } catch (const std::exception&) {
        orders.reset();
        logger->LogDebug(StrategyInstancesService::AggregateRepoFailedEvent, std::current_exception(),
                         "InstanceAggregator: {Repo} read failed for instance {InstanceId}; numbers stay on previous values until next tick.",
                         "orders", m_instanceId);
    }

    std::optional<Decimal> floating = Decimal();
    bool floatingUnknown = false;
    std::shared_ptr<const StrategyInstanceItem::LiveLegProfits> liveProfits;
    if (!m_service.IsAttachedTo(m_instanceId)) {
        // No engine drives it: open legs are valued by their brokers, or unknown ("—"), never 0.
        if (!orders) {
            floating.reset();
        } else if (auto brokers = BrokerFloatingPnl(*orders, token)) {
            floating = *brokers;
        } else {
            floating.reset();
            floatingUnknown = true;
        }
    } else {
        const auto host = m_service.m_session->StrategyHost();
        try {
            floating = host->QueryFloatingPnl();
        } catch (const std::exception&) {
            floating.reset();
            logger->LogDebug(StrategyInstancesService::AggregateEngineFailedEvent, std::current_exception(),
                             "InstanceAggregator: QueryFloatingPnlAsync failed for instance {InstanceId}; floating PnL stays at previous value.",
                             m_instanceId);
        }
        try {
            liveProfits = host->GetCurrentLiveLegProfits();
        } catch (const std::exception&) {
            liveProfits.reset();
            logger->LogDebug(StrategyInstancesService::AggregateEngineFailedEvent, std::current_exception(),
                             "InstanceAggregator: QueryFloatingPnlAsync failed for instance {InstanceId}; floating PnL stays at previous value.",
                             m_instanceId);
        }
    }

    std::weak_ptr<InstanceAggregator> weak = weak_from_this();
    m_uiPost->Post([weak, alive = m_alive, filled, realized, floating, floatingUnknown, liveProfits] {
        const auto self = weak.lock();
        if (!self || !alive->load() || self->m_disposed.load() || !self->m_row) return;
        StrategyInstanceItem& row = *self->m_row;
        if (filled) {
            row.SetFilled(*filled);
            row.SetIsFilledKnown(true);
        }
        if (realized) {
            row.SetRealizedPnl(*realized);
            row.SetIsRealizedPnlKnown(true);
        }
        if (floating) {
            row.SetFloatingPnl(*floating);
            row.SetIsFloatingPnlKnown(true);
        } else if (floatingUnknown) {
            row.SetIsFloatingPnlKnown(false);
        }
        row.SetBrokerLiveProfits(liveProfits);
    });

    if (escalate) {
        m_service.EscalateRuntimeManualIntervention(m_instanceId, token);
    }
}

void InstanceAggregator::Dispose() {
    if (m_disposed.exchange(true)) return;
    std::unique_ptr<Norv::Base::ITimer> timer;
    std::vector<Leg> legs;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_timer);
        legs = std::move(m_legs);
        m_legs.clear();
    }
    if (timer) timer->Dispose();
    for (Leg& leg : legs) {
        try {
            leg.Subscription.Dispose();
        } catch (...) {
            // the next subscription is ended all the same
        }
    }
}

} // namespace Norv::Vorerev::App::Services::Detail
