#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Base/Exceptions.h"

#include <utility>

namespace Norv::Vorerev::Engine::Hedging {

void HedgingStrategy::SetReattachSeed(ReattachSeed seed) {
    // The loop reads the seed in its first pass; once it runs, a seed could race that read.
    if (IsRunning()) {
        throw Norv::Base::InvalidOperationException("The reattach seed of instance '" + InstanceId() +
                                                    "' must be given before the strategy starts.");
    }
    m_reattachSeed = std::move(seed);
}

void HedgingStrategy::ReattachInit(const ReattachSeed& seed, std::stop_token token) {
    m_setCounter = seed.ExecutionSetSequenceSeed;

    auto state = HedgingRuntimeState::Initial(BasisHistoryWindow);
    state.Status = seed.TargetStatus;
    state.CompletedExecutionSets = seed.CompletedExecutionSets;
    state.ConsecutiveOpenFailures = seed.ConsecutiveFailedSets;
    // Kept as stored, also when it has passed or the status is not Cooldown: the entry rules
    // compare it with the quote time themselves.
    state.CooldownUntil = seed.CooldownUntil;
    state.ActiveSet = seed.ActiveSet;
    Replace(std::move(state));

    // Straight from Configuring to where the instance was; the ledger already went through the steps.
    SetStatus(seed.TargetStatus);
    const bool terminal = IsTerminal(seed.TargetStatus);
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyReattached(seed.ClassificationText, seed.TargetStatus,
                                                        seed.CompletedExecutionSets, seed.ConsecutiveFailedSets,
                                                        seed.CooldownUntil, seed.ActiveExecutionSetId),
                token);
    if (terminal) {
        AppendEvent(HedgingLedgerEvents::StrategyFinishedReattachComplete(seed.CompletedExecutionSets), token);
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
