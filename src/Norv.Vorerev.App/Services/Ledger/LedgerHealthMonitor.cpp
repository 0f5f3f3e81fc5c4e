/*
 * Takes a reading of the ledger's health on a repeating timer, keeps the latest one for callers of
 * Current and hands each to a listener. The timer callback and the monitor share one core object,
 * whose mutex guards only the stored reading.
 */
#include "Norv/Vorerev/App/Services/Ledger/LedgerHealthMonitor.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/State/IStateDb.h"

#include <mutex>

namespace Norv::Vorerev::App::Services {

struct LedgerHealthMonitor::Core {
    Sources Reads;
    Listener OnReading;
    mutable std::mutex Lock;
    LedgerHealth Last;

    // The sources are called before the lock is taken, so a slow one does not block Current. An
    // optional source that is empty leaves its field at the default.
    void Read() {
        LedgerHealth health;
        health.Unstored = Reads.Unstored();
        if (Reads.Damage) health.Damage = Reads.Damage();
        if (Reads.Shortfall) health.Shortfall = Reads.Shortfall();
        {
            std::lock_guard guard(Lock);
            Last = health;
        }
        // Called after the lock is released, so the listener may call Current, which then already
        // returns this reading.
        OnReading(health);
    }
};

LedgerHealthMonitor::LedgerHealthMonitor(std::shared_ptr<Norv::Base::ITimeProvider> clock, Sources sources,
                                         Listener listener) {
    if (!clock) throw Norv::Base::ArgumentNullException("clock");
    if (!listener) throw Norv::Base::ArgumentNullException("listener");
    if (!sources.Unstored) throw Norv::Base::ArgumentNullException("sources.Unstored");
    m_core = std::make_shared<Core>();
    m_core->Reads = std::move(sources);
    m_core->OnReading = std::move(listener);
    // The timer's callback holds the core, so a reading still running when the monitor goes ends
    // on live state.
    m_timer = clock->CreateTimer([core = m_core] { core->Read(); }, Norv::Base::TimeSpan::FromSeconds(0), Period);
}

LedgerHealthMonitor::~LedgerHealthMonitor() {
    if (m_timer) m_timer->Dispose();
}

std::function<std::optional<State::StateStorageShortfall>()> LedgerHealthMonitor::ShortfallOf(
    std::shared_ptr<const State::IStateDb> stateDb) {
    // A null database gives an empty function, which Read skips.
    if (!stateDb) return {};
    return [stateDb = std::move(stateDb)] { return stateDb->StorageShortfall(); };
}

// Until the first reading is stored this returns a default LedgerHealth.
LedgerHealth LedgerHealthMonitor::Current() const {
    std::lock_guard guard(m_core->Lock);
    return m_core->Last;
}

} // namespace Norv::Vorerev::App::Services
