#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// One bound broker account as the manifest lists it.
struct ManifestBroker {
    std::string Id;
    std::string DisplayName;
    std::optional<std::string> CompanyName;
    std::string Platform;
    std::string Server;
    std::optional<std::string> ServerAddress;
    std::string Login;
    bool Enabled = false;
    Norv::Base::Instant CreatedAt;
    Norv::Base::Instant UpdatedAt;
    // "Disconnected", "Connecting", "Connected" or "Reconnecting" when the manifest was built.
    std::string ConnectionState;

    friend bool operator==(const ManifestBroker&, const ManifestBroker&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
