/*
 * Builds one snapshot of the execution log by joining accounts, strategy instances, sets, orders
 * and events from five repositories. Load first picks the sets by time and count, then reads the
 * orders and events of those alone and turns each order into a leg. The helpers derive what a
 * record lacks: ScanEvents supplies times that fill gaps in the stored ones, and others work out
 * slippage, profit and colours. The flat order list is copied from the finished sets, so it must
 * be built after them. Caches live for a single call, and the reader itself keeps only its
 * repositories and logger.
 */
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/App/Services/RealizedPnl.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

namespace Norv::Vorerev::App::Services {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using namespace Norv::Vorerev::State::Repositories;

namespace {

// Used for known and unknown accounts alike, so both kinds of colour differ only through the text
// that is hashed.
constexpr double ColorSaturation = 0.65;
constexpr double ColorLightness = 0.5;

// The set's time for the Since filter and the newest-first order.
Instant SetTime(const ExecutionSetRecord& set) { return set.OpenedAt.value_or(set.CreatedAt); }

// Whole milliseconds from one instant to another, ties to even, saturated to 32 bits; 0 when
// negative.
std::int32_t MillisecondsBetween(const Instant& from, const Instant& to) {
    const std::int64_t ticks = to.UtcTicks() - from.UtcTicks();
    if (ticks <= 0) return 0;
    constexpr std::int64_t TicksPerMs = 10'000;
    std::int64_t whole = ticks / TicksPerMs;
    const std::int64_t rest = ticks % TicksPerMs;
    // 25,000 ticks are 2 ms and exactly half, and 2 is even, so the result is 2; 35,000 ticks give
    // 3 and a half, which rounds up to 4.
    if (rest > TicksPerMs / 2 || (rest == TicksPerMs / 2 && (whole % 2) != 0)) ++whole;
    // The cap comes before the narrowing cast, which would otherwise wrap for spans beyond about
    // 24.8 days.
    return whole > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                             : static_cast<std::int32_t>(whole);
}

// A later or equal candidate never replaces a held instant.
void KeepEarliest(std::optional<Instant>& held, const Instant& candidate) {
    if (!held || candidate < *held) held = candidate;
}

// A confirmation stamped at or before creation counts as missing.
std::optional<Instant> ValidConfirmedAt(const std::optional<Instant>& confirmed, const Instant& created) {
    if (confirmed && *confirmed > created) return confirmed;
    return std::nullopt;
}

ExecAccountRef BuildAccountRef(const BrokerAccountRecord& record) {
    return ExecAccountRef{
        .Id = record.Id,
        .Broker = record.CompanyName,
        .Platform = Norv::Base::ToUpperAscii(record.Platform),
        // Keyed by the company, so the accounts of one broker share a colour.
        .ColorHex = ColorHash::DeriveHex(record.CompanyName, ColorSaturation, ColorLightness),
        .Login = record.Login,
        .Server = record.Server,
        .Bound = record.Enabled,
    };
}

// Returns a reference into the cache. It survives later insertions, because an unordered_map keeps
// its elements in place when it rehashes, but erasing the entry would leave it dangling. An
// account without a record gets a stand-alone reference whose Broker and colour come from the id,
// so its legs can still be labelled.
const ExecAccountRef& ResolveAccountRef(std::unordered_map<std::string, ExecAccountRef>& cache,
                                        const std::string& accountId, const BrokerAccountRecord* record) {
    if (auto found = cache.find(accountId); found != cache.end()) return found->second;
    ExecAccountRef reference = record != nullptr
                                   ? BuildAccountRef(*record)
                                   : ExecAccountRef{
                                         .Id = accountId,
                                         .Broker = accountId,
                                         .Platform = {},
                                         .ColorHex = ColorHash::DeriveHex(accountId, ColorSaturation, ColorLightness),
                                         .Login = {},
                                         .Server = {},
                                     };
    return cache.emplace(accountId, std::move(reference)).first->second;
}

ExecStrategyRef MakeStrategyRef(const StrategyInstanceRecord* instance, const std::string& instanceId) {
    // The id doubles as the name when the instance wasn't loaded. Otherwise TypeCode replaces only
    // an absent DisplayName; a stored empty one is kept.
    if (instance == nullptr) return ExecStrategyRef{instanceId, instanceId, "Strategy"};
    return ExecStrategyRef{instanceId, instance->DisplayName.value_or(instance->TypeCode), instance->TypeCode};
}

// Yields a size only when the stored configuration parses and holds a positive value. The three
// caught exceptions turn a configuration that can't be read into an absent point size, so one bad
// snapshot doesn't fail the whole log; other exceptions pass through. Parsing is repeated on each
// call, which is why Load remembers the result per instance.
std::optional<Decimal> ResolvePointSizeUncached(const StrategyInstanceRecord* instance) {
    if (instance == nullptr || Norv::Base::IsBlank(instance->ConfigSnapshotJson)) return std::nullopt;
    try {
        const auto config = Norv::Vorerev::Engine::HedgingConfigJson::DeserializeConfig(instance->ConfigSnapshotJson);
        if (config && config->Instrument && config->Instrument->PointSize > Decimal()) {
            return config->Instrument->PointSize;
        }
        return std::nullopt;
    } catch (const Norv::Vorerev::Engine::ConfigJsonException&) {
        return std::nullopt;
    } catch (const Norv::Base::NotSupportedException&) {
        return std::nullopt;
    } catch (const Norv::Base::InvalidOperationException&) {
        return std::nullopt;
    }
}

// A leg its broker stopped listing is booked closed with neither a close price nor a profit.
bool IsClosedAtBroker(const OrderRecord& order) {
    return LegStatus::FromStored(order.Status) == Engine::OrderStatus::Closed && !order.ClosePrice && !order.Profit;
}

// The close submission time is known for the set, not for the single order. This test decides
// whether a leg may show it, so a leg without a close step doesn't inherit one.
bool ShouldShowCloseSubmitted(const OrderRecord& order) {
    return order.ClosedAt.has_value() || LegStatus::HasCloseStep(LegStatus::FromStored(order.Status));
}

// Positive when the order was filled worse than requested.
std::pair<bool, Decimal> DeriveSlippage(const OrderRecord& order) {
    if (!order.RequestedPrice || !order.FilledPrice) return {false, Decimal()};
    // A buy requested at 1.10000 and filled at 1.10012 gives 0.00012; a sell with the same prices
    // gives -0.00012, an improvement. The flag in the pair separates a true zero from a missing
    // price.
    const Decimal difference =
        order.Side == "Buy" ? *order.FilledPrice - *order.RequestedPrice : *order.RequestedPrice - *order.FilledPrice;
    return {true, Decimal::Round(difference, 5)};
}

// Only the broker's stored profit is money: the ledger holds no contract size, so a price
// move times lots would be a wrong dollar figure.
Figure DerivePnl(const OrderRecord& order) {
    // An absent profit stays an unknown Figure and doesn't become 0, which would read as a
    // break-even trade.
    if (!order.Profit) return Figure();
    return Figure::Known(Decimal::Round(*order.Profit, 2));
}

Decimal DeriveNotional(const OrderRecord& order) {
    // Falls back from the filled to the requested price and then to zero, so an order without
    // prices adds nothing to the set's volume. The requested volume is used in each case.
    const Decimal price = order.FilledPrice ? *order.FilledPrice : order.RequestedPrice.value_or(Decimal());
    return Decimal::Round(price * order.RequestedVolume, 2);
}

// What the events of one set say about its lifecycle.
struct SetEventTimes {
    std::optional<Instant> Opened;
    std::optional<Instant> Closed;
    std::optional<Instant> CloseSubmitted;
    std::unordered_map<std::string, Instant> SubmitByOrder;
};

// Keeps the minimum for each kind, so the result doesn't depend on the order of the events.
// Unlisted kinds are ignored.
SetEventTimes ScanEvents(const std::vector<StrategyEventRecord>& events) {
    SetEventTimes times;
    for (const StrategyEventRecord& event : events) {
        const std::string& kind = event.Kind;
        if (kind == "execution_set.opened") {
            KeepEarliest(times.Opened, event.OccurredAt);
        } else if (kind == "execution_set.closed" || kind == "execution_set.reconciled_closed") {
            KeepEarliest(times.Closed, event.OccurredAt);
        } else if (kind == "execution_set.closing" || kind == "manual_force_close.submitted" ||
                   kind == "strategy.winddown_started") {
            // Three different events can start a close, and the first of them in time counts as
            // the submission.
            KeepEarliest(times.CloseSubmitted, event.OccurredAt);
        } else if (kind.starts_with("order.submit.") && event.OrderId) {
            // Repeated submit events for one order keep the earliest instant: try_emplace leaves
            // an existing slot untouched, and the next line lowers it when needed.
            auto [slot, added] = times.SubmitByOrder.try_emplace(*event.OrderId, event.OccurredAt);
            if (!added && event.OccurredAt < slot->second) slot->second = event.OccurredAt;
        }
    }
    return times;
}

} // namespace

ExecutionLogReader::ExecutionLogReader(std::shared_ptr<IBrokerAccountsRepository> accounts,
                                       std::shared_ptr<IStrategyInstancesRepository> instances,
                                       std::shared_ptr<IExecutionSetsRepository> sets,
                                       std::shared_ptr<IOrdersRepository> orders,
                                       std::shared_ptr<IStrategyEventsRepository> events,
                                       std::shared_ptr<Norv::Base::ILogger> logger)
    : m_accounts(std::move(accounts)),
      m_instances(std::move(instances)),
      m_sets(std::move(sets)),
      m_orders(std::move(orders)),
      m_events(std::move(events)),
      m_logger(std::move(logger)) {
    // The checks read the members because the parameters have already been moved from. The logger
    // isn't checked, as Load works without one.
    if (!m_accounts) throw Norv::Base::ArgumentNullException("accounts");
    if (!m_instances) throw Norv::Base::ArgumentNullException("instances");
    if (!m_sets) throw Norv::Base::ArgumentNullException("sets");
    if (!m_orders) throw Norv::Base::ArgumentNullException("orders");
    if (!m_events) throw Norv::Base::ArgumentNullException("events");
}

// Accepts the short and the long spelling, compared exactly and with case. A missing or different
// text maps to None.
LegRole ExecutionLogReader::MapLegRole(const std::optional<std::string>& role) {
    if (!role) return LegRole::None;
    if (*role == "A" || *role == "LegA") return LegRole::LegA;
    if (*role == "B" || *role == "LegB") return LegRole::LegB;
    if (*role == "C" || *role == "LegC") return LegRole::LegC;
    return LegRole::None;
}

ExecSetStatus ExecutionLogReader::MapSetStatus(const std::optional<std::string>& status) {
    const auto parsed = status ? Core::TryParseEnum<Engine::ExecutionSetStatus>(*status) : std::nullopt;
    // A missing or unrecognised status is shown as Running, not as an error.
    if (!parsed) return ExecSetStatus::Running;
    // Without a default label the compiler can warn when an enumerator is added but not mapped
    // here. The return after the switch catches values outside the enumeration.
    switch (*parsed) {
    case Engine::ExecutionSetStatus::Pending:
    case Engine::ExecutionSetStatus::Opening:
    case Engine::ExecutionSetStatus::Hedging:
    case Engine::ExecutionSetStatus::Closing: return ExecSetStatus::Running;
    case Engine::ExecutionSetStatus::Closed: return ExecSetStatus::Completed;
    case Engine::ExecutionSetStatus::Failed:
    case Engine::ExecutionSetStatus::Cancelled: return ExecSetStatus::Failed;
    case Engine::ExecutionSetStatus::OpenCompensating:
    case Engine::ExecutionSetStatus::ManualIntervention: return ExecSetStatus::Partial;
    }
    return ExecSetStatus::Running;
}

ExecSide ExecutionLogReader::ParseSide(const std::optional<std::string>& side) {
    // Only the exact text "Sell" gives Sell; a missing value counts as Buy.
    return side && *side == "Sell" ? ExecSide::Sell : ExecSide::Buy;
}

// MaxSets limits both the instances read and the sets kept. At zero or below, one instance is
// still read when no InstanceId is given, but no set is kept, so the snapshot holds just the
// accounts. The token is handed to each repository call, and an exception from one of them leaves
// no partial snapshot.
ExecutionLogSnapshot ExecutionLogReader::Load(const ExecutionLogQuery& query, std::stop_token token) {
    // 1. Every bound account, disabled ones included.
    const std::vector<BrokerAccountRecord> accountRecords = m_accounts->List(BrokerAccountFilter::All, token);
    // Holds pointers into accountRecords, so that vector must not change while the map is in use.
    // The first record wins if an id occurs twice.
    std::unordered_map<std::string, const BrokerAccountRecord*> accountsById;
    accountsById.reserve(accountRecords.size());
    for (const BrokerAccountRecord& record : accountRecords) accountsById.try_emplace(record.Id, &record);

    // 2-3. The most recent instances and their sets, filtered by Since.
    std::vector<StrategyInstanceRecord> instances;
    if (query.InstanceId) {
        // An unknown InstanceId leaves the list empty, and the snapshot then has accounts but no
        // sets.
        if (auto instance = m_instances->GetById(*query.InstanceId, token)) instances.push_back(std::move(*instance));
    } else {
        instances = m_instances->ListRecent(query.MaxSets > 0 ? query.MaxSets : 1, token);
    }
    std::unordered_map<std::string, const StrategyInstanceRecord*> instancesById;
    instancesById.reserve(instances.size());
    // The sets stay in the lists they were read into; only pointers are sorted and cut.
    std::vector<std::vector<ExecutionSetRecord>> setsByInstance;
    setsByInstance.reserve(instances.size());
    std::vector<const ExecutionSetRecord*> kept;
    for (const StrategyInstanceRecord& instance : instances) {
        // Points into instances, which must therefore stay unchanged from here on.
        instancesById.try_emplace(instance.Id, &instance);
        // The pointers gathered below refer to elements of these inner lists. Appending another
        // list to the outer vector doesn't move those elements, but adding to or sorting an inner
        // list would invalidate the pointers.
        setsByInstance.push_back(m_sets->ListByInstance(instance.Id, token));
        for (const ExecutionSetRecord& set : setsByInstance.back()) {
            // A set stamped exactly at Since is kept.
            if (query.Since && SetTime(set) < *query.Since) continue;
            kept.push_back(&set);
        }
    }

    // 4. Newest first, gathering order among equal times; then the cut.
    std::stable_sort(kept.begin(), kept.end(), [](const ExecutionSetRecord* a, const ExecutionSetRecord* b) {
        return SetTime(*a) > SetTime(*b);
    });
    // With 12 sets left and MaxSets 5, the newest 5 remain. The account filter runs later, so it
    // can only reduce this number and never brings in older sets.
    const std::size_t selected = query.MaxSets > 0 ? std::min<std::size_t>(kept.size(), query.MaxSets) : 0;
    kept.resize(selected);

    // 5. Per-call caches.
    std::unordered_map<std::string, ExecAccountRef> accountCache;
    // Positions are stored, not pointers, because strategyCache may reallocate as it grows.
    std::unordered_map<std::string, std::size_t> strategyIndex;  // instance id -> position in strategyCache
    std::vector<ExecStrategyRef> strategyCache;
    std::unordered_map<std::string, std::optional<Decimal>> pointSizes;

    ExecutionLogSnapshot snapshot;
    snapshot.Sets.reserve(selected);
    const bool filterByAccount = query.AccountId && !query.AccountId->empty();

    // 6. Each selected set.
    for (const ExecutionSetRecord* selectedSet : kept) {
        const ExecutionSetRecord& set = *selectedSet;
        const StrategyInstanceRecord* instance = nullptr;
        if (auto found = instancesById.find(set.StrategyInstanceId); found != instancesById.end()) {
            instance = found->second;
        }
        // The size before the push is the position the new entry will take: 0 for the first
        // strategy, 1 for the second. The push must follow directly, or the positions drift.
        auto [strategySlot, newStrategy] = strategyIndex.try_emplace(set.StrategyInstanceId, strategyCache.size());
        if (newStrategy) strategyCache.push_back(MakeStrategyRef(instance, set.StrategyInstanceId));
        const ExecStrategyRef strategy = strategyCache[strategySlot->second];

        auto [pointSlot, newPoint] = pointSizes.try_emplace(set.StrategyInstanceId);
        // The test is on insertion and not on the value, so an absent point size is remembered too
        // and the configuration isn't parsed again.
        if (newPoint) pointSlot->second = ResolvePointSizeUncached(instance);
        const std::optional<Decimal> pointSize = pointSlot->second;

        const std::vector<OrderRecord> orders = m_orders->ListByExecutionSet(set.Id, token);
        // One matching order keeps the set with all its legs. A set without orders is dropped
        // under this filter, since none_of is true for an empty list. Testing before the events
        // are read saves that query for skipped sets; their strategy is already cached and still
        // appears in the snapshot.
        if (filterByAccount && std::none_of(orders.begin(), orders.end(), [&](const OrderRecord& order) {
                return order.AccountId.Value && *order.AccountId.Value == *query.AccountId;
            })) {
            continue;
        }
        const SetEventTimes times = ScanEvents(m_events->ListByExecutionSet(set.Id, token));
        const std::optional<Instant> setOpenConfirmed = ValidConfirmedAt(set.OpenedAt, set.CreatedAt);

        ExecSetDto dto;
        dto.Id = set.Id;
        dto.Strategy = strategy;
        dto.Created = SetTime(set);
        dto.Legs.reserve(orders.size());
        dto.Accounts.reserve(orders.size());
        Decimal notional;
        std::optional<std::int32_t> latency;

        for (const OrderRecord& order : orders) {
            const std::string accountId = order.AccountId.ToString();
            const BrokerAccountRecord* record = nullptr;
            if (auto found = accountsById.find(accountId); found != accountsById.end()) record = found->second;
            const ExecAccountRef& account = ResolveAccountRef(accountCache, accountId, record);
            // A linear search keeps the accounts in the order of their first leg, and two legs on
            // one account list it once.
            if (std::none_of(dto.Accounts.begin(), dto.Accounts.end(),
                             [&](const ExecAccountRef& listed) { return listed.Id == account.Id; })) {
                dto.Accounts.push_back(account);
            }

            std::optional<Instant> openConfirmed = ValidConfirmedAt(order.OpenedAt, order.CreatedAt);
            // Only a filled leg borrows the set's time, first the stored one and then the event's.
            // An unfilled leg stays unconfirmed and so gets no fill time.
            if (!openConfirmed && order.FilledPrice) openConfirmed = setOpenConfirmed ? setOpenConfirmed : times.Opened;
            std::optional<Instant> closeConfirmed = order.ClosedAt;
            // The same rule for closing: a close price is the evidence that lets the leg take over
            // the set's close time.
            if (!closeConfirmed && order.ClosePrice) closeConfirmed = set.ClosedAt ? set.ClosedAt : times.Closed;

            ExecOrderDto leg;
            leg.Ticket = order.PlatformOrderId.value_or(std::string());
            leg.OrderId = order.Id;
            leg.SetAccount(account);
            leg.Role = MapLegRole(order.Role);
            leg.Symbol = order.Symbol.ToString();
            leg.Side = ParseSide(order.Side);
            leg.Lot = order.RequestedVolume;
            leg.Px = order.FilledPrice ? *order.FilledPrice : order.RequestedPrice.value_or(Decimal());
            if (auto submit = times.SubmitByOrder.find(order.Id); submit != times.SubmitByOrder.end()) {
                leg.ReqMs = MillisecondsBetween(order.CreatedAt, submit->second);
            }
            // Measured from the order's creation, also when the confirmation was borrowed from the
            // set: creation at 0 ms and confirmation at 250 ms give 250.
            if (openConfirmed) leg.FillMs = MillisecondsBetween(order.CreatedAt, *openConfirmed);
            // The tie must name the flag first, matching the pair that DeriveSlippage returns.
            std::tie(leg.HasSlippage, leg.Slip) = DeriveSlippage(order);
            leg.Pnl = DerivePnl(order);
            leg.Commission = order.Commission.value_or(Decimal());
            leg.Swap = order.Swap.value_or(Decimal());
            // Commission and Swap read 0 when absent, so this flag is what tells a recorded zero
            // from a missing fee.
            leg.HasFeeBreakdown = order.Commission.has_value() || order.Swap.has_value();
            leg.Status = LegStatus::FromStored(order.Status);
            leg.HasFillPrice = order.FilledPrice.has_value();
            leg.FailureCode = order.FailureCode;
            leg.FailureMessage = order.FailureMessage;
            leg.ClosedAtBroker = IsClosedAtBroker(order);
            if (leg.ClosedAtBroker) dto.ClosedAtBroker = true;
            leg.SetId = set.Id;
            leg.Strategy = strategy;
            // This is the time the flat order list is sorted by: the confirmation if there is one,
            // otherwise the creation.
            leg.Created = openConfirmed.value_or(order.CreatedAt);
            leg.Comment = order.ClientOrderId.value_or(std::string());
            leg.PointSize = pointSize;
            leg.RequestedPrice = order.RequestedPrice;
            leg.ClosePrice = order.ClosePrice;
            leg.OpenSubmittedAt = order.CreatedAt;
            leg.OpenConfirmedAt = openConfirmed;
            leg.CloseSubmittedAt = ShouldShowCloseSubmitted(order) ? times.CloseSubmitted : std::nullopt;
            leg.CloseConfirmedAt = closeConfirmed;

            // The set's latency is that of its slowest leg: fills of 120 and 340 ms give 340. It
            // stays empty if no leg has a fill time. This has to read the leg before the move
            // below empties it.
            if (leg.FillMs) latency = std::max(latency.value_or(0), *leg.FillMs);
            notional += DeriveNotional(order);
            dto.Legs.push_back(std::move(leg));
        }

        for (const ExecOrderDto& leg : dto.Legs) {
            if (std::find(dto.Symbols.begin(), dto.Symbols.end(), leg.Symbol) == dto.Symbols.end()) {
                dto.Symbols.push_back(leg.Symbol);
            }
        }
        // Legs are rounded to two places before they are added, and the sum to whole units here:
        // 100.40 and 100.30 give 200.70, shown as 201.
        dto.Volume = Decimal::Round(notional, 0);
        // The set's realized figure, as every screen shows it: not read while a leg may be open
        // or a closed leg lacks its broker's profit.
        const Figure realized = RealizedPnl::OfSet(orders);
        // Value() is read only after IsKnown, and an unknown figure is passed on as unknown.
        dto.Pnl = realized.IsKnown() ? Figure::Known(Decimal::Round(*realized.Value(), 2)) : Figure();
        dto.LatencyMs = latency;
        dto.Status = MapSetStatus(set.Status);
        dto.LedgerStatus = set.Status;
        dto.CandidateBasisPoints = set.CandidateBasisPoints;
        dto.EntryBasisPoints = set.EntryBasisPoints;
        dto.ExitBasisPoints = set.ExitBasisPoints;
        dto.OpenSubmittedAt = set.CreatedAt;
        dto.OpenConfirmedAt = setOpenConfirmed ? setOpenConfirmed : times.Opened;
        dto.CloseSubmittedAt = times.CloseSubmitted;
        dto.CloseConfirmedAt = set.ClosedAt ? set.ClosedAt : times.Closed;
        snapshot.Sets.push_back(std::move(dto));
    }

    // 7. Orders newest first across the sets; ties keep set, then leg order. Sorted by position
    // so that each record is copied once.
    std::vector<const ExecOrderDto*> ordered;
    for (const ExecSetDto& set : snapshot.Sets) {
        for (const ExecOrderDto& leg : set.Legs) ordered.push_back(&leg);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ExecOrderDto* a, const ExecOrderDto* b) { return a->Created > b->Created; });
    snapshot.Orders.reserve(ordered.size());
    for (const ExecOrderDto* leg : ordered) snapshot.Orders.push_back(*leg);

    // 8. Every bound account, also those without sets.
    snapshot.Accounts.reserve(accountRecords.size());
    // Built from the records and not from accountCache, which holds only accounts met in orders
    // and may include ones without a record.
    for (const BrokerAccountRecord& record : accountRecords) snapshot.Accounts.push_back(BuildAccountRef(record));

    // 9. The distinct strategies by name.
    for (const ExecStrategyRef& strategy : strategyCache) {
        // The cache has one entry per instance, so this comparison removes entries that are equal
        // as a whole.
        if (std::find(snapshot.Strategies.begin(), snapshot.Strategies.end(), strategy) == snapshot.Strategies.end()) {
            snapshot.Strategies.push_back(strategy);
        }
    }
    // Strategies with the same name keep the order in which the newest-first sets introduced them.
    std::stable_sort(snapshot.Strategies.begin(), snapshot.Strategies.end(),
                     [](const ExecStrategyRef& a, const ExecStrategyRef& b) { return a.Name < b.Name; });

    // 10.
    if (m_logger && m_logger->IsEnabled(Norv::Base::LogLevel::Debug)) {
        m_logger->LogDebug(Norv::Base::EventId{SnapshotLoadedEventId, "SnapshotLoaded"},
                           "Execution Log snapshot loaded: {SetCount} sets, {OrderCount} orders.",
                           static_cast<std::int32_t>(snapshot.Sets.size()),
                           static_cast<std::int32_t>(snapshot.Orders.size()));
    }
    return snapshot;
}

} // namespace Norv::Vorerev::App::Services
