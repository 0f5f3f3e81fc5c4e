#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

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

void HedgingStrategy::RestoreOrdersLeftOpenFromLedger(const std::optional<std::string>& activeSetId,
                                                      std::stop_token token) {
    std::vector<State::Repositories::OrderRecord> rows;
    try {
        rows = m_orders->ListByInstance(InstanceId(), token);
        // An earlier instance's send this one took up late on one of its accounts: the row stays
        // the sending instance's, and the instance that took it closes it.
        if (Settings().Accounts) {
            for (const auto& account : {Settings().Accounts->A->AccountInstanceId, Settings().Accounts->B->AccountInstanceId}) {
                for (auto& row : m_orders->ListOpenByAccount(Core::AccountId(account), token)) {
                    if (row.StrategyInstanceId == InstanceId()) continue;
                    const bool takenLate = std::ranges::any_of(
                        m_ledger.StoredSetEvents(row.ExecutionSetId, token),
                        [&](const State::Repositories::StrategyEventRecord& e) {
                            return e.Kind == "order.settle.late_order" && e.OrderId == row.Id &&
                                   e.StrategyInstanceId == InstanceId();
                        });
                    if (takenLate) rows.push_back(std::move(row));
                }
            }
        }
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        Logger()->LogWarning(Norv::Base::EventId{23, "OrdersLeftOpenUnread"}, std::current_exception(),
                             "The orders instance '{InstanceId}' left open could not be read; one of them is found "
                             "only by the sweep of its account.",
                             InstanceId());
        return;
    }
    for (const auto& row : rows) {
        // The active set's legs come back with the set; a row without a ticket is the settle's.
        if (row.ExecutionSetId == activeSetId || !row.PlatformOrderId || !OpenLegRule::IsOpen(row)) continue;
        auto leg = LedgerDomainMapper::MapStoredLeg(row);
        if (!leg) continue;
        const bool held = std::ranges::any_of(m_lateOrders, [&](const NeverOpenedSend& late) {
            return late.SetId == row.ExecutionSetId && late.Leg.Role == leg->Role;
        });
        if (held) continue;
        auto& known = RememberLegOrder(leg->AccountId, *row.PlatformOrderId, row.ExecutionSetId, leg->Role);
        known.Leg = *leg;
        // A link down now is read when it returns.
        if (IsLinkUp(leg->AccountId)) OweReadOf(leg->AccountId, false);
        KeepLateOrder(NeverOpenedSend{row.ExecutionSetId, std::move(*leg),
                                      row.StrategyInstanceId == InstanceId() ? std::string() : row.StrategyInstanceId});
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
