/*
 * Hands out one logger per category and passes each accepted log call to a shared list of sinks.
 * The factory and its loggers hold the same shared state (level filter, clock and sink list), so a
 * sink added later also reaches loggers created earlier, and a logger still works after the
 * factory is destroyed. A call must pass the filter and then a sink's own check, and the entry is
 * built once, for the first sink that wants it. The sink list is replaced rather than changed, so
 * a thread that is writing keeps the list it started with.
 */
#include "Norv/Base/LoggerFactory.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/LogScopeContext.h"
#include "Norv/Base/MessageTemplate.h"

#include <algorithm>

namespace Norv::Base {

using SinkList = std::vector<std::shared_ptr<ILogSink>>;

// Filter and Clock are set by the LoggerFactory constructor before a logger can exist and are read
// without a lock; SinksMutex guards only the Sinks pointer.
struct LoggerFactory::Shared {
    LogLevelFilter Filter;
    std::shared_ptr<const ITimeProvider> Clock;
    mutable std::mutex SinksMutex;
    std::shared_ptr<const SinkList> Sinks = std::make_shared<const SinkList>();

    // The lock covers just the pointer copy, so sinks run outside it and may change the sink list
    // without deadlocking.
    std::shared_ptr<const SinkList> CurrentSinks() const {
        std::lock_guard lock(SinksMutex);
        return Sinks;
    }
};

namespace {

class FactoryLogger final : public ILogger {
public:
    FactoryLogger(std::shared_ptr<LoggerFactory::Shared> shared, std::string category)
        : m_shared(std::move(shared)), m_category(std::move(category)) {}

    bool IsEnabled(LogLevel level) const override {
        if (!m_shared->Filter.IsEnabled(m_category, level)) {
            return false;
        }
        const auto sinks = m_shared->CurrentSinks();
        return std::any_of(sinks->begin(), sinks->end(),
                           [&](const auto& sink) { return SinkWants(*sink, level); });
    }

    void Log(LogLevel level, const EventId& eventId, std::exception_ptr exception,
             std::string_view messageTemplate, std::span<const FormatArg> args) override {
        try {
            if (!m_shared->Filter.IsEnabled(m_category, level)) {
                return;
            }
            const auto sinks = m_shared->CurrentSinks();
            LogEntry entry;
            bool built = false;
            for (const auto& sink : *sinks) {
                if (!SinkWants(*sink, level)) {
                    continue;
                }
                if (!built) {
                    // Moving the exception out is fine here because `built` prevents a second
                    // Build in the same call.
                    entry = Build(level, eventId, std::move(exception), messageTemplate, args);
                    built = true;
                }
                // Each sink has its own guard, so one that throws does not keep the entry from the
                // sinks after it.
                try {
                    sink->Write(entry);
                } catch (...) {
                }
            }
        } catch (...) {
            // Building the entry failed (out of memory, a failing clock): the call is lost.
        }
    }

private:
    bool SinkWants(const ILogSink& sink, LogLevel level) const {
        try {
            return sink.IsEnabled(level, m_category);
        } catch (...) {
            return false;
        }
    }

    LogEntry Build(LogLevel level, const EventId& eventId, std::exception_ptr exception,
                   std::string_view messageTemplate, std::span<const FormatArg> args) const {
        LogEntry entry;
        // Without a clock the timestamp keeps its default value.
        if (m_shared->Clock) {
            entry.Timestamp = m_shared->Clock->GetUtcNow().ToUniversal();
        }
        entry.Level = level;
        entry.Category = m_category;
        entry.EventId = eventId;
        // The entry gets its own copy of the text, since messageTemplate is only a view into the
        // caller's memory.
        entry.Template = std::string(messageTemplate);
        entry.Args.assign(args.begin(), args.end());
        entry.Message = RenderMessageTemplate(messageTemplate, args);
        entry.Exception = std::move(exception);
        entry.Scope = LogScopeContext::Current();
        return entry;
    }

    std::shared_ptr<LoggerFactory::Shared> m_shared;
    std::string m_category;
};

} // namespace

LoggerFactory::LoggerFactory(LogLevelFilter filter, std::shared_ptr<const ITimeProvider> clock)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->Filter = std::move(filter);
    m_shared->Clock = std::move(clock);
}

LoggerFactory::~LoggerFactory() = default;

void LoggerFactory::AddSink(std::shared_ptr<ILogSink> sink) {
    if (!sink) {
        throw ArgumentNullException("sink");
    }
    std::lock_guard lock(m_shared->SinksMutex);
    // Copy, change, then swap the pointer: snapshots already taken by CurrentSinks must never see
    // the list move under them.
    auto next = std::make_shared<SinkList>(*m_shared->Sinks);
    next->push_back(std::move(sink));
    m_shared->Sinks = std::move(next);
}

void LoggerFactory::RemoveSink(const std::shared_ptr<ILogSink>& sink) {
    std::lock_guard lock(m_shared->SinksMutex);
    auto next = std::make_shared<SinkList>(*m_shared->Sinks);
    // Removes every occurrence, so a sink that was added twice is gone after one call; an unknown
    // sink changes nothing.
    next->erase(std::remove(next->begin(), next->end(), sink), next->end());
    m_shared->Sinks = std::move(next);
}

std::shared_ptr<ILogger> LoggerFactory::CreateLogger(std::string_view category) {
    // Held across both lookup and insert, so threads asking for the same category get the same
    // logger.
    std::lock_guard lock(m_loggersMutex);
    auto it = m_loggers.find(category);
    if (it == m_loggers.end()) {
        it = m_loggers.emplace(std::string(category),
                               std::make_shared<FactoryLogger>(m_shared, std::string(category))).first;
    }
    return it->second;
}

} // namespace Norv::Base
