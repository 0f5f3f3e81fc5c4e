/*
 * Supplies a logger that discards everything and a factory that returns that same logger for every
 * category, so callers can log without checking for null.
 */
#include "Norv/Base/NullLogger.h"

namespace Norv::Base {

namespace {

class NoLogger final : public ILogger {
public:
    bool IsEnabled(LogLevel) const override { return false; }
    void Log(LogLevel, const EventId&, std::exception_ptr, std::string_view, std::span<const FormatArg>) override {}
    LogScope BeginScope(std::string_view, std::span<const FormatArg>) override { return LogScope(); }
};

class NoLoggerFactory final : public ILoggerFactory {
public:
    std::shared_ptr<ILogger> CreateLogger(std::string_view) override { return NullLogger(); }
};

} // namespace

std::shared_ptr<ILogger> NullLogger() {
    // C++ initializes a function-local static once even when threads race for it, so all callers
    // share one stateless instance.
    static const std::shared_ptr<ILogger> logger = std::make_shared<NoLogger>();
    return logger;
}

std::shared_ptr<ILoggerFactory> NullLoggerFactory() {
    static const std::shared_ptr<ILoggerFactory> factory = std::make_shared<NoLoggerFactory>();
    return factory;
}

} // namespace Norv::Base
