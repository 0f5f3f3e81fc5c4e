/*
 * Works out the per-user cache folder for support files. Path only builds the string, while Ensure
 * also makes the directory and returns the same path, so a caller about to write there needs
 * Ensure.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticTempFolder.h"

#include "Norv/Vorerev/State/LocalAppData.h"

#include <cstdlib>
#include <filesystem>

namespace Norv::Vorerev::App::Services::Diagnostics {

std::string DiagnosticTempFolder::Path() {
    std::filesystem::path base;
    // A relative XDG_CACHE_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        // Also reached when the variable is unset or empty.
        base = std::filesystem::path(State::LocalAppData::HomeDirectory()) / ".cache";
    }
    return (base / State::LocalAppData::VendorFolder / State::LocalAppData::ProductFolder / "support").string();
}

std::string DiagnosticTempFolder::Ensure() {
    std::string folder = Path();
    State::LocalAppData::EnsurePrivateDirectory(folder);
    return folder;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
