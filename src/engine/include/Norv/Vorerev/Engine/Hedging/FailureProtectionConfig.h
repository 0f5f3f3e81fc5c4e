#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace Norv::Vorerev::Engine {

// Reaction to repeated failures (open, entry quality, close).
struct FailureProtectionConfig {
    std::int32_t MaxCount = 0;                 // consecutive failures at which Action applies
    FailureAction Action = FailureAction::Ignore;
    std::optional<std::int32_t> PauseSeconds;  // required for Pause

    static constexpr std::string_view TypeName = "FailureProtectionConfig";
    static constexpr std::string_view MemberNames[] = {"MaxCount", "Action", "PauseSeconds"};
    auto Tie() const noexcept { return std::tie(MaxCount, Action, PauseSeconds); }

    bool operator==(const FailureProtectionConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
