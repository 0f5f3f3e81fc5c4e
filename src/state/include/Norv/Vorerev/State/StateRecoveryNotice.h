#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::State {

// What the opening did with a damaged ledger, for the user to be told: the damaged file is kept
// aside, and either the last good copy took its place or a new ledger was started. Or, when the
// check ran after the opening, that the ledger in use is damaged: the next start sets it aside
// and puts the last good copy in its place.
struct StateRecoveryNotice {
    enum class Outcome { RestoredFromCopy, NewLedger, DamagedInUse };

    Outcome What = Outcome::NewLedger;
    // When the restored copy was taken; none for a new ledger. For a ledger damaged in use, the
    // newest copy the next start will try, if there is one.
    std::optional<Norv::Base::Instant> CopyTakenAt;
    // Where the damaged file is kept; for a ledger damaged in use, where it is now.
    std::string DamagedFilePath;

    friend bool operator==(const StateRecoveryNotice&, const StateRecoveryNotice&) = default;
};

} // namespace Norv::Vorerev::State
