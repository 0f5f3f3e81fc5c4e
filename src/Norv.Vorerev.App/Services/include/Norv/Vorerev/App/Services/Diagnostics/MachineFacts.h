#pragma once

#include <cstdint>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// What the manifest tells of the computer and the process.
struct MachineFacts {
    std::string OsDescription;
    // "X64", "X86", "Arm64", "Arm", else the kernel's machine name.
    std::string OsArchitecture;
    // "en-US"; empty for the C locale.
    std::string Culture;
    std::string TimeZoneId;
    std::int64_t UptimeSeconds = 0;
    std::int64_t WorkingSetBytes = 0;
    std::int64_t HeapInUseBytes = 0;

    friend bool operator==(const MachineFacts&, const MachineFacts&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
