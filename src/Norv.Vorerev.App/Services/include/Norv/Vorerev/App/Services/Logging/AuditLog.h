#pragma once

#include "Norv/Base/BoundedChannel.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/Services/Logging/WriterHold.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Norv::Vorerev::App::Services::Logging {

// The daily audit file "audit-yyyyMMdd.log" (UTC day of each event) in one folder, fed through
// a bounded queue that refuses new events while full and drained by one background thread.
// Lines are tab separated; tabs, carriage returns and line feeds inside the action, the detail
// and the property keys and values become blanks, so every event stays one line. An append
// that fails is reported as the crash line "AuditLog.WriteFailure"; a line or path that cannot
// be built loses that event alone (reported once per run on standard error).
class AuditLog : public IAuditLog, public Norv::Base::IDisposable {
public:
    static constexpr int DefaultCapacity = 1024;
    static constexpr int MinimumCapacity = 64;
    static constexpr const char* WriteFailureSource = "AuditLog.WriteFailure";

    // ArgumentException naming "directory" when it is blank. A capacity below 64 counts as 64.
    // Clock: the time of Record(action, detail); the system clock when none is given.
    AuditLog(std::string directory, int capacity = DefaultCapacity,
             std::shared_ptr<const Norv::Base::ITimeProvider> clock = nullptr);
    ~AuditLog() override;
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    using IAuditLog::Record;
    void Record(AuditEvent entry) override;

    // Completes the queue (later events are dropped), writes what is queued, waits. Idempotent.
    void Dispose() override;

    std::size_t QueueCapacity() const noexcept { return m_channel.Capacity(); }
    const std::string& Directory() const noexcept { return m_directory; }
    [[nodiscard]] WriterHold::Lease HoldForTesting() { return m_hold.Hold(); }

    // Time TAB action TAB detail [TAB key=value ...] CR LF; a value that is none reads "null".
    static std::string Format(const AuditEvent& entry);
    // Every tab, carriage return and line feed becomes one blank.
    static std::string CleanField(std::string_view text);
    // Creates the directory; the day's file inside it.
    std::string ResolvePath(const Norv::Base::Instant& timestamp) const;

protected:
    Norv::Base::Instant Now() const override;

private:
    void Run(std::stop_token token);
    void WriteEntry(const AuditEvent& entry);

    const std::string m_directory;
    std::shared_ptr<const Norv::Base::ITimeProvider> m_clock;
    Norv::Base::BoundedChannel<AuditEvent> m_channel;
    WriterHold m_hold;
    std::mutex m_fileMutex;
    std::atomic<bool> m_lossReported{false};
    std::once_flag m_disposeOnce;
    std::jthread m_thread;
};

} // namespace Norv::Vorerev::App::Services::Logging
