/*
 * Passes the outcome of an update to a later start as a small JSON file. Write fills a temporary
 * file beside the target and renames it into place, so a reader never meets half a result. Take
 * reads the file and tries to delete it before judging its content. File and content failures come
 * back as false or none.
 */
#include "Norv/Vorerev/App/Updater/ApplyResult.h"

#include "Norv/Base/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Norv::Vorerev::App::Updater {

namespace {

// A result is a few lines; the helper's reasons are one sentence each.
constexpr std::size_t ResultReadLimit = 64 * 1024;

bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string ApplyResult::ToJson() const {
    nlohmann::ordered_json json;
    json["version"] = Version;
    json["installed"] = Installed;
    json["reason"] = Reason;
    // The replace handler swaps invalid UTF-8 for a replacement character; the default one would
    // throw.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool ApplyResult::Write(const std::filesystem::path& file) const {
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    // O_EXCL makes this fail if something took the name after the removal above. Mode 0600 keeps
    // the file to its owner.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, ToJson()) && ::fsync(fd) == 0;
    // close comes first in the condition, so the descriptor is released even after a failed write,
    // and an error reported only at close still counts.
    if (::close(fd) != 0 || !written) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

std::optional<ApplyResult> ApplyResult::Take(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(ResultReadLimit, '\0');
    std::size_t length = 0;
    bool readFailed = false;
    // Joins short reads until end of file or a full buffer. A file of exactly 65536 bytes fills
    // the buffer and is refused below, just like a longer one.
    while (length < text.size()) {
        const ssize_t read = ::read(fd, text.data() + length, text.size() - length);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            readFailed = true;
            break;
        }
        if (read == 0) break;
        length += static_cast<std::size_t>(read);
    }
    ::close(fd);
    text.resize(length);
    std::error_code ignored;
    // Removed before any check, so a malformed result is not met again at the next start.
    std::filesystem::remove(file, ignored);
    // Outside data to this start: anything far larger, or nested past the limit, is not ours.
    if (readFailed || length == ResultReadLimit || !Norv::Base::JsonNestingWithin(text)) {
        return std::nullopt;
    }
    try {
        const auto json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        const auto version = json.find("version");
        const auto installed = json.find("installed");
        const auto reason = json.find("reason");
        // A missing reason is accepted and keeps its default, but one of another type refuses the
        // whole result.
        if (version == json.end() || !version->is_string() || installed == json.end() || !installed->is_boolean() ||
            (reason != json.end() && !reason->is_string())) {
            return std::nullopt;
        }
        ApplyResult result;
        result.Version = version->get<std::string>();
        result.Installed = installed->get<bool>();
        if (reason != json.end()) result.Reason = reason->get<std::string>();
        return result;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace Norv::Vorerev::App::Updater
