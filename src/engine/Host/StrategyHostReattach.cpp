/*
 * Puts a strategy instance back into the host after a restart, starting from a runtime state that
 * was already reconstructed. Reattach checks the request, takes the host lock, makes room, and
 * reads the ledger through StopUnderWay and BuildReattachSeed before anything is built. The seed
 * then goes into the newly built hosted object ahead of the start, so the strategy begins at the
 * stored counters and, if there is one, the active hedging set. A stop that was in progress is
 * issued again only once the instance has started.
 */
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"

#include "Hedging/JsonDocument.h"
#include "Host/StrategyHostInstance.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"
#include "Norv/Vorerev/Engine/Resume/RecoveryClassification.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::ArgumentException;
using Norv::Base::ArgumentNullException;
using Norv::Base::GateLease;
using Norv::Base::InvalidOperationException;

// ---- Reattach ----

bool StrategyHost::RunAlreadyComplete(const ExecutionConfig& execution, std::int32_t completedExecutionSets) noexcept {
    // Only a single run or a fixed count can be complete; a FixedCount without a limit, like the
    // remaining modes, never is. With a limit of 3, a count of 2 gives false while 3 and 4 give
    // true.
    switch (execution.Mode) {
    case ExecutionMode::Single:
        return completedExecutionSets >= 1;
    case ExecutionMode::FixedCount:
        return execution.MaxExecutionSets.has_value() && completedExecutionSets >= *execution.MaxExecutionSets;
    default:
        return false;
    }
}

// Relies on Reattach having let through only CleanIntact and CleanFlat, because the else branch
// treats whatever is not CleanIntact as flat.
ReattachSeed StrategyHost::BuildReattachSeed(const std::string& instanceId, const HedgingConfig& config,
                                             const ReconstructedRuntimeState& reconstructed, std::stop_token token) {
    std::int32_t sequenceSeed = 0;
    // The seed is the highest number over all the instance's sets, ended ones included, and not
    // their count: sets numbered 1, 2 and 5 give 5. With no sets it stays 0.
    for (const auto& set : m_executionSets->ListByInstance(instanceId, token)) {
        sequenceSeed = std::max<std::int32_t>(sequenceSeed, set.SequenceNo);
    }
    ReattachSeed seed;
    seed.CompletedExecutionSets = reconstructed.CompletedExecutionSets;
    seed.ConsecutiveFailedSets = reconstructed.ConsecutiveFailedSets;
    seed.CooldownUntil = reconstructed.CooldownUntil;
    seed.ExecutionSetSequenceSeed = sequenceSeed;
    if (reconstructed.Classification == RecoveryClassification::CleanIntact) {
        // The active set is read afresh from the repository instead of through the id in the
        // reconstructed state, so a ledger without one ends in an exception here and not in a seed
        // that promises Hedging with no set.
        const auto active = m_executionSets->GetActiveByInstance(instanceId, token);
        if (!active) {
            throw InvalidOperationException("Reattach: instance " + instanceId +
                                            " classified CleanIntact but has no active execution set.");
        }
        const auto setOrders = m_orders->ListByExecutionSet(active->Id, token);
        // An account missing from the config leaves its id empty, and MapActiveHedgingSet then
        // refuses with an ArgumentException, so no leg is mapped without an account to compare it
        // with.
        std::optional<std::string> accountA;
        std::optional<std::string> accountB;
        if (config.Accounts && config.Accounts->A) {
            accountA = config.Accounts->A->AccountInstanceId;
        }
        if (config.Accounts && config.Accounts->B) {
            accountB = config.Accounts->B->AccountInstanceId;
        }
        seed.TargetStatus = StrategyInstanceStatus::Hedging;
        seed.ActiveSet = LedgerDomainMapper::MapActiveHedgingSet(*active, setOrders, accountA, accountB);
        seed.ClassificationText = ToString(RecoveryClassification::CleanIntact);
        seed.ActiveExecutionSetId = active->Id;
    } else {
        // A flat instance that has used up its sets is seeded as Finished so that it does not wait
        // for another entry. A config without an Execution part counts as not complete.
        const bool complete = config.Execution && RunAlreadyComplete(*config.Execution, reconstructed.CompletedExecutionSets);
        seed.TargetStatus = complete ? StrategyInstanceStatus::Finished : StrategyInstanceStatus::WaitingEntry;
        seed.ClassificationText = ToString(RecoveryClassification::CleanFlat);
    }
    return seed;
}

// Gives no value unless the instance row itself says Stopping. Once it does, a reason is always
// returned, with UserStop standing in when no set or no readable reason is found.
std::optional<StopReason> StrategyHost::StopUnderWay(const std::string& instanceId, std::stop_token token) {
    const auto row = m_instances->GetById(instanceId, token);
    if (!row || Core::TryParseEnum<StrategyInstanceStatus>(row->Status) != StrategyInstanceStatus::Stopping) {
        return std::nullopt;
    }
    // The row keeps no reason; the last set's wind-down row does, when it was written.
    std::optional<State::Repositories::ExecutionSetRecord> last;
    for (auto& set : m_executionSets->ListByInstance(instanceId, token)) {
        if (!last || set.SequenceNo > last->SequenceNo) {
            last = std::move(set);
        }
    }
    StopReason reason = StopReason::UserStop;
    if (last) {
        // When several wind-down rows carry a readable reason, the last one listed wins. A reason
        // text that names no known value keeps the reason found so far.
        for (const auto& evt : m_events->ListByExecutionSet(last->Id, token)) {
            if (evt.Kind != "strategy.winddown_started" || !evt.PayloadJson) {
                continue;
            }
            try {
                for (const auto& [name, value] : Detail::ParseJson(*evt.PayloadJson).Members) {
                    if (name == "reason") {
                        reason = StopReasonNames.TryParse(value.Text).value_or(reason);
                    }
                }
            } catch (const std::exception&) {
                // An unreadable row leaves the user's stop, which ends the instance all the same.
            }
        }
    }
    return reason;
}

// Throws before taking the lock on missing accounts, an empty id or an unclean classification, so
// such a request leaves the current instance untouched.
void StrategyHost::Reattach(const ReattachHedgingRequest& request, const ReconstructedRuntimeState& reconstructed,
                            std::stop_token token) {
    if (!request.Accounts) {
        throw ArgumentNullException("request.Accounts");
    }
    if (request.InstanceId.empty()) {
        throw ArgumentException("The instance id must not be empty.", "request.InstanceId");
    }
    ThrowIfDisposed();
    if (reconstructed.Classification != RecoveryClassification::CleanFlat &&
        reconstructed.Classification != RecoveryClassification::CleanIntact) {
        throw InvalidOperationException("ReattachAsync supports only CleanFlat / CleanIntact; got " +
                                        ToString(reconstructed.Classification) + ".");
    }
    const GateLease lease = AcquireLock(token);
    // Checked a second time because the host may have been disposed while this call waited for the
    // lock.
    ThrowIfDisposed();

    MakeRoomLocked();

    auto accounts = MakeAccountMap(request.Accounts);
    ValidateAccountsConnected(request.Config, accounts);
    // A stop under way when the program ended is carried on, never forgotten by the resume.
    const auto stopUnderWay = StopUnderWay(request.InstanceId, token);
    // Reading the seed before Build means that a ledger error throws while there is no hosted
    // object to dispose of yet.
    ReattachSeed seed = BuildReattachSeed(request.InstanceId, request.Config, reconstructed, token);

    auto hosted = Build(request.InstanceId, request.Config, std::move(accounts));
    try {
        hosted->SetReattachSeed(std::move(seed));
    } catch (...) {
        // A failure while disposing is swallowed so that the caller gets the exception that
        // SetReattachSeed threw.
        try {
            hosted->Dispose();
        } catch (...) {
        }
        throw;
    }
    auto instance = std::make_shared<Instance>();
    instance->InstanceId = request.InstanceId;
    instance->Config = request.Config;
    instance->Info = std::make_shared<const ActiveInstanceInfo>(ActiveInstanceInfo{request.InstanceId, request.Config});
    // Ownership passes to the instance here, so the local pointer must not be used afterwards; the
    // later stop goes through instance->Hosted.
    instance->Hosted = std::move(hosted);
    SetCurrent(instance);
    StartCurrent(instance, token);
    if (stopUnderWay) {
        // Read by the loop right after its start; the stop finishes as any stop does.
        instance->Hosted->Strategy().Stop(*stopUnderWay, token);
    }
    m_logger->LogInformation(HostReattachedEvent,
                             "Strategy host reattached instance '{InstanceId}' (classification {Classification}).",
                             request.InstanceId, ToString(reconstructed.Classification));
}


} // namespace Norv::Vorerev::Engine
