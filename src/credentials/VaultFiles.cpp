/*
 * Creates and moves files without ever overwriting one, leaving the existence test to the kernel
 * so that no other process can slip in between test and action.
 */
#include "VaultFiles.h"

#include "Norv/Base/Exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norv::Vorerev::Credentials::Detail {

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int error) {
    throw Norv::Base::IOException(what + " '" + path + "': " + std::strerror(error));
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat info{};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

void CreatePrivateFileIfMissing(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) ThrowIo("Unable to create", path, errno);
}

int TryMoveWithoutReplacing(const std::string& from, const std::string& to) noexcept {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // Only these errors mean the rename is unsupported; others, EEXIST included, are final.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    // File systems without the no-replace rename: link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        // Saved before the new link is removed again, since that unlink may change errno.
        error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

void MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // The joined text yields "Unable to move 'a' to 'b'" once ThrowIo adds the outer quotes.
    if (int error = TryMoveWithoutReplacing(from, to); error != 0)
        ThrowIo("Unable to move", from + "' to '" + to, error);
}

} // namespace Norv::Vorerev::Credentials::Detail
