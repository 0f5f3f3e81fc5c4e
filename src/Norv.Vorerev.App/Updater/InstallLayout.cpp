/*
 * Derives the folders an update works with from the install folder's path, and reads and forms the
 * marker that describes an installed copy. Paths are normalised first, so a trailing slash changes
 * nothing. The queries use error codes or an optional, so an unreadable folder looks the same as
 * one without a marker.
 */
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Base/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>

namespace Norv::Vorerev::App::Updater {

namespace {

// "/opt/vorerev/" and "/opt/vorerev" name the same folder.
std::filesystem::path Normalised(const std::filesystem::path& folder) {
    std::filesystem::path path = folder.lexically_normal();
    // A trailing slash leaves an empty last part, and the parent is then the folder itself.
    // Without this step Sibling would build a name inside the install folder. The work is on text
    // alone: links are not resolved.
    if (path.filename().empty() && path.has_parent_path()) {
        path = path.parent_path();
    }
    return path;
}

// Keeps the result beside the install folder: "/opt/vorerev/" with infix "-x-" and tag "7" gives
// "/opt/vorerev-x-7". The shared parent is what lets InstallPackage swap copies by renaming.
std::filesystem::path Sibling(const std::filesystem::path& installFolder, std::string_view infix, std::string_view tag) {
    const std::filesystem::path folder = Normalised(installFolder);
    std::string name = folder.filename().string();
    name += infix;
    name += tag;
    return folder.parent_path() / name;
}

} // namespace

std::string InstallLayout::PackageFileName(std::string_view version) {
    std::string name = "vorerev-";
    name += version;
    name += ".zip";
    return name;
}

std::filesystem::path InstallLayout::StagingFolder(const std::filesystem::path& installFolder, std::string_view tag) {
    return Sibling(installFolder, StagingInfix, tag);
}

std::filesystem::path InstallLayout::OldFolder(const std::filesystem::path& installFolder, std::string_view tag) {
    return Sibling(installFolder, OldInfix, tag);
}

bool InstallLayout::IsInstalledCopy(const std::filesystem::path& installFolder) {
    std::error_code error;
    return std::filesystem::is_regular_file(Normalised(installFolder) / MarkerFileName, error);
}

bool InstallLayout::IsPackageManagedCopy(const std::filesystem::path& installFolder) {
    std::error_code error;
    return std::filesystem::is_regular_file(Normalised(installFolder) / PackagedMarkerFileName, error);
}

std::filesystem::path InstallLayout::ThisProgramFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The link names the running executable whatever the working directory or argv[0]; the current
    // folder serves only when it cannot be read.
    return error ? std::filesystem::current_path(error) : executable.parent_path();
}

std::string InstallMarker::ToJson() const {
    nlohmann::ordered_json json;
    json["version"] = Version;
    json["appliedAt"] = AppliedAt;
    json["package"] = PackageFileName;
    // dump throws on invalid UTF-8 here, unlike in ApplyResult; InstallPackage turns that into a
    // failed install.
    return json.dump(2) + "\n";
}

namespace {
constexpr std::size_t MarkerReadLimit = 64 * 1024;
} // namespace

std::optional<InstallMarker> InstallMarker::Read(const std::filesystem::path& installFolder) {
    std::ifstream in(Normalised(installFolder) / InstallLayout::MarkerFileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // A marker is a few lines; anything far larger, or nested past the limit, is not ours.
    std::string text(MarkerReadLimit, '\0');
    // A short file sets the stream's fail bit, which is expected; gcount tells how much was really
    // read.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() == MarkerReadLimit || !Norv::Base::JsonNestingWithin(text)) {
        return std::nullopt;
    }
    try {
        const auto json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        InstallMarker marker;
        // Fields are taken one by one: a missing or non-string one keeps its default, so
        // {"version": 5} still gives a marker.
        if (const auto it = json.find("version"); it != json.end() && it->is_string()) marker.Version = *it;
        if (const auto it = json.find("appliedAt"); it != json.end() && it->is_string()) marker.AppliedAt = *it;
        if (const auto it = json.find("package"); it != json.end() && it->is_string()) marker.PackageFileName = *it;
        return marker;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace Norv::Vorerev::App::Updater
