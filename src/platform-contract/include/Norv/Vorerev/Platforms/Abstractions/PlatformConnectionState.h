/*
 * Names the states a platform connection can be in and makes them printable, with ToString reading
 * the table and the stream operator calling ToString.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// Connection state of one platform object.
enum class PlatformConnectionState : int {
    // Zero, so a value-initialised state reads as not connected.
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Reconnecting = 3,
};

inline constexpr auto PlatformConnectionStateNames = Core::MakeEnumNames<PlatformConnectionState>({
    {PlatformConnectionState::Disconnected, "Disconnected"},
    {PlatformConnectionState::Connecting, "Connecting"},
    {PlatformConnectionState::Connected, "Connected"},
    {PlatformConnectionState::Reconnecting, "Reconnecting"},
});

constexpr const auto& NameTable(PlatformConnectionState) noexcept { return PlatformConnectionStateNames; }
inline std::string ToString(PlatformConnectionState value) { return PlatformConnectionStateNames.ToString(value); }
// A scoped enum does not convert to int by itself, so without this overload a state could not be
// streamed.
inline std::ostream& operator<<(std::ostream& out, PlatformConnectionState value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Platforms::Abstractions
