#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::State {

// What the opening did with a damaged ledger, for the user to be told: the damaged file is kept
// aside, and either the last good copy took its place or a new ledger was started.
struct StateRecoveryNotice {
    enum class Outcome { RestoredFromCopy, NewLedger };

    Outcome What = Outcome::NewLedger;
    // When the restored copy was taken; none for a new ledger.
    std::optional<Norv::Base::Instant> CopyTakenAt;
    // Where the damaged file is kept.
    std::string DamagedFilePath;

    friend bool operator==(const StateRecoveryNotice&, const StateRecoveryNotice&) = default;
};

} // namespace Norv::Vorerev::State
