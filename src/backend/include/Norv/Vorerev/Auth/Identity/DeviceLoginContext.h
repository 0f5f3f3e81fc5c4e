#pragma once

#include "Norv/Base/Instant.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Auth::Identity {

// One pairing as the backend opened it: the code the user approves, the page to approve it on,
// the code's expiry (compared as an instant, its offset kept for display) and the install id
// the status requests go with.
struct DeviceLoginContext {
    std::string PairingCode;
    std::string ApproveUrl;
    Norv::Base::Instant ExpiresAt;
    std::string InstallId;

    // "DeviceLoginContext { PairingCode = ***, ApproveUrl = https://host/path, ... }": with the
    // install id, the code is enough to collect the session's tokens, so neither the code nor
    // the approve address's query (which repeats it) goes into a text form.
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceLoginContext&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const DeviceLoginContext& context) {
        return out << context.ToString();
    }
};

} // namespace Norv::Vorerev::Auth::Identity
