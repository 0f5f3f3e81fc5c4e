#pragma once

#include <filesystem>
#include <string>

namespace Norv::Vorerev::App::Updater {

struct PackageInstallRequest {
    std::filesystem::path Package;
    // Expected lower- or upper-case hexadecimal SHA-256 of the package.
    std::string Sha256;
    std::filesystem::path InstallFolder;
    // The version the package carries, written into the marker.
    std::string Version;
    // Added to the staging and old folders' names so two applies never meet.
    std::string Tag;
    // The marker's time stamp, ISO 8601 UTC.
    std::string AppliedAt;
};

struct PackageInstallResult {
    bool Installed = false;
    // What went wrong, for the helper's log line; empty on success.
    std::string Message;
    // Where the previous copy was moved (empty unless installed).
    std::filesystem::path OldFolder;
};

// Installs a package over the install folder once the program has exited: checks the SHA-256,
// unpacks the ZIP into a sibling staging folder (entries that would land outside it, links and
// anything but files and folders refuse the package), requires the program in it, writes the
// marker into it, then swaps it in place of the install folder by two renames. Any failure
// leaves the install folder as it was and removes the staging folder; a package whose digest
// does not match is deleted. Never throws.
PackageInstallResult InstallPackage(const PackageInstallRequest& request);

} // namespace Norv::Vorerev::App::Updater
