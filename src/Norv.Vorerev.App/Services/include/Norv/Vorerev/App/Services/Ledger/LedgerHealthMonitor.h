#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/State/LedgerRefusal.h"
#include "Norv/Vorerev/State/StateStorageShortfall.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Norv::Vorerev::State {
class IStateDb;
}

namespace Norv::Vorerev::App::Services {

// What the window tells the user about the ledger: writes it could not store, damage found while
// the program runs, and a data folder too small for its working room. Each part is as read.
struct LedgerHealth {
    std::vector<Engine::UnstoredLedgerWrites> Unstored;
    std::optional<State::LedgerRefusal> Damage;
    std::optional<State::StateStorageShortfall> Shortfall;

    bool operator==(const LedgerHealth&) const = default;
    bool IsSound() const noexcept { return Unstored.empty() && !Damage && !Shortfall; }
};

// Reads the ledger's health on the injected clock's timer, never on the UI thread, and hands
// every reading to the listener on the timer's thread (the listener posts it where it needs it).
class LedgerHealthMonitor {
public:
    struct Sources {
        // Required: the host's kept writes (LedgerWriteKeeper::All).
        std::function<std::vector<Engine::UnstoredLedgerWrites>()> Unstored;
        // The damage found in the ledger while in use (LedgerWriteKeeper::Damage); empty: none known.
        std::function<std::optional<State::LedgerRefusal>()> Damage;
        // Empty: no shortfall is known.
        std::function<std::optional<State::StateStorageShortfall>()> Shortfall;
    };
    // The data folder's shortfall as the open ledger found it; none without a ledger.
    static std::function<std::optional<State::StateStorageShortfall>()> ShortfallOf(
        std::shared_ptr<const State::IStateDb> stateDb);
    using Listener = std::function<void(const LedgerHealth&)>;

    static inline const Norv::Base::TimeSpan Period = Norv::Base::TimeSpan::FromSeconds(2);

    // ArgumentNullException("clock") or ("listener"). The first reading is taken at once.
    LedgerHealthMonitor(std::shared_ptr<Norv::Base::ITimeProvider> clock, Sources sources, Listener listener);
    ~LedgerHealthMonitor();
    LedgerHealthMonitor(const LedgerHealthMonitor&) = delete;
    LedgerHealthMonitor& operator=(const LedgerHealthMonitor&) = delete;

    // The last reading; sound before the first.
    LedgerHealth Current() const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
};

} // namespace Norv::Vorerev::App::Services
