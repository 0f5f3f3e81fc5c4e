#pragma once

#include <string>

namespace Norv::Vorerev::Auth {

// The operating-system facts a device sends when it asks for a pairing code.
class IOsInfo {
public:
    virtual ~IOsInfo() = default;

    // The computer's short network name.
    virtual std::string ComputerName() const = 0;
    // The operating system's name and version as one text.
    virtual std::string OsVersion() const = 0;
};

} // namespace Norv::Vorerev::Auth
