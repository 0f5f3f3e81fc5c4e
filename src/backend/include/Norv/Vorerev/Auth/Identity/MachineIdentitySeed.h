#pragma once

#include <string>

namespace Norv::Vorerev::Auth::Identity {

// A machine's own stable value that the device identity is derived from: Source names the kind
// ("linux-machine-id"), Value is the value exactly as read.
struct MachineIdentitySeed {
    std::string Source;
    std::string Value;

    bool operator==(const MachineIdentitySeed&) const = default;
};

} // namespace Norv::Vorerev::Auth::Identity
