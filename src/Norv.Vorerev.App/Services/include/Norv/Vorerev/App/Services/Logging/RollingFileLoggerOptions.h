#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/LogLevel.h"

#include <cstddef>
#include <string>

namespace Norv::Vorerev::App::Services::Logging {

// Settings of the daily application log, bound once from "Logging:RollingFile".
struct RollingFileLoggerOptions {
    static constexpr const char* SectionName = "Logging:RollingFile";
    static constexpr int MinimumQueueCapacity = 64;

    std::string Directory;                                   // blank: the default log directory
    std::string FilePattern = "app-{0}.log";                 // {0}: the UTC day "yyyyMMdd"
    Norv::Base::LogLevel MinimumLevel = Norv::Base::LogLevel::Information;
    int QueueCapacity = 1024;                                // below 64 counts as 64
    bool MirrorToConsole = false;

    // The keys of the section over the defaults. A present value that does not parse throws
    // InvalidOperationException "Failed to convert configuration value '…' at '…' to type '…'.".
    static RollingFileLoggerOptions Bind(const Norv::Base::Configuration& section);

    // Bind, then a blank Directory becomes defaultDirectory.
    static RollingFileLoggerOptions BindAndPostConfigure(const Norv::Base::Configuration& section,
                                                         const std::string& defaultDirectory);

    std::size_t EffectiveQueueCapacity() const noexcept;

    friend bool operator==(const RollingFileLoggerOptions&, const RollingFileLoggerOptions&) = default;
};

} // namespace Norv::Vorerev::App::Services::Logging
