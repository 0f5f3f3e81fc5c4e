/*
 * Keeps at most one strategy instance current at a time, starting it, answering queries and manual
 * requests for it, and letting it go. A start holds the host lock from the check for a running
 * instance to the running loop, writing the ledger row before the strategy is built. Requests take
 * that lock just long enough to copy the current instance pointer. The pointer has a mutex of its
 * own, so status queries do not wait for a start. Disposal refuses new starts, detaches the
 * current instance, closes the lock and then joins the watchers.
 */
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"

#include "Host/StrategyHostInstance.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Commands/StrategyContractVersion.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Resume/RecoveryClassification.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceRecord.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::Required;

using Norv::Base::ArgumentNullException;
using Norv::Base::GateLease;
using Norv::Base::Instant;
using Norv::Base::InvalidOperationException;
using Norv::Base::ObjectDisposedException;
using Norv::Base::OperationCanceledException;
using Platforms::Abstractions::PlatformConnectionState;

namespace {

constexpr std::string_view HostCategory = "Norv.Vorerev.Engine.StrategyHost";
constexpr std::string_view NoActiveInstanceDetail = "no_active_instance";
constexpr std::string_view InstanceEndedDetail = "instance_ended";

bool IsWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A 32-bit integer with surrounding white space and a leading sign allowed; none otherwise.
std::optional<std::int64_t> ParseInt32(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // 64 bits leave room to test the 32-bit limits after each digit: the loop returns as soon as
    // the value passes 2147483648, so a long run of digits cannot overflow.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // One above the largest positive value is let through here because the sign is applied
        // later: "-2147483648" is in range, while "2147483648" without the sign is turned down by
        // the last check.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return value;
}

// Keeps just the last two digits: 7 gives "07" and 126 gives "26". The value must not be negative,
// or the characters would fall below '0'.
std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// At least four digits, the sign in front ("0042", "10000", "-0003").
std::string AtLeastFourDigits(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

std::string JoinIds(const std::vector<std::string>& ids) {
    std::string joined;
    for (const auto& id : ids) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += id;
    }
    return joined;
}

// Runs a manual request until it is answered. When the instance ends first, the wait is cut and
// the request is answered for the caller, so nobody waits on a loop that will never pick it up.
template<class TResult, class TCall>
TResult CallUntilEnded(std::stop_token caller, std::stop_token ended, TCall call) {
    // Either source stops the combined token, also when it was stopped before the call, since a
    // stop callback then runs at once on construction. The callbacks are declared after the source
    // they refer to, so they are unregistered before it goes.
    std::stop_source combined;
    std::stop_callback onCaller(caller, [&combined] { combined.request_stop(); });
    std::stop_callback onEnded(ended, [&combined] { combined.request_stop(); });
    try {
        return call(combined.get_token());
    } catch (const OperationCanceledException&) {
        // The caller's own cancellation wins even if the instance ended too, and a cancellation
        // with neither behind it is passed on as it came. What remains is the instance's end
        // alone, which becomes an ordinary rejection.
        if (caller.stop_requested() || !ended.stop_requested()) {
            throw;
        }
        return TResult::Rejected(ManualOrderRejectReason::InternalError, std::string(InstanceEndedDetail));
    }
}

} // namespace

// All arguments but keptWrites are required; without it the host makes a keeper of its own. The
// logger is created from the m_loggerFactory member, as the parameter has been moved from by then,
// so that member has to be declared before m_logger.
StrategyHost::StrategyHost(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                           std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                           std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                           std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                           std::shared_ptr<IStrategyEventPublisher> publisher,
                           std::shared_ptr<Norv::Base::ITimeProvider> time,
                           std::shared_ptr<Norv::Base::ILoggerFactory> loggerFactory, StrategyFactory strategyFactory,
                           std::shared_ptr<LedgerWriteKeeper> keptWrites)
    : m_instances(Required(std::move(instances), "instances")),
      m_events(Required(std::move(events), "events")),
      m_executionSets(Required(std::move(executionSets), "executionSets")),
      m_orders(Required(std::move(orders), "orders")),
      m_publisher(Required(std::move(publisher), "publisher")),
      m_time(Required(std::move(time), "time")),
      m_loggerFactory(Required(std::move(loggerFactory), "loggerFactory")),
      m_logger(m_loggerFactory->CreateLogger(HostCategory)),
      m_strategyFactory(std::move(strategyFactory)),
      m_keptWrites(keptWrites ? std::move(keptWrites) : std::make_shared<LedgerWriteKeeper>()) {
    if (!m_strategyFactory) {
        throw ArgumentNullException("strategyFactory");
    }
    if (!m_logger) {
        throw InvalidOperationException("The logger factory gave no logger.");
    }
}

// An exception that left a destructor would end the program, so whatever disposal throws stops
// here.
StrategyHost::~StrategyHost() {
    try {
        Dispose();
    } catch (...) {
    }
}

// ---- Current instance ----

std::shared_ptr<StrategyHost::Instance> StrategyHost::CurrentInstance() const {
    std::lock_guard guard(m_currentMutex);
    return m_current;
}

void StrategyHost::SetCurrent(std::shared_ptr<Instance> instance) {
    std::lock_guard guard(m_currentMutex);
    m_current = std::move(instance);
}

// The Complete methods use this as a claim: whichever of them clears the pointer goes on to
// dispose the instance and publish its end, and a later one gets false and does nothing more.
// Comparing with the given instance keeps a late release from clearing a newer one. Callers hold
// the host lock.
bool StrategyHost::ClearIfCurrent(const std::shared_ptr<Instance>& instance) {
    std::lock_guard guard(m_currentMutex);
    if (!instance || m_current != instance) {
        return false;
    }
    m_current.reset();
    return true;
}

bool StrategyHost::IsRunning() const {
    const auto current = CurrentInstance();
    return current && current->Hosted->Strategy().IsRunning();
}

std::optional<StrategyInstanceStatus> StrategyHost::CurrentStatus() const {
    const auto current = CurrentInstance();
    if (!current) {
        return std::nullopt;
    }
    return current->Hosted->Strategy().Status();
}

std::shared_ptr<const ActiveInstanceInfo> StrategyHost::CurrentInstanceInfo() const {
    const auto current = CurrentInstance();
    return current ? current->Info : nullptr;
}

void StrategyHost::ThrowIfDisposed() const {
    if (m_disposed.load() == 1) {
        throw ObjectDisposedException("StrategyHost");
    }
}

// The flag is tested again after the wait, since disposal may have finished in between; the lease
// is then given back as the exception leaves.
GateLease StrategyHost::AcquireLock(std::stop_token token) const {
    if (m_lockDisposed.load()) {
        throw ObjectDisposedException("StrategyHost");
    }
    GateLease lease = m_lock.Acquire(std::move(token));
    if (m_lockDisposed.load()) {
        throw ObjectDisposedException("StrategyHost");
    }
    return lease;
}

// Waits for a start in progress, so the caller sees its outcome. The lease ends on return, which
// leaves the lock free while the caller works with the instance.
std::shared_ptr<StrategyHost::Instance> StrategyHost::SnapshotActive(std::stop_token token) const {
    const GateLease lease = AcquireLock(std::move(token));
    return CurrentInstance();
}

// ---- Start ----

StaticPlatformRegistry::AccountMap StrategyHost::MakeAccountMap(const PlatformAccountList& accounts) const {
    StaticPlatformRegistry::AccountMap map;
    for (const auto& platform : *accounts) {
        if (platform) {
            map.insert_or_assign(platform->AccountId(), platform);  // a later object of the same account wins
        }
    }
    return map;
}

// Accounts A and B are required when configured, C just when it is enabled and has an id. Each id
// counts once, so one account in two roles is looked up and reported once. Missing accounts are
// reported before unconnected ones, and a failure lists the whole group rather than its first
// member.
void StrategyHost::ValidateAccountsConnected(const HedgingConfig& config,
                                             const StaticPlatformRegistry::AccountMap& accounts) {
    std::vector<std::string> required;
    auto add = [&](const std::string& id) {
        if (std::find(required.begin(), required.end(), id) == required.end()) {
            required.push_back(id);
        }
    };
    if (config.Accounts) {
        if (config.Accounts->A) {
            add(config.Accounts->A->AccountInstanceId);
        }
        if (config.Accounts->B) {
            add(config.Accounts->B->AccountInstanceId);
        }
        if (config.Accounts->C && config.Accounts->C->Enabled && config.Accounts->C->AccountInstanceId) {
            add(*config.Accounts->C->AccountInstanceId);
        }
    }
    std::vector<std::string> missing;
    std::vector<std::string> notConnected;
    for (const auto& id : required) {
        const auto it = accounts.find(Core::AccountId(id));
        if (it == accounts.end() || !it->second) {
            missing.push_back(id);
        } else if (const auto state = it->second->State(); state != PlatformConnectionState::Connected) {
            notConnected.push_back(id + ":" + Platforms::Abstractions::ToString(state));
        }
    }
    if (!missing.empty()) {
        throw InvalidOperationException("Strategy start failed: missing IPlatformApi for accounts [" +
                                        JoinIds(missing) + "].");
    }
    if (!notConnected.empty()) {
        throw InvalidOperationException("Strategy start failed: accounts not Connected \u2014 [" +
                                        JoinIds(notConnected) + "].");
    }
}

// Prefix and number form the id: day 5 of month 3 in a year ending in 31 gives "SI-310305-", and
// with "SI-310305-0041" as the largest the result is "SI-310305-0042". The day is taken in
// universal time, so it does not shift with the local zone. The caller holds the host lock until
// the row is inserted, which keeps two starts in this host from getting the same number.
std::string StrategyHost::GenerateHumanReadableId(Instant now, std::stop_token token) {
    const Instant utc = now.ToUniversal();
    const std::string prefix = "SI-" + TwoDigits(utc.Year() % 100) + TwoDigits(utc.Month()) + TwoDigits(utc.Day()) + "-";
    // The store answers with the numerically largest number part of the day, so the count goes
    // on past 9999 instead of repeating the text maximum.
    const auto largest = m_instances->GetMaxIdMatching(prefix, std::move(token));
    // Stays 1 for the first id of the day and also when the part after the prefix cannot be read
    // as a number.
    std::int64_t next = 1;
    if (largest && largest->size() > prefix.size()) {
        if (const auto number = ParseInt32(std::string_view(*largest).substr(prefix.size()))) {
            next = *number + 1;
        }
    }
    return prefix + AtLeastFourDigits(next);
}

std::shared_ptr<IHostedInstance> StrategyHost::Build(const std::string& instanceId, const HedgingConfig& config,
                                                     StaticPlatformRegistry::AccountMap accounts) {
    StrategyBuildContext context;
    context.InstanceId = instanceId;
    context.Config = config;
    context.Accounts = std::move(accounts);
    context.Instances = m_instances;
    context.Events = m_events;
    context.ExecutionSets = m_executionSets;
    context.Orders = m_orders;
    context.Publisher = m_publisher;
    context.Time = m_time;
    context.KeptWrites = m_keptWrites;
    context.LoggerFactory = m_loggerFactory;
    context.HostLogger = m_logger;
    auto hosted = m_strategyFactory(context);
    if (!hosted) {
        throw InvalidOperationException("The strategy factory built no instance for '" + instanceId + "'.");
    }
    return hosted;
}

// The checks come before the insert, so a start they turn down leaves no row in the ledger; after
// it, a failing build or start marks the row Failed and passes the exception on. A previous
// instance that has ended is released even if the checks that follow turn the new start down.
std::string StrategyHost::StartHedging(const StartHedgingRequest& request, std::stop_token token) {
    if (!request.Accounts) {
        throw ArgumentNullException("request.Accounts");
    }
    ThrowIfDisposed();
    const GateLease lease = AcquireLock(token);
    ThrowIfDisposed();  // a disposal that began meanwhile has already looked for an instance

    MakeRoomLocked();

    auto accounts = MakeAccountMap(request.Accounts);
    ValidateAccountsConnected(request.Config, accounts);
    const Instant now = m_time->GetUtcNow();
    const std::string instanceId = GenerateHumanReadableId(now, token);

    State::Repositories::StrategyInstanceRecord row;
    row.Id = instanceId;
    row.TemplateId = request.TemplateId;
    row.TypeCode = std::string(TypeCode);
    row.DisplayName = request.DisplayName;
    row.ConfigSnapshotJson = request.ConfigSnapshotJson;
    row.Status = ToString(StrategyInstanceStatus::Configuring);
    row.CreatedAt = now;
    row.UpdatedAt = now;
    row.StrategyContractVersion = StrategyContractVersion::Current;
    m_instances->Insert(row, token);

    // From here on a failure must not leave the row looking like a live instance.
    std::shared_ptr<IHostedInstance> hosted;
    try {
        hosted = Build(instanceId, request.Config, std::move(accounts));
    } catch (...) {
        MarkStartFailed(instanceId);
        throw;
    }
    auto instance = std::make_shared<Instance>();
    instance->InstanceId = instanceId;
    instance->Config = request.Config;
    instance->Info = std::make_shared<const ActiveInstanceInfo>(ActiveInstanceInfo{instanceId, request.Config});
    instance->Hosted = std::move(hosted);
    // Made current before the loop starts, so that the loop's end finds it there to release.
    SetCurrent(instance);
    try {
        StartCurrent(instance, token);
    } catch (...) {
        MarkStartFailed(instanceId);
        throw;
    }
    m_logger->LogInformation(HostStartedEvent, "Strategy host started instance '{InstanceId}' with {AccountCount} account(s).",
                             instanceId, static_cast<std::int64_t>(request.Accounts->size()));
    return instanceId;
}

void StrategyHost::StartCurrent(const std::shared_ptr<Instance>& instance, std::stop_token token) {
    try {
        // The order matters: Started is published before the loop can run, and the watcher is
        // attached after Start, so a Start that throws leaves no watcher behind and the clean-up
        // below has to do the release.
        m_publisher->Publish(StrategyLifecycleEvent::Started{instance->InstanceId, m_time->GetUtcNow(), std::string(TypeCode)});
        instance->Hosted->Strategy().Start(token);
        WatchLoop(instance);
    } catch (...) {
        ClearIfCurrent(instance);  // the caller holds the host lock
        if (const auto failure = DisposeInstance(*instance)) {
            m_logger->LogWarning(HostDisposeStopFailedEvent, failure, "Failed to stop strategy '{InstanceId}' during host dispose.",
                                 instance->InstanceId);
        }
        throw;
    }
}

void StrategyHost::MarkStartFailed(const std::string& instanceId) {
    MarkFailed(instanceId, ToString(StopReason::InitializationFailed));
    try {
        PublishStopped(instanceId, StopReason::InitializationFailed);
    } catch (...) {
        // The start's own failure is what the caller has to see.
    }
}

// Requires the host lock. An ended instance that nobody has released yet is released here, and a
// running one refuses the start.
void StrategyHost::MakeRoomLocked() {
    if (const auto current = CurrentInstance()) {
        if (current->Hosted->Strategy().IsRunning()) {
            throw InvalidOperationException("A strategy is already running.");
        }
        ReleaseEndedLocked(current);
    }
}

// The detach flag is tested first because a detached loop also ends without a terminal status and
// would otherwise be taken for a failure. The argument true tells the clean-up that the lock is
// already held, so it does not acquire it a second time.
void StrategyHost::ReleaseEndedLocked(const std::shared_ptr<Instance>& instance) {
    if (instance->DetachRequested.load()) {
        CompleteDetach(instance, true);
    } else if (!StrategyBase::IsTerminal(instance->Hosted->Strategy().Status())) {
        CompleteLoopFailed(instance, true);
    } else {
        CompleteStop(instance, StopReason::UserStop, true);
    }
}

// ---- Manual requests and live figures ----

void StrategyHost::ConfirmEntry(std::stop_token token) { SnapshotActive(std::move(token)); }

// The lock is free again before the request is made, so a stop or detach can get in while this
// waits; the instance's Ended token then cuts the wait.
ManualOpenResult StrategyHost::ForceOpenManual(HedgingDirection direction, std::stop_token token) {
    const auto instance = SnapshotActive(token);
    if (!instance) {
        return ManualOpenResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, std::string(NoActiveInstanceDetail));
    }
    return CallUntilEnded<ManualOpenResult>(token, instance->Ended.get_token(), [&](std::stop_token combined) {
        return instance->Hosted->ForceOpenManual(direction, combined);
    });
}

ManualCloseResult StrategyHost::ForceCloseManual(std::stop_token token) {
    const auto instance = SnapshotActive(token);
    if (!instance) {
        return ManualCloseResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, std::string(NoActiveInstanceDetail));
    }
    return CallUntilEnded<ManualCloseResult>(token, instance->Ended.get_token(), [&](std::stop_token combined) {
        return instance->Hosted->ForceCloseManual(combined);
    });
}

// Gives a default Decimal when nothing is active. Unlike the manual orders, this passes the
// caller's token straight on, so the instance's Ended token does not cancel it.
Norv::Base::Decimal StrategyHost::QueryFloatingPnl(std::stop_token token) {
    const auto instance = SnapshotActive(token);
    if (!instance) {
        return Norv::Base::Decimal();
    }
    return instance->Hosted->QueryFloatingPnl(token);
}

std::shared_ptr<const StrategyHost::LiveLegProfits> StrategyHost::GetCurrentLiveLegProfits(std::stop_token token) {
    static const auto empty = std::make_shared<const LiveLegProfits>();
    const auto instance = SnapshotActive(std::move(token));
    if (!instance) {
        return empty;
    }
    return instance->Hosted->GetCurrentLiveLegProfits();
}

// ---- Disposal ----

void StrategyHost::Dispose() {
    // The first caller does the work; a second one returns at once, even while the first is still
    // busy.
    if (m_disposed.exchange(1) == 1) {
        return;
    }
    std::shared_ptr<Instance> current;
    {
        // Waiting for the lock lets a start in progress finish, so its instance is found here. A
        // start that gets the lock later stops at its second ThrowIfDisposed.
        const GateLease lease = m_lock.Acquire();
        current = CurrentInstance();
    }
    if (current) {
        try {
            DetachInstance(current, {});
        } catch (...) {
            m_logger->LogWarning(HostDisposeStopFailedEvent, std::current_exception(),
                                 "Failed to stop strategy '{InstanceId}' during host dispose.", current->InstanceId);
        }
    }
    m_lockDisposed.store(true);
    // The watcher threads use this host, so they have to be done before it is destroyed.
    JoinWatchers();
}

} // namespace Norv::Vorerev::Engine
