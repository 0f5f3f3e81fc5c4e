#pragma once

#include "Norv/Vorerev/Auth/IOsInfo.h"

#include <string>

namespace Norv::Vorerev::Auth {

// Reads the facts from this machine: the host name up to its first dot, and the kernel's name
// and release ("Linux 6.1.0-18-amd64"). Empty texts when the system does not tell.
class SystemOsInfo final : public IOsInfo {
public:
    std::string ComputerName() const override;
    std::string OsVersion() const override;
};

} // namespace Norv::Vorerev::Auth
