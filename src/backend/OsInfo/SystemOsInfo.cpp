#include "Norv/Vorerev/Auth/SystemOsInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace Norv::Vorerev::Auth {

std::string SystemOsInfo::ComputerName() const {
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) {
        return {};
    }
    std::string name(buffer.data());
    // The short name, as a workgroup name would be; the domain part says nothing about the device.
    if (const auto dot = name.find('.'); dot != std::string::npos) {
        name.resize(dot);
    }
    return name;
}

std::string SystemOsInfo::OsVersion() const {
    utsname info{};
    if (::uname(&info) != 0) {
        return {};
    }
    return std::string(info.sysname) + " " + info.release;
}

} // namespace Norv::Vorerev::Auth
