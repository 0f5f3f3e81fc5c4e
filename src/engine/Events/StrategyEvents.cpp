/*
 * Passes strategy lifecycle events and entry-guard snapshots to two separate observer streams.
 * Lifecycle events go straight through, while a snapshot equal to the previous one is dropped.
 * Once Dispose has run, later publishes return without effect.
 */
#include "Norv/Vorerev/Engine/Commands/StrategyEvents.h"

namespace Norv::Vorerev::Engine {

StrategyEvents::StrategyEvents(std::shared_ptr<Norv::Base::ILogger> logger) : m_lifecycle(logger), m_guards(logger) {}

StrategyEvents::~StrategyEvents() { Dispose(); }

void StrategyEvents::Publish(const StrategyLifecycleEvent& evt) {
    if (m_disposed.load(std::memory_order_acquire) != 0) return;
    m_lifecycle.Publish(evt);
}

void StrategyEvents::Publish(const Deciders::EntryGuardSnapshot& snapshot) {
    if (m_disposed.load(std::memory_order_acquire) != 0) return;
    {
        // Comparing and storing under one lock keeps two threads from both passing the same
        // snapshot as new.
        std::lock_guard lock(m_gate);
        if (m_lastSnapshot && SameEvaluations(*m_lastSnapshot, snapshot)) return;
        m_lastSnapshot = snapshot;
    }
    // Outside the gate, so an observer may publish again without deadlock.
    m_guards.Publish(snapshot);
}

void StrategyEvents::Dispose() {
    // The exchange lets just the first caller complete the streams, so an explicit Dispose
    // followed by the destructor is harmless.
    if (m_disposed.exchange(1, std::memory_order_acq_rel) != 0) return;
    m_lifecycle.Complete();
    m_guards.Complete();
}

bool StrategyEvents::SameEvaluations(const Deciders::EntryGuardSnapshot& a,
                                     const Deciders::EntryGuardSnapshot& b) noexcept {
    if (a.InstanceId != b.InstanceId) return false;
    // An absent list counts as empty, and a count of 0 also keeps the loop from dereferencing it.
    const std::size_t countA = a.Evaluations ? a.Evaluations->size() : 0;
    const std::size_t countB = b.Evaluations ? b.Evaluations->size() : 0;
    if (countA != countB) return false;
    for (std::size_t i = 0; i < countA; ++i) {
        const auto& x = (*a.Evaluations)[i];
        const auto& y = (*b.Evaluations)[i];
        // Only these four fields decide equality; a change elsewhere in an evaluation does not
        // cause a new publish.
        if (x.State != y.State || x.GuardId != y.GuardId || x.CurrentValueText != y.CurrentValueText ||
            x.ThresholdText != y.ThresholdText) {
            return false;
        }
    }
    return true;
}

} // namespace Norv::Vorerev::Engine
