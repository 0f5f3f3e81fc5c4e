#pragma once

#include <stop_token>
#include <string>

namespace Norv::Base {

// File helpers for the per-user stores: every file they create is readable only by its owner.
// Failures of the operating system raise IOException.

// Owns one POSIX file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return m_fd; }
    int Release() noexcept {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// True when anything, a link included, is at path.
bool FileExists(const std::string& path);
// Creates an empty file with mode 0600 unless something exists at path.
void CreatePrivateFileIfMissing(const std::string& path);
// Byte copy in 81,920-byte blocks; the target is created or truncated with mode 0600.
// The token is checked between blocks (OperationCanceledException).
void CopyToPrivateFile(const std::string& source, const std::string& target, std::stop_token token = {});
// True when a file was removed; false when there was none.
bool RemoveFileIfExists(const std::string& path);
// Moves from to to, never replacing what is at to. 0 on success, else the errno (EEXIST when
// something is at to).
int TryMoveWithoutReplacing(const std::string& from, const std::string& to) noexcept;
// The same, raising IOException on failure.
void MoveWithoutReplacing(const std::string& from, const std::string& to);

} // namespace Norv::Base
