/*
 * Gives logging tests a private data root and small helpers to build entries and read back what
 * was written. A test keeps its LoggingSandbox alive to the end, since the redirected variable and
 * the temporary folder last only as long as it does. Files are read as raw bytes, so CR LF endings
 * reach the test unchanged.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogEntry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Norv::Vorerev::App::Services::Logging::Testing {

// Points the per-user data root at a fresh temporary folder for one test, and leaves the
// process-wide crash logger as it found it (no sink, system clock).
class LoggingSandbox {
public:
    LoggingSandbox() : m_root("norv-logging") {
        if (const char* previous = std::getenv("XDG_DATA_HOME")) {
            m_previous = previous;
        }
        ::setenv("XDG_DATA_HOME", m_root.Path().c_str(), 1);
    }
    // The body runs before m_root is destroyed, so the crash logger has let go of its sink while
    // the folder still exists.
    ~LoggingSandbox() {
        CrashLogger::SetSink(nullptr);
        CrashLogger::SetTimeProvider(nullptr);
        if (m_previous) {
            ::setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // A copy would restore the environment twice.
    LoggingSandbox(const LoggingSandbox&) = delete;
    LoggingSandbox& operator=(const LoggingSandbox&) = delete;

    const std::filesystem::path& Root() const { return m_root.Path(); }
    std::filesystem::path DefaultLogs() const { return m_root.Path() / "Norv" / "vorerev" / "logs"; }
    std::filesystem::path Folder(const std::string& name) const { return m_root.Path() / name; }

private:
    Norv::Testing::TempDir m_root;
    std::optional<std::string> m_previous;
};

// A missing file reads as empty text, so the comparison fails and nothing is thrown.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The CR LF terminated lines of a file.
inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last CR LF is dropped: "a\r\nb" yields just "a".
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

inline unsigned PermissionsOf(const std::filesystem::path& path) {
    struct stat info{};
    // 0xFFFF has bits outside the mask 07777, so a failed stat cannot pass for real permissions.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

inline RollingFileLogEntry MakeEntry(Norv::Base::Instant at, std::string message,
                                     Norv::Base::LogLevel level = Norv::Base::LogLevel::Information,
                                     std::string category = "Norv.Test") {
    RollingFileLogEntry entry;
    entry.Timestamp = at;
    entry.Level = level;
    entry.Category = std::move(category);
    entry.Message = std::move(message);
    return entry;
}

} // namespace Norv::Vorerev::App::Services::Logging::Testing
