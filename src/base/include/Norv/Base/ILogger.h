/*
 * Turns typed logging calls into one virtual call: the level methods forward to LogWith, which
 * checks IsEnabled, converts the arguments into a local array of FormatArg and hands Log a span
 * over it. The variadic BeginScope packs its arguments the same way, but without a level check,
 * and passes them to the virtual overload.
 */
#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/FormatArg.h"
#include "Norv/Base/LogLevel.h"
#include "Norv/Base/LogScope.h"

#include <array>
#include <exception>
#include <span>
#include <string_view>

namespace Norv::Base {

// Structured logger of one category. Templates carry named placeholders ("{InstanceId}",
// "{Balance:F2}") bound to the arguments by position. Log never throws.
class ILogger {
public:
    virtual ~ILogger() = default;

    virtual bool IsEnabled(LogLevel level) const = 0;
    virtual void Log(LogLevel level, const EventId& eventId, std::exception_ptr exception,
                     std::string_view messageTemplate, std::span<const FormatArg> args) = 0;

    // Opens a scope on the calling thread's scope chain (shared by all loggers).
    virtual LogScope BeginScope(std::string_view messageTemplate, std::span<const FormatArg> args);

    // A derived class that overrides BeginScope hides this overload for calls through its own type
    // unless it adds a using declaration.
    template<class... A>
    LogScope BeginScope(std::string_view messageTemplate, const A&... args) {
        const std::array<FormatArg, sizeof...(A)> packed{FormatArg(args)...};
        // The argument is already exactly a span, so overload resolution prefers the non-template
        // virtual method; passing the array itself would pick this template again.
        return BeginScope(messageTemplate, std::span<const FormatArg>(packed));
    }

// An exception can be given only after an event id; the form without an id passes a default
// EventId and a null exception.
#define NORV_LOGGER_LEVEL_METHODS(Name, Level)                                                       \
    template<class... A>                                                                              \
    void Name(const EventId& eventId, std::string_view messageTemplate, const A&... args) {           \
        LogWith(Level, eventId, nullptr, messageTemplate, args...);                                   \
    }                                                                                                 \
    template<class... A>                                                                              \
    void Name(const EventId& eventId, std::exception_ptr exception, std::string_view messageTemplate, \
              const A&... args) {                                                                     \
        LogWith(Level, eventId, std::move(exception), messageTemplate, args...);                      \
    }                                                                                                 \
    template<class... A>                                                                              \
    void Name(std::string_view messageTemplate, const A&... args) {                                   \
        LogWith(Level, EventId{}, nullptr, messageTemplate, args...);                                 \
    }

    NORV_LOGGER_LEVEL_METHODS(LogTrace, LogLevel::Trace)
    NORV_LOGGER_LEVEL_METHODS(LogDebug, LogLevel::Debug)
    NORV_LOGGER_LEVEL_METHODS(LogInformation, LogLevel::Information)
    NORV_LOGGER_LEVEL_METHODS(LogWarning, LogLevel::Warning)
    NORV_LOGGER_LEVEL_METHODS(LogError, LogLevel::Error)
    NORV_LOGGER_LEVEL_METHODS(LogCritical, LogLevel::Critical)
#undef NORV_LOGGER_LEVEL_METHODS

    // Packs the arguments only when the level is enabled.
    template<class... A>
    void LogWith(LogLevel level, const EventId& eventId, std::exception_ptr exception,
                 std::string_view messageTemplate, const A&... args) {
        if (!IsEnabled(level)) {
            return;
        }
        // Order matters because placeholders bind by position: "{A} {B:F2}" with 7 and 1.5 packs
        // an int64 and then a double.
        const std::array<FormatArg, sizeof...(A)> packed{FormatArg(args)...};
        // The span views the local array, which is gone after the return, so an implementation
        // must copy whatever it keeps.
        Log(level, eventId, std::move(exception), messageTemplate, std::span<const FormatArg>(packed));
    }
};

} // namespace Norv::Base
