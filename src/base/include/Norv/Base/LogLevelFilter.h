#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/LogLevel.h"

#include <string>
#include <string_view>
#include <vector>

namespace Norv::Base {

// Minimum level per category: the rule whose category prefix is the longest match wins
// (compared without regard to letter case), else the default.
class LogLevelFilter {
public:
    explicit LogLevelFilter(LogLevel defaultMinimum = LogLevel::Information) : m_default(defaultMinimum) {}

    // From the "Logging" section: "LogLevel:Default" and "LogLevel:<category prefix>".
    // Values are level names in any case or numbers; a value that is neither is skipped.
    static LogLevelFilter FromConfiguration(const Configuration& loggingSection,
                                            LogLevel defaultMinimum = LogLevel::Information);

    void SetDefault(LogLevel level) noexcept { m_default = level; }
    void SetMinimumLevel(std::string_view categoryPrefix, LogLevel level);

    LogLevel MinimumLevelFor(std::string_view category) const;
    bool IsEnabled(std::string_view category, LogLevel level) const;

private:
    struct Rule {
        std::string Prefix;
        LogLevel Minimum;
    };

    LogLevel m_default;
    std::vector<Rule> m_rules;
};

} // namespace Norv::Base
