#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// One immutable snapshot of a bound account: its last figures, its connection state and when
// the snapshot was built. Every change makes a new snapshot from the previous one.
struct AccountAggregate {
    Core::AccountId Id{};
    // Empty until the first query or account-update event arrives.
    std::optional<Platforms::Abstractions::BrokerAccountInfo> Info{};
    Platforms::Abstractions::PlatformConnectionState Conn = Platforms::Abstractions::PlatformConnectionState::Disconnected;
    // Not measured by the snapshot service: always empty.
    std::optional<std::int32_t> PingMs{};
    // The clock's UTC time when this snapshot was built.
    Norv::Base::Instant LastUpdateAt{};

    std::string ToString() const;

    friend bool operator==(const AccountAggregate&, const AccountAggregate&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountAggregate& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::App::Services
