/*
 * Creates, copies, deletes and moves files through POSIX calls, giving new files mode 0600 so that
 * other users get no access. One helper turns a failed call into an IOException with the path and
 * the errno text; the noexcept move returns the errno value instead, and its throwing wrapper
 * reports it. The copy keeps both descriptors in owning objects, so an error or a cancellation
 * midway still closes them.
 */
#include "Norv/Base/PrivateFiles.h"


#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"

#include <cstdio>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norv::Base {

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int error) {
    throw IOException(what + " '" + path + "': " + std::strerror(error));
}

} // namespace

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileExists(const std::string& path) {
    struct stat info{};
    // lstat does not follow links, so a dangling symbolic link counts as existing. A failure of
    // another kind, such as a directory that may not be searched, reads as false.
    return ::lstat(path.c_str(), &info) == 0;
}

void CreatePrivateFileIfMissing(const std::string& path) {
    // O_EXCL makes the test and the creation one step, and a file that is already there keeps its
    // content and mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) ThrowIo("Unable to create", path, errno);
}

void CopyToPrivateFile(const std::string& source, const std::string& target, std::stop_token token) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) ThrowIo("Unable to open", source, errno);
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.Get() < 0) ThrowIo("Unable to create", target, errno);
    // A target that existed before keeps its mode on open; narrow it too.
    if (::fchmod(out.Get(), 0600) != 0) ThrowIo("Unable to restrict", target, errno);

    std::vector<char> buffer(81920);
    while (true) {
        ThrowIfCancellationRequested(token);
        ssize_t read = ::read(in.Get(), buffer.data(), buffer.size());
        if (read < 0) {
            if (errno == EINTR) continue;
            ThrowIo("Unable to read", source, errno);
        }
        if (read == 0) break;
        const char* cursor = buffer.data();
        std::size_t left = static_cast<std::size_t>(read);
        while (left > 0) {
            // write may take less than asked: with 81920 bytes read and 50000 written, the next
            // round sends the remaining 31920.
            ssize_t written = ::write(out.Get(), cursor, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                ThrowIo("Unable to write", target, errno);
            }
            cursor += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // Closed by hand because the destructor ignores the result of close, which can carry a late
    // write error.
    if (::close(out.Release()) != 0) ThrowIo("Unable to write", target, errno);
}

bool RemoveFileIfExists(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    ThrowIo("Unable to delete", path, errno);
}

int TryMoveWithoutReplacing(const std::string& from, const std::string& to) noexcept {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // Just the errors that mean "not supported here" go on to the fallback; others, such as
    // EEXIST, are the answer.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    // File systems without the no-replace rename: link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        // Saved first, since the unlink that takes the new name back may overwrite errno.
        error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

void MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (int error = TryMoveWithoutReplacing(from, to); error != 0)
        ThrowIo("Unable to move", from + "' to '" + to, error);
}

} // namespace Norv::Base
