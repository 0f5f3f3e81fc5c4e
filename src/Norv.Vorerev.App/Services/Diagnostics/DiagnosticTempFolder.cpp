#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticTempFolder.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    throw Norv::Base::IOException("The home directory of the current user cannot be determined.");
}

} // namespace

std::string DiagnosticTempFolder::Path() {
    std::filesystem::path base;
    // A relative XDG_CACHE_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        base = std::filesystem::path(HomeDirectory()) / ".cache";
    }
    return (base / State::LocalAppData::VendorFolder / State::LocalAppData::ProductFolder / "support").string();
}

std::string DiagnosticTempFolder::Ensure() {
    std::string folder = Path();
    State::LocalAppData::EnsurePrivateDirectory(folder);
    return folder;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
