#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace Norv::Vorerev::Engine {

// How many execution sets run and the cooldown between them.
struct ExecutionConfig {
    ExecutionMode Mode = ExecutionMode::Single;
    std::optional<std::int32_t> MaxExecutionSets;  // FixedCount: the count; Single: absent or 1; Infinite: absent
    std::int32_t IntervalSeconds = 0;              // cooldown after a set closes

    static constexpr std::string_view TypeName = "ExecutionConfig";
    static constexpr std::string_view MemberNames[] = {"Mode", "MaxExecutionSets", "IntervalSeconds"};
    auto Tie() const noexcept { return std::tie(Mode, MaxExecutionSets, IntervalSeconds); }

    bool operator==(const ExecutionConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
