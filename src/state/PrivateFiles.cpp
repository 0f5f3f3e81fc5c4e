/*
 * Creates, copies and removes files through POSIX calls; where a change to a file fails, the
 * exception carries the path and the system's reason. FileHandle closes the descriptors of a copy
 * on every way out, cancellation included.
 */
#include "PrivateFiles.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norv::Vorerev::State::Detail {

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int error) {
    throw Norv::Base::IOException(what + " '" + path + "': " + std::strerror(error));
}

// Owns one descriptor; a copy would close the same number twice.
class FileHandle {
public:
    explicit FileHandle(int fd) noexcept : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const noexcept { return m_fd; }
    // Leaves -1 behind, so the destructor no longer closes the descriptor the caller now owns.
    int Release() noexcept {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

bool FileExists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

void CreatePrivateFileIfMissing(const std::string& path) {
    // O_EXCL makes the check and the creation one step: when two processes race, the loser gets
    // EEXIST, which counts as success.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) ThrowIo("Unable to create", path, errno);
}

void CopyToPrivateFile(const std::string& source, const std::string& target, std::stop_token token) {
    FileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) ThrowIo("Unable to open", source, errno);
    FileHandle out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.Get() < 0) ThrowIo("Unable to create", target, errno);
    // A target that existed before keeps its mode on open; narrow it too.
    if (::fchmod(out.Get(), 0600) != 0) ThrowIo("Unable to restrict", target, errno);

    std::vector<char> buffer(81920);
    while (true) {
        Norv::Base::ThrowIfCancellationRequested(token);
        ssize_t read = ::read(in.Get(), buffer.data(), buffer.size());
        if (read < 0) {
            // A signal interrupted the call before it read anything; the retry passes the
            // cancellation check again.
            if (errno == EINTR) continue;
            ThrowIo("Unable to read", source, errno);
        }
        if (read == 0) break;
        const char* cursor = buffer.data();
        std::size_t left = static_cast<std::size_t>(read);
        // write may accept less than asked: if 50,000 of 81,920 bytes go out, the loop continues
        // with the remaining 31,920.
        while (left > 0) {
            ssize_t written = ::write(out.Get(), cursor, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                ThrowIo("Unable to write", target, errno);
            }
            cursor += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // Closed by hand because a delayed write error can surface here and the destructor ignores it.
    if (::close(out.Release()) != 0) ThrowIo("Unable to write", target, errno);
}

bool RemoveFileIfExists(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    // Deleting without a prior check leaves no gap in which the file could vanish and cause an
    // error.
    if (errno == ENOENT) return false;
    ThrowIo("Unable to delete", path, errno);
}

} // namespace Norv::Vorerev::State::Detail
