#pragma once

#include <cstdint>
#include <optional>

namespace Norv::Vorerev::Engine {

// The version of the stored instance contract. A stored instance is resumable only when it was
// written under the current one; rows from before the version column carry none.
struct StrategyContractVersion {
    static constexpr std::int32_t Current = 3;

    static constexpr bool IsRecoverable(std::optional<std::int32_t> version) noexcept {
        return version.has_value() && *version == Current;
    }
};

} // namespace Norv::Vorerev::Engine
