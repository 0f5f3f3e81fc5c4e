#include "Norv/Vorerev/Engine/Host/StrategyHost.h"

#include "Host/StrategyHostInstance.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"
#include "Norv/Vorerev/Engine/Resume/RecoveryClassification.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::ArgumentException;
using Norv::Base::ArgumentNullException;
using Norv::Base::GateLease;
using Norv::Base::InvalidOperationException;

// ---- Reattach ----

bool StrategyHost::RunAlreadyComplete(const ExecutionConfig& execution, std::int32_t completedExecutionSets) noexcept {
    switch (execution.Mode) {
    case ExecutionMode::Single:
        return completedExecutionSets >= 1;
    case ExecutionMode::FixedCount:
        return execution.MaxExecutionSets.has_value() && completedExecutionSets >= *execution.MaxExecutionSets;
    default:
        return false;
    }
}

ReattachSeed StrategyHost::BuildReattachSeed(const std::string& instanceId, const HedgingConfig& config,
                                             const ReconstructedRuntimeState& reconstructed, std::stop_token token) {
    std::int32_t sequenceSeed = 0;
    for (const auto& set : m_executionSets->ListByInstance(instanceId, token)) {
        sequenceSeed = std::max<std::int32_t>(sequenceSeed, set.SequenceNo);
    }
    ReattachSeed seed;
    seed.CompletedExecutionSets = reconstructed.CompletedExecutionSets;
    seed.ConsecutiveFailedSets = reconstructed.ConsecutiveFailedSets;
    seed.CooldownUntil = reconstructed.CooldownUntil;
    seed.ExecutionSetSequenceSeed = sequenceSeed;
    if (reconstructed.Classification == RecoveryClassification::CleanIntact) {
        const auto active = m_executionSets->GetActiveByInstance(instanceId, token);
        if (!active) {
            throw InvalidOperationException("Reattach: instance " + instanceId +
                                            " classified CleanIntact but has no active execution set.");
        }
        const auto setOrders = m_orders->ListByExecutionSet(active->Id, token);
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
        const bool complete = config.Execution && RunAlreadyComplete(*config.Execution, reconstructed.CompletedExecutionSets);
        seed.TargetStatus = complete ? StrategyInstanceStatus::Finished : StrategyInstanceStatus::WaitingEntry;
        seed.ClassificationText = ToString(RecoveryClassification::CleanFlat);
    }
    return seed;
}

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
    ThrowIfDisposed();

    MakeRoomLocked();

    auto accounts = MakeAccountMap(request.Accounts);
    ValidateAccountsConnected(request.Config, accounts);
    ReattachSeed seed = BuildReattachSeed(request.InstanceId, request.Config, reconstructed, token);

    auto hosted = Build(request.InstanceId, request.Config, std::move(accounts));
    try {
        hosted->SetReattachSeed(std::move(seed));
    } catch (...) {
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
    instance->Hosted = std::move(hosted);
    SetCurrent(instance);
    StartCurrent(instance, token);
    m_logger->LogInformation(HostReattachedEvent,
                             "Strategy host reattached instance '{InstanceId}' (classification {Classification}).",
                             request.InstanceId, ToString(reconstructed.Classification));
}


} // namespace Norv::Vorerev::Engine
