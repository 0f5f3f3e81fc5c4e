#pragma once

#include "Norv/Vorerev/State/LedgerRefusal.h"

#include <functional>

namespace Norv::Vorerev::State {

// Who is told of damage found while the ledger is in use (StateDbEnvironment::DamageFoundInUse).
// The layer that must act on it (stop new sets, keep the writes) registers one in the container;
// the state module hands it to the database it builds.
struct LedgerDamageSink {
    std::function<void(const LedgerRefusal& damage)> Tell;
};

} // namespace Norv::Vorerev::State
