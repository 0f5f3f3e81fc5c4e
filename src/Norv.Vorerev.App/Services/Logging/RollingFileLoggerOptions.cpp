#include "Norv/Vorerev/App/Services/Logging/RollingFileLoggerOptions.h"

#include "Norv/Base/OptionsBinder.h"
#include "Norv/Base/Text.h"

#include <algorithm>

namespace Norv::Vorerev::App::Services::Logging {

RollingFileLoggerOptions RollingFileLoggerOptions::Bind(const Norv::Base::Configuration& section) {
    RollingFileLoggerOptions options;
    Norv::Base::OptionsBinder(section)
        .Bind("Directory", options.Directory)
        .Bind("FilePattern", options.FilePattern)
        .Bind("MinimumLevel", options.MinimumLevel)
        .Bind("QueueCapacity", options.QueueCapacity)
        .Bind("MirrorToConsole", options.MirrorToConsole);
    return options;
}

RollingFileLoggerOptions RollingFileLoggerOptions::BindAndPostConfigure(const Norv::Base::Configuration& section,
                                                                        const std::string& defaultDirectory) {
    RollingFileLoggerOptions options = Bind(section);
    if (Norv::Base::IsBlank(options.Directory)) {
        options.Directory = defaultDirectory;
    }
    return options;
}

std::size_t RollingFileLoggerOptions::EffectiveQueueCapacity() const noexcept {
    return static_cast<std::size_t>(std::max(MinimumQueueCapacity, QueueCapacity));
}

} // namespace Norv::Vorerev::App::Services::Logging
