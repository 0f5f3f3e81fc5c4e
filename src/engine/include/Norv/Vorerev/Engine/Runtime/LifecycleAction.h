#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The lifecycle commands read in one pass of the event loop, as a flag set.
enum class LifecycleAction : std::int32_t {
    None = 0,
    Init = 1,
    Stop = 2,
    UserPause = 4,
    UserResume = 8,
    Detach = 16,
};

constexpr LifecycleAction operator|(LifecycleAction left, LifecycleAction right) noexcept {
    return static_cast<LifecycleAction>(static_cast<std::int32_t>(left) | static_cast<std::int32_t>(right));
}

constexpr LifecycleAction& operator|=(LifecycleAction& left, LifecycleAction right) noexcept {
    left = left | right;
    return left;
}

constexpr bool HasAction(LifecycleAction set, LifecycleAction flag) noexcept {
    return (static_cast<std::int32_t>(set) & static_cast<std::int32_t>(flag)) != 0;
}

// "None", or the set flags joined by ", " ("Init, Stop").
std::string ToString(LifecycleAction value);
inline std::ostream& operator<<(std::ostream& out, LifecycleAction value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
