/*
 * Finds the per-user data folder and prepares it for private use. Root builds the path from
 * XDG_DATA_HOME or the home directory and creates nothing; EnsurePrivateDirectory makes a folder
 * with its missing parents, and CannotWrite explains in words why a folder is not writable.
 */
#include "Norv/Vorerev/State/LocalAppData.h"

#include "Norv/Base/Exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norv::Vorerev::State {

std::string LocalAppData::HomeDirectory() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A missing user entry also returns 0, with result left null. pw_dir points into buffer, so it
    // is copied out before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    throw Norv::Base::IOException("The home directory of the current user cannot be determined.");
}

std::string LocalAppData::Root() {
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base-directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        base = std::filesystem::path(HomeDirectory()) / ".local" / "share";
    }
    return (base / VendorFolder / ProductFolder).string();
}

void LocalAppData::EnsurePrivateDirectory(const std::filesystem::path& directory) {
    if (directory.empty()) return;
    std::filesystem::path current;
    // "/a/b/" splits into "/", "a", "b" and an empty part; the root and the empty part are
    // skipped, leaving mkdir for "/a" and "/a/b".
    for (const auto& part : directory.lexically_normal()) {
        current /= part;
        if (part.empty() || part == current.root_path()) continue;
        if (::mkdir(current.c_str(), 0700) == 0) continue;
        // Saved because the stat below can overwrite errno.
        int error = errno;
        struct stat info{};
        if (error == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        throw Norv::Base::IOException("Unable to create the directory '" + current.string() + "': " +
                                      std::strerror(error == EEXIST ? ENOTDIR : error));
    }
    // The folder itself holds secrets or their neighbours: one of ours that others may read
    // (made by an older version, or by hand) is narrowed. Its parents are not ours to change.
    struct stat info{};
    // 0755 & 077 is 055, so such a folder is narrowed; 0700 gives 0 and is left alone.
    if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0 && ::chmod(current.c_str(), 0700) != 0) {
        throw Norv::Base::IOException("Unable to restrict the directory '" + current.string() + "': " +
                                      std::strerror(errno));
    }
}

std::optional<std::string> LocalAppData::CannotWrite(const std::filesystem::path& folder) {
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    // Creating files in a directory takes both write and search permission.
    if (::access(name.c_str(), W_OK | X_OK) == 0) return std::nullopt;
    return "The data folder '" + name + "' cannot be written: " + std::strerror(errno) + ".";
}

} // namespace Norv::Vorerev::State
