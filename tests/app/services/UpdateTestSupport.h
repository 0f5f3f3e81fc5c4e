/*
 * Gives update tests their shared helpers: running a blocking call while the Qt event loop keeps
 * turning, reading and hashing bytes, building ZIP packages with Unix modes, and recorders that
 * stand in for toasts and shutdown. MakeZip writes an archive through libzip and returns its bytes
 * through ReadAll. The recorders keep their lists behind a mutex, so a worker can add to them
 * while the test thread takes a copy.
 */
#pragma once

#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/App/IShutdownSequence.h"
#include "Norv/Vorerev/App/Services/IToastService.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <openssl/evp.h>
#include <zip.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Updates::Testing {

// Runs a blocking call on a worker while this thread's event loop serves the local backend.
template<class F>
auto RunOffMain(F&& call, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto future = std::async(std::launch::async, std::forward<F>(call));
    const auto end = std::chrono::steady_clock::now() + limit;
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the blocking call did not finish";
            // Throwing or returning here would destroy the future first, and a future from
            // std::async blocks in its destructor until the call ends. Ending the process avoids
            // that hang.
            std::abort();
        }
        // Stays in the event loop for about 5 ms at most, so the future and the time limit are
        // checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Rethrows on the calling thread whatever the call threw.
    return future.get();
}

inline std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0xAF gives "a" and then "f", so the 32 digest bytes become
        // 64 lower-case characters.
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0x0F];
    }
    return text;
}

inline std::string ReadAll(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Permission bits of a file or folder.
inline mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644. Since info starts zeroed, a failed stat gives 0.
    return info.st_mode & 07777;
}

// One entry of a test package.
struct ZipEntry {
    std::string Name;
    std::string Content;
    // Unix type and permission bits; a symbolic link is S_IFLNK with the target as content.
    unsigned Mode = S_IFREG | 0644;
    // When set, Content and Mode are ignored and the entry gets mode 0755.
    bool Directory = false;
};

// Writes a ZIP file with the entries in order and returns its bytes.
inline std::string MakeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.Directory) {
            index = zip_dir_add(archive, entry.Name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it
            // and reads it at zip_close, so the entries must stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.Content.data(), entry.Content.size(), 0);
            index = zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        // A repeated name also ends here, because no overwrite flag is passed.
        if (index < 0) throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(archive));
        // The Unix mode sits in the upper 16 bits: S_IFREG | 0644 is 0x81A4 and is stored as
        // 0x81A40000.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(entry.Directory ? (S_IFDIR | 0755) : entry.Mode)
                                             << 16);
    }
    // The archive is written at close, so the bytes can be read back only afterwards.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    return ReadAll(file);
}

// Records toasts; can be told to fail.
class RecordingToastService final : public IToastService {
public:
    Norv::Base::IObservable<ToastMessage>& Messages() override { return m_hub; }
    void Show(const ToastMessage& message) override {
        {
            std::lock_guard guard(m_mutex);
            // Failed calls count too, which lets WaitForAttempts see a toast that was tried but
            // not shown.
            ++m_attempts;
            if (!m_fail) m_shown.push_back(message);
        }
        m_changed.notify_all();
        if (m_fail) throw std::runtime_error("toast host is gone");
    }
    void FailFromNowOn() {
        std::lock_guard guard(m_mutex);
        m_fail = true;
    }
    std::vector<ToastMessage> Shown() const {
        std::lock_guard guard(m_mutex);
        return m_shown;
    }
    bool WaitForAttempts(int count) {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping, so earlier attempts count. False means 60
        // seconds passed first.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_attempts >= count; });
    }

private:
    Norv::Base::ObservableHub<ToastMessage> m_hub;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ToastMessage> m_shown;
    int m_attempts = 0;
    bool m_fail = false;
};

// Records the order of the steps of an apply.
class StepLog {
public:
    void Add(std::string step) {
        std::lock_guard guard(m_mutex);
        m_steps.push_back(std::move(step));
    }
    std::vector<std::string> Steps() const {
        std::lock_guard guard(m_mutex);
        return m_steps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

class RecordingShutdown final : public IShutdownSequence {
public:
    explicit RecordingShutdown(std::shared_ptr<StepLog> log) : m_log(std::move(log)) {}
    void RunOrderlyShutdown(std::stop_token) override { m_log->Add("shutdown"); }

private:
    // Shared, so the shutdown step takes its place in the same ordered list as steps added by
    // other holders.
    std::shared_ptr<StepLog> m_log;
};

} // namespace Norv::Vorerev::App::Services::Updates::Testing
