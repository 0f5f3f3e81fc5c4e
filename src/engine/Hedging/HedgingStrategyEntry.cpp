/*
 * Starts a hedging strategy, takes in its quotes and decides on each usable A or B quote whether
 * to open an execution set. Initialisation validates the settings, restores what the ledger still
 * owes, then either reattaches to a seeded run or walks a new instance through its start-up
 * transitions. After that, quotes update the shared state, and while the instance waits for entry
 * they pass through the guards to a decision. Opens and refusals are written to the ledger at
 * once, whereas repeated skips gather in a deferred row that a later skip, another write or a
 * drain pass brings to storage.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/EventId.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidator.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecider.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteFreshness.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;

void HedgingStrategy::OnInit(std::stop_token token) {
    const auto validation = Deciders::ConfigValidator::Validate(Settings());
    if (validation.HasErrors()) {
        const auto& issues = validation.Issues();
        AppendEvent(HedgingLedgerEvents::ConfigInvalid(issues), token);
        Logger()->LogError(Norv::Base::EventId{1, "ConfigInvalid"}, "Hedging config invalid; {IssueCount} error(s).",
                           static_cast<std::int64_t>(issues.size()));
        // The status stays Configuring; the stop runs on the loop's next pass.
        Stop(StopReason::ConfigInvalid, token);
        return;
    }
    // The three restores run before the branch below, so a reattached instance and a new one both
    // begin with what the ledger left unfinished.
    RestoreNeverOpenedFromLedger(token);
    RestoreOwedCloseFiguresFromLedger(token);
    // A seed passes on the id of its active set, which may itself be empty; a new start has no
    // active set to name.
    RestoreOrdersLeftOpenFromLedger(m_reattachSeed ? m_reattachSeed->ActiveExecutionSetId : std::nullopt, token);
    if (m_reattachSeed) {
        ReattachInit(*m_reattachSeed, token);
        ReadBackOwedAccounts(token);
        ReviewLateOrdersLeftOpen(token);  // parked before any quote may open a set beside one
        return;
    }
    // Only a new start takes these steps; the reattach path has already returned. Each transition
    // is persisted before the next, so the stored status follows the instance step by step.
    TransitionInstance(InstanceTrigger::Validated);
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::ConfigValidated(), token);
    TransitionInstance(InstanceTrigger::Start);
    PersistInstanceStatus(token);
    TransitionInstance(InstanceTrigger::Initialized);
    PersistInstanceStatus(token);
    AppendEvent(HedgingLedgerEvents::StrategyStarted(), token);
    ReadBackOwedAccounts(token);
    ReviewLateOrdersLeftOpen(token);
}

// Quotes from accounts that have no role in the settings are dropped before they touch the state.
void HedgingStrategy::OnQuote(const QuoteTickEvent& quote, std::stop_token token) {
    if (!Settings().Accounts) {
        return;
    }
    const auto role = HedgingComputations::RoleOf(*Settings().Accounts, quote.AccountId.ToString());
    if (!role) {
        return;
    }
    auto state = Current();
    switch (*role) {
    case OrderRole::A: state.LastQuoteA = quote.Tick; break;
    case OrderRole::B: state.LastQuoteB = quote.Tick; break;
    case OrderRole::C: state.LastQuoteC = quote.Tick; break;
    }
    // Read before the state is moved away below; the entry guards dereference both quotes and rely
    // on this check.
    const bool both = state.LastQuoteA && state.LastQuoteB;
    const auto status = state.Status;
    Replace(std::move(state));
    // A waiting survivor rule is released by a quote of the opposite leg: if A is waiting, a B
    // quote runs it. The new tick is already in the state by then. The exchange clears the wait
    // before the call, so one wait runs the rule once, and this quote goes no further towards an
    // entry.
    if (m_survivorAwaitsQuote && *role == (m_survivorAwaitsQuote->first == OrderRole::A ? OrderRole::B : OrderRole::A)) {
        RunOwedSurvivorRule(*std::exchange(m_survivorAwaitsQuote, std::nullopt), token);
        return;
    }
    // A quote for C is kept in the state but never starts an evaluation.
    if (*role == OrderRole::C || !both) {
        return;
    }
    if (status == StrategyInstanceStatus::WaitingEntry) {
        EvaluateEntry(quote.Tick.Time, m_wallClock->GetUtcNow(), token);
    } else if (status == StrategyInstanceStatus::Cooldown) {
        // Keeps the guards and the basis history current; nothing is decided.
        EvaluateAndPublishEntryGuards(quote.Tick.Time, m_wallClock->GetUtcNow());
    }
}

void HedgingStrategy::OnDrained(std::stop_token token) {
    // Also ends a run whose quotes have stopped, on the loop's next tick past its span.
    if (m_skipRun && m_wallClock->GetUtcNow() - m_skipRun->First >= SkipRunSpan) {
        StoreSkipRun(token);
    }
}

void HedgingStrategy::StoreSkipRun(std::stop_token token) {
    // The run is forgotten before its row is flushed, so the next skip starts counting again from
    // one.
    m_skipRun.reset();
    m_ledger.FlushDeferred(std::move(token));
}

void HedgingStrategy::EvaluateEntry(Instant quoteTime, Instant now, std::stop_token token) {
    const auto evaluated = EvaluateAndPublishEntryGuards(quoteTime, now);
    const auto& decision = evaluated.first;  // named, not bound: a lambda below captures it
    const auto& jumpMetric = evaluated.second;
    if (const auto* skip = decision.TryGet<Deciders::EntryDecision::Skip>()) {
        // Skips for one reason are counted into one row, not stored one by one: a quote flood
        // would otherwise grow the ledger by a row per quote. The row is held by the writer,
        // which stores it before any other row, so nothing of another kind waits behind it.
        if (m_skipRun && !m_ledger.HasDeferred()) {
            m_skipRun.reset();  // stored with another write: this skip starts a new run
        }
        // A row holds one reason only. Two skips for X followed by one for Y store X with a count
        // of 2, then start Y at 1.
        if (m_skipRun && m_skipRun->Reason != skip->Reason) {
            StoreSkipRun(token);
        }
        if (!m_skipRun) {
            // The count starts at zero because the increment below also counts this first skip.
            m_skipRun = SkipRun{skip->Reason, 0, now, now};
        }
        ++m_skipRun->Count;
        m_skipRun->Last = now;
        const auto state = m_state.Load();
        const LedgerEntry entry = HedgingLedgerEvents::EntrySkipRun(skip->Reason, jumpMetric, m_skipRun->Count,
                                                                    m_skipRun->First, m_skipRun->Last);
        m_ledger.DeferRunRow(state->ActiveSet ? std::optional<std::string>(state->ActiveSet->Id) : std::nullopt,
                             entry.Kind, Core::EnumToString(entry.Level), entry.PayloadJson);
        // Whichever limit is reached first ends the run. The check follows the deferral, so the
        // stored row includes the current skip.
        if (m_skipRun->Count >= MaxSkipRunCount || now - m_skipRun->First >= SkipRunSpan) {
            StoreSkipRun(token);
        }
        return;
    }
    const LedgerEntry entry = HedgingLedgerEvents::Entry(decision, jumpMetric);
    // The decision's row goes with the set it opens (or the refusal), in one commit.
    m_ledger.Holding(token, [&] {
        // Appended before the set is opened, so the decision precedes the rows of the set it
        // causes. A refusal writes this row alone.
        AppendEvent(entry, token);
        if (const auto* open = decision.TryGet<Deciders::EntryDecision::Open>()) {
            OpenExecutionSet(open->Direction, open->CandidateBasisPoints, quoteTime, token, true, false);
        }
    });
}

std::pair<Deciders::EntryDecision, Decimal> HedgingStrategy::EvaluateAndPublishEntryGuards(Instant evaluationTime,
                                                                                          Instant now) {
    // Needs a stored quote for both A and B. It works on a copy of the state, which takes effect
    // at the Replace call.
    auto state = Current();
    const QuoteSnapshot quotes{*state.LastQuoteA, *state.LastQuoteB};
    const Decimal pointSize = Settings().Instrument ? Settings().Instrument->PointSize : Decimal(1);
    const Decimal jumpMetric = Deciders::BasisCalculator::JumpMetricPoints(
        quotes.AccountA.Bid, quotes.AccountA.Ask, quotes.AccountB.Bid, quotes.AccountB.Ask, pointSize);
    // A frozen feed's price would pull the median towards a market that is no longer there.
    if (Deciders::QuoteFreshness::IsFresh(Settings().MarketProtection, quotes.AccountA.Time, now) &&
        Deciders::QuoteFreshness::IsFresh(Settings().MarketProtection, quotes.AccountB.Time, now)) {
        state.BasisHistory = state.BasisHistory.With(BasisHistorySample{jumpMetric, evaluationTime}, evaluationTime);
    }
    // The context and the history are taken before the state is moved from, and the history
    // already includes a sample added just above.
    const EntryRuntimeContext context{state.ConsecutiveOpenFailures, state.CompletedExecutionSets, state.CooldownUntil,
                                      state.HasActiveSet()};
    const auto history = state.BasisHistory;
    Replace(std::move(state));
    auto [decision, snapshot] = Deciders::EntryDecider::EvaluateWithSnapshot(Settings(), quotes, history, context,
                                                                             evaluationTime, InstanceId(), now);
    // Kept without the preflight guard, which is merged only into what is published.
    m_lastGuardSnapshot = snapshot;
    PublishMergedGuardSnapshot(snapshot);
    return {decision, jumpMetric};
}

void HedgingStrategy::PublishMergedGuardSnapshot(const Deciders::EntryGuardSnapshot& snapshot) {
    if (!m_guardPublisher) {
        return;
    }
    if (!m_preflightGuard) {
        m_guardPublisher(snapshot);
        return;
    }
    // The snapshot's list is shared and const, so the guard goes into a copy. Three evaluations
    // are published as four with the preflight guard last; a missing list is published as that
    // guard alone.
    auto evaluations = snapshot.Evaluations ? std::vector<Deciders::EntryGuardEvaluation>(*snapshot.Evaluations)
                                            : std::vector<Deciders::EntryGuardEvaluation>();
    evaluations.push_back(*m_preflightGuard);
    m_guardPublisher(Deciders::EntryGuardSnapshot{
        snapshot.InstanceId, snapshot.At,
        std::make_shared<const std::vector<Deciders::EntryGuardEvaluation>>(std::move(evaluations))});
}

} // namespace Norv::Vorerev::Engine::Hedging
