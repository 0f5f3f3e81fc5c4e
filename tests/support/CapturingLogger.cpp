/*
 * Keeps log entries in memory so that a test can ask afterwards what was logged. Log builds an
 * entry and hands it to Write, which also takes entries made elsewhere; both paths end in one
 * vector guarded by one mutex. The queries search a copy taken through Entries, so their results
 * stay valid after later writes or a Clear. Single and the two assertion methods turn a failed
 * lookup into a gtest failure message.
 */
#include "Norv/Testing/CapturingLogger.h"

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/LogScopeContext.h"
#include "Norv/Base/MessageTemplate.h"

namespace Norv::Testing {

using namespace Norv::Base;

CapturingLogger::CapturingLogger(std::string category, LogLevel minimum, std::shared_ptr<const ITimeProvider> clock)
    : m_category(std::move(category)), m_minimum(minimum), m_clock(std::move(clock)) {}

bool CapturingLogger::IsEnabled(LogLevel level) const {
    std::lock_guard lock(m_mutex);
    // None is refused by its own test: with the minimum also at None, the comparison alone would
    // let it through.
    return level != LogLevel::None && level >= m_minimum;
}

// The category is ignored, so one minimum holds for entries of all categories.
bool CapturingLogger::IsEnabled(LogLevel level, std::string_view) const {
    return IsEnabled(level);
}

void CapturingLogger::Log(LogLevel level, const EventId& eventId, std::exception_ptr exception,
                          std::string_view messageTemplate, std::span<const FormatArg> args) {
    // IsEnabled releases the mutex before Write takes it again; holding it across both would lock
    // a non-recursive mutex twice.
    if (!IsEnabled(level)) {
        return;
    }
    LogEntry entry;
    // Without a clock the entry keeps the timestamp of a newly made LogEntry.
    if (m_clock) {
        entry.Timestamp = m_clock->GetUtcNow().ToUniversal();
    }
    entry.Level = level;
    entry.Category = m_category;
    entry.EventId = eventId;
    entry.Template = std::string(messageTemplate);
    entry.Args.assign(args.begin(), args.end());
    // Rendered here, so the text queries compare the finished message, not the template.
    entry.Message = RenderMessageTemplate(messageTemplate, args);
    entry.Exception = std::move(exception);
    entry.Scope = LogScopeContext::Current();
    Write(entry);
}

// Does not check the level: an entry handed in directly is stored even when it is below the
// minimum.
void CapturingLogger::Write(const LogEntry& entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

void CapturingLogger::SetMinimumLevel(LogLevel level) {
    std::lock_guard lock(m_mutex);
    m_minimum = level;
}

std::vector<LogEntry> CapturingLogger::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<std::string> CapturingLogger::Messages() const {
    std::vector<std::string> messages;
    // Entries returns a copy that lives until the loop ends, so the mutex is not held while the
    // messages are collected.
    for (const auto& entry : Entries()) {
        messages.push_back(entry.Message);
    }
    return messages;
}

std::size_t CapturingLogger::Count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void CapturingLogger::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

namespace {

// Copies the matching entries in the order they were captured; no match gives an empty vector.
template<class Pred>
std::vector<LogEntry> Filter(const std::vector<LogEntry>& entries, Pred pred) {
    std::vector<LogEntry> out;
    for (const auto& entry : entries) {
        if (pred(entry)) {
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace

std::vector<LogEntry> CapturingLogger::ByEventId(int id) const {
    return Filter(Entries(), [&](const LogEntry& e) { return e.EventId.Id == id; });
}

std::vector<LogEntry> CapturingLogger::ByEventName(std::string_view name) const {
    return Filter(Entries(), [&](const LogEntry& e) { return e.EventId.Name == name; });
}

std::vector<LogEntry> CapturingLogger::ByLevel(LogLevel level) const {
    return Filter(Entries(), [&](const LogEntry& e) { return e.Level == level; });
}

std::vector<LogEntry> CapturingLogger::ByCategory(std::string_view category) const {
    return Filter(Entries(), [&](const LogEntry& e) { return e.Category == category; });
}

std::vector<LogEntry> CapturingLogger::Containing(std::string_view text) const {
    // An empty text is found at position 0 of every message, so it selects all entries.
    return Filter(Entries(), [&](const LogEntry& e) { return e.Message.find(text) != std::string::npos; });
}

// ADD_FAILURE does not stop the test, so the caller must check the result before using it. Two
// entries with id 7, for example, report "found 2" and give nullopt.
std::optional<LogEntry> CapturingLogger::Single(int eventId) const {
    auto matches = ByEventId(eventId);
    if (matches.size() != 1) {
        ADD_FAILURE() << "expected exactly one log entry with event id " << eventId << ", found " << matches.size();
        return std::nullopt;
    }
    return matches.front();
}

::testing::AssertionResult CapturingLogger::HasMessage(LogLevel level, std::string_view message) const {
    // The search and the failure listing share one snapshot, so the listing shows exactly the
    // entries that were searched, even while other threads log.
    const auto entries = Entries();
    for (const auto& entry : entries) {
        if (entry.Level == level && entry.Message == message) {
            return ::testing::AssertionSuccess();
        }
    }
    auto failure = ::testing::AssertionFailure();
    failure << "no " << ToString(level) << " entry \"" << message << "\"; captured:";
    for (const auto& entry : entries) {
        failure << "\n  [" << ToString(entry.Level) << "] " << entry.Message;
    }
    return failure;
}

::testing::AssertionResult CapturingLogger::HasEvent(int eventId, std::string_view message) const {
    const auto entries = Entries();
    for (const auto& entry : entries) {
        // The level plays no part here; id and message must match in the same entry.
        if (entry.EventId.Id == eventId && entry.Message == message) {
            return ::testing::AssertionSuccess();
        }
    }
    auto failure = ::testing::AssertionFailure();
    failure << "no entry with event id " << eventId << " and message \"" << message << "\"; captured:";
    for (const auto& entry : entries) {
        failure << "\n  (" << entry.EventId.Id << ") " << entry.Message;
    }
    return failure;
}

} // namespace Norv::Testing
