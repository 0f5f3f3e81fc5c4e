#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

namespace Norv::Vorerev::Auth::State {

// The live session's state, shared by the session client and the application shell.
enum class ConnectionState {
    Disconnected = 0,
    LoginRequired = 1,
    Connecting = 2,
    Online = 3,
    Locked = 4,
};

inline constexpr auto ConnectionStateNames = Norv::Vorerev::Core::MakeEnumNames<ConnectionState>({
    {ConnectionState::Disconnected, "Disconnected"},
    {ConnectionState::LoginRequired, "LoginRequired"},
    {ConnectionState::Connecting, "Connecting"},
    {ConnectionState::Online, "Online"},
    {ConnectionState::Locked, "Locked"},
});

constexpr const auto& NameTable(ConnectionState) noexcept { return ConnectionStateNames; }

} // namespace Norv::Vorerev::Auth::State
