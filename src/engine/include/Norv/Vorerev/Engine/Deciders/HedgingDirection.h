#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Direction of an opened execution set.
enum class HedgingDirection : std::int32_t {
    ALongBShort = 1,  // buy on A, sell on B
    AShortBLong = 2,  // sell on A, buy on B
};

inline constexpr auto HedgingDirectionNames = Core::MakeEnumNames<HedgingDirection>({
    {HedgingDirection::ALongBShort, "ALongBShort"},
    {HedgingDirection::AShortBLong, "AShortBLong"},
});

constexpr const auto& NameTable(HedgingDirection) noexcept { return HedgingDirectionNames; }
inline std::string ToString(HedgingDirection value) { return HedgingDirectionNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, HedgingDirection value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
