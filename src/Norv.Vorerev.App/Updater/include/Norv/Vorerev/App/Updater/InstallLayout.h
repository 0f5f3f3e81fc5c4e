#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Updater {

// What an installed copy looks like on disk. The program, the apply helper and the marker sit in
// one install folder; an apply builds the new copy in a sibling staging folder and moves the old
// one aside to a sibling ".old-" folder, which the next start removes.
struct InstallLayout {
    static constexpr std::string_view ProgramFileName = "vorerev";
    static constexpr std::string_view HelperFileName = "vorerev-update";
    // Only an install folder holding this file is an installed copy; a build tree has none.
    static constexpr std::string_view MarkerFileName = "vorerev-install.json";
    // Only the Debian package carries this file: that copy belongs to the package manager, which
    // updates it; the program never replaces it itself.
    static constexpr std::string_view PackagedMarkerFileName = "vorerev-packaged";
    static constexpr std::string_view StagingInfix = ".staging-";
    static constexpr std::string_view OldInfix = ".old-";
    // Below the per-user data root.
    static constexpr std::string_view UpdatesFolderName = "updates";
    static constexpr std::string_view PartialSuffix = ".partial";
    static constexpr std::string_view ApplyLogFileName = "update.log";
    // What the last apply did, for the next start to say (ApplyResult).
    static constexpr std::string_view ApplyResultFileName = "update-result.json";

    // "vorerev-<version>.zip"; the version must already be a validated version text.
    static std::string PackageFileName(std::string_view version);

    // A sibling of the install folder: "<install>.staging-<tag>" or "<install>.old-<tag>".
    static std::filesystem::path StagingFolder(const std::filesystem::path& installFolder, std::string_view tag);
    static std::filesystem::path OldFolder(const std::filesystem::path& installFolder, std::string_view tag);

    static bool IsInstalledCopy(const std::filesystem::path& installFolder);
    static bool IsPackageManagedCopy(const std::filesystem::path& installFolder);
    // The folder of the running program.
    static std::filesystem::path ThisProgramFolder();
};

// The marker's content: the version the apply installed, when, and the package it came from
// (a file name inside the updates folder).
struct InstallMarker {
    std::string Version;
    std::string AppliedAt;
    std::string PackageFileName;

    std::string ToJson() const;
    // None for a missing, unreadable or malformed marker.
    static std::optional<InstallMarker> Read(const std::filesystem::path& installFolder);
};

} // namespace Norv::Vorerev::App::Updater
