/*
 * Removes at start-up what earlier updates left behind: old and staging folders beside the install
 * folder, and the package file named by the install marker. The Run without arguments finds both
 * folders, passes them to the other Run and prints its failures to stderr. Standard exceptions are
 * caught in both, so a failed clean-up does not stop the program's start.
 */
#include "Norv/Vorerev/App/Services/Updates/UpdaterStartupHook.h"

#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <cstdio>
#include <system_error>

namespace Norv::Vorerev::App::Services::Updates {

namespace fs = std::filesystem;
using Updater::InstallLayout;
using Updater::InstallMarker;

namespace {

// A failure is recorded, not thrown, so the remaining leftovers are still tried. A path that is
// already gone raises no error and counts as removed.
void Remove(const fs::path& path, UpdaterStartupHookResult& result) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        result.Failures.push_back("Cannot remove '" + path.string() + "': " + error.message());
    } else {
        result.Removed.push_back(path);
    }
}

// A plain file name: it cannot point outside the folder it is joined to.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

void UpdaterStartupHook::Run() {
    try {
        std::error_code error;
        // This link names the running program's file whatever the working directory is.
        const fs::path executable = fs::read_symlink("/proc/self/exe", error);
        if (error) {
            std::fprintf(stderr, "Updater start-up hook: cannot find this program's folder: %s\n",
                         error.message().c_str());
            return;
        }
        const fs::path updates = fs::path(State::LocalAppData::Root()) / InstallLayout::UpdatesFolderName;
        for (const std::string& failure : Run(executable.parent_path(), updates).Failures) {
            std::fprintf(stderr, "Updater start-up hook: %s\n", failure.c_str());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Updater start-up hook: %s\n", failure.what());
    }
}

UpdaterStartupHookResult UpdaterStartupHook::Run(const fs::path& installFolder, const fs::path& updatesFolder) {
    UpdaterStartupHookResult result;
    try {
        fs::path install = installFolder.lexically_normal();
        // A trailing slash leaves an empty file name: "/opt/app/" becomes "/opt/app", whose name
        // is "app". With an empty name the prefixes below would be the bare infixes and match
        // other programs' folders.
        if (install.filename().empty() && install.has_parent_path()) {
            install = install.parent_path();
        }
        if (!InstallLayout::IsInstalledCopy(install)) {
            return result;
        }
        const std::string name = install.filename().string();
        const std::string oldPrefix = name + std::string(InstallLayout::OldInfix);
        const std::string stagingPrefix = name + std::string(InstallLayout::StagingInfix);
        std::error_code error;
        std::vector<fs::path> leftovers;
        // Matches are collected first and removed later, so the folder is not changed while it is
        // being listed. If it cannot be opened the loop is skipped and the error reported below.
        for (const fs::directory_entry& entry : fs::directory_iterator(install.parent_path(), error)) {
            const std::string sibling = entry.path().filename().string();
            const bool ours = (sibling.starts_with(oldPrefix) && sibling.size() > oldPrefix.size()) ||
                              (sibling.starts_with(stagingPrefix) && sibling.size() > stagingPrefix.size());
            std::error_code statusError;
            // The directory test follows links, so links are excluded separately; a link to a
            // folder is left alone.
            if (ours && entry.is_directory(statusError) && !entry.is_symlink(statusError)) {
                leftovers.push_back(entry.path());
            }
        }
        if (error) {
            result.Failures.push_back("Cannot list '" + install.parent_path().string() + "': " + error.message());
        }
        for (const fs::path& leftover : leftovers) {
            Remove(leftover, result);
        }
        const std::optional<InstallMarker> marker = InstallMarker::Read(install);
        if (marker && IsPlainFileName(marker->PackageFileName)) {
            const fs::path package = updatesFolder / marker->PackageFileName;
            // The status is read without following links, so a link or folder under the package's
            // name stays, and a missing package is no failure.
            if (fs::is_regular_file(fs::symlink_status(package, error))) {
                Remove(package, result);
            }
        }
    } catch (const std::exception& failure) {
        // The result still lists what was removed before the exception.
        result.Failures.emplace_back(failure.what());
    }
    return result;
}

} // namespace Norv::Vorerev::App::Services::Updates
