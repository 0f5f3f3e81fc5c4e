#pragma once

#include "Norv/Base/Instant.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The part of an instance's runtime state the entry decision needs. The two counters travel
// with it but the decision reads only the cooldown and the active-set flag.
struct EntryRuntimeContext {
    std::int32_t ConsecutiveOpenFailures = 0;
    std::int32_t CompletedExecutionSets = 0;
    std::optional<Norv::Base::Instant> CooldownUntil;  // no new entry before this
    bool HasActiveExecutionSet = false;

    bool operator==(const EntryRuntimeContext&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const EntryRuntimeContext& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
