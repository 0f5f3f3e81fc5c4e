#pragma once

#include "Norv/Base/ILogSink.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/LogLevelFilter.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Base {

class ITimeProvider;

// Hands out one logger per category (cached by exact name). A call is accepted when the
// category filter allows its level and at least one sink wants it; the message is rendered
// once and written to every sink that wants it. Entries carry the clock's UTC time when a
// clock was given. A sink that throws is ignored: logging never fails the caller.
class LoggerFactory : public ILoggerFactory {
public:
    explicit LoggerFactory(LogLevelFilter filter = LogLevelFilter(),
                           std::shared_ptr<const ITimeProvider> clock = nullptr);
    ~LoggerFactory() override;

    LoggerFactory(const LoggerFactory&) = delete;
    LoggerFactory& operator=(const LoggerFactory&) = delete;

    // Takes effect for loggers already handed out too.
    void AddSink(std::shared_ptr<ILogSink> sink);
    void RemoveSink(const std::shared_ptr<ILogSink>& sink);

    std::shared_ptr<ILogger> CreateLogger(std::string_view category) override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::mutex m_loggersMutex;
    std::map<std::string, std::shared_ptr<ILogger>, std::less<>> m_loggers;
};

} // namespace Norv::Base
