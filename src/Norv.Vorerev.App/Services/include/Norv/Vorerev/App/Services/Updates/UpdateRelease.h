#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Updates {

// The package that installs a release whole; the only kind that is applied.
struct FullPackage {
    std::string Url;
    std::uint64_t Size = 0;
    // Lower-case hexadecimal SHA-256 of the package file.
    std::string Sha256;

    bool operator==(const FullPackage&) const = default;
    std::string ToString() const;
};

// An incremental package the feed lists; it only feeds the release notes.
struct IncrementalPackage {
    std::string Version;
    std::uint64_t Size = 0;

    bool operator==(const IncrementalPackage&) const = default;
    std::string ToString() const;
};

// The newest release the feed offers over the running version.
struct UpdateRelease {
    // Normalised version text.
    std::string Version;
    FullPackage Full;
    // The incremental packages newer than the running version up to this one, oldest first.
    std::vector<IncrementalPackage> IncrementalToTarget;

    bool operator==(const UpdateRelease&) const = default;
    std::string ToString() const;
};

// A release whose full package is on disk and passed its check.
struct DownloadedUpdate {
    UpdateRelease Release;
    std::filesystem::path PackagePath;

    bool operator==(const DownloadedUpdate&) const = default;
};

} // namespace Norv::Vorerev::App::Services::Updates
