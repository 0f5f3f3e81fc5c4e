#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/IMachineFacts.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

// uname, sysinfo's uptime, VmRSS of /proc/self/status, the allocator's bytes in use (else the
// private resident memory), the system time zone's id and the process locale.
class SystemMachineFacts final : public IMachineFacts {
public:
    MachineFacts Read() const override;

    // "en_US.UTF-8" gives "en-US"; "C" and "POSIX" give "".
    static std::string CultureName(const std::string& localeName);
    static std::string ArchitectureName(const std::string& machine);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
