#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Resume/RecoveryClassification.h"
#include "Norv/Vorerev/Engine/Resume/UncleanReason.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What the ledger and the brokers say about a stored instance after a restart.
struct ReconstructedRuntimeState {
    RecoveryClassification Classification{};
    UncleanReason Reason = UncleanReason::None;
    std::optional<std::string> ReasonDetail;  // one English line for Unclean, none otherwise
    std::int32_t CompletedExecutionSets = 0;
    std::int32_t ConsecutiveFailedSets = 0;
    std::optional<Norv::Base::Instant> CooldownUntil;
    std::optional<std::string> ActiveExecutionSetId;

    bool operator==(const ReconstructedRuntimeState&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const ReconstructedRuntimeState& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
