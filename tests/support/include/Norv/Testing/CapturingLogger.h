#pragma once

#include "Norv/Base/ILogSink.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/LogEntry.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Base {
class ITimeProvider;
}

namespace Norv::Testing {

// Records every accepted log call as a LogEntry, thread-safe. Usable directly as an ILogger
// (one category) or as a sink of a LoggerFactory (every category).
class CapturingLogger : public Norv::Base::ILogger, public Norv::Base::ILogSink {
public:
    using Norv::Base::ILogger::BeginScope;

    explicit CapturingLogger(std::string category = "Test",
                             Norv::Base::LogLevel minimum = Norv::Base::LogLevel::Trace,
                             std::shared_ptr<const Norv::Base::ITimeProvider> clock = nullptr);

    // ILogger
    bool IsEnabled(Norv::Base::LogLevel level) const override;
    void Log(Norv::Base::LogLevel level, const Norv::Base::EventId& eventId, std::exception_ptr exception,
             std::string_view messageTemplate, std::span<const Norv::Base::FormatArg> args) override;

    // ILogSink
    bool IsEnabled(Norv::Base::LogLevel level, std::string_view category) const override;
    void Write(const Norv::Base::LogEntry& entry) override;

    void SetMinimumLevel(Norv::Base::LogLevel level);

    std::vector<Norv::Base::LogEntry> Entries() const;
    std::vector<std::string> Messages() const;
    std::size_t Count() const;
    void Clear();

    std::vector<Norv::Base::LogEntry> ByEventId(int id) const;
    std::vector<Norv::Base::LogEntry> ByEventName(std::string_view name) const;
    std::vector<Norv::Base::LogEntry> ByLevel(Norv::Base::LogLevel level) const;
    std::vector<Norv::Base::LogEntry> ByCategory(std::string_view category) const;
    // Entries whose rendered message contains the text.
    std::vector<Norv::Base::LogEntry> Containing(std::string_view text) const;

    // The only entry with this event id; fails the current test (and returns nullopt) when
    // there is none or more than one.
    std::optional<Norv::Base::LogEntry> Single(int eventId) const;

    // gtest assertions: an entry with this level whose rendered message equals the text.
    ::testing::AssertionResult HasMessage(Norv::Base::LogLevel level, std::string_view message) const;
    ::testing::AssertionResult HasEvent(int eventId, std::string_view message) const;

private:
    std::string m_category;
    Norv::Base::LogLevel m_minimum;
    std::shared_ptr<const Norv::Base::ITimeProvider> m_clock;
    mutable std::mutex m_mutex;
    std::vector<Norv::Base::LogEntry> m_entries;
};

} // namespace Norv::Testing
