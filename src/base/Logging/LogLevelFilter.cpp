/*
 * Decides whether a category logs at a level, using prefix rules read from configuration and a
 * default for categories that match none. Entries with a missing or unreadable level are skipped.
 */
#include "Norv/Base/LogLevelFilter.h"

#include "Norv/Base/Text.h"

namespace Norv::Base {

LogLevelFilter LogLevelFilter::FromConfiguration(const Configuration& loggingSection, LogLevel defaultMinimum) {
    LogLevelFilter filter(defaultMinimum);
    for (const Configuration& rule : loggingSection.GetSection("LogLevel").GetChildren()) {
        const auto value = rule.Value();
        if (!value) {
            continue;
        }
        const auto level = TryParseLogLevel(*value);
        if (!level) {
            continue;
        }
        if (EqualsIgnoreCase(rule.Key(), "Default")) {
            filter.SetDefault(*level);
        } else {
            filter.SetMinimumLevel(rule.Key(), *level);
        }
    }
    return filter;
}

void LogLevelFilter::SetMinimumLevel(std::string_view categoryPrefix, LogLevel level) {
    // Replacing a rule whose prefix differs only in case keeps prefixes unique, so two matching
    // rules cannot tie on length.
    for (Rule& rule : m_rules) {
        if (EqualsIgnoreCase(rule.Prefix, categoryPrefix)) {
            rule.Minimum = level;
            return;
        }
    }
    m_rules.push_back(Rule{std::string(categoryPrefix), level});
}

LogLevel LogLevelFilter::MinimumLevelFor(std::string_view category) const {
    const Rule* best = nullptr;
    for (const Rule& rule : m_rules) {
        // The longest matching prefix wins regardless of rule order: for "App.Data.Sql", a rule
        // "App.Data" beats "App".
        if (StartsWithIgnoreCase(category, rule.Prefix) &&
            (best == nullptr || rule.Prefix.size() > best->Prefix.size())) {
            best = &rule;
        }
    }
    return best != nullptr ? best->Minimum : m_default;
}

bool LogLevelFilter::IsEnabled(std::string_view category, LogLevel level) const {
    if (level == LogLevel::None) {
        return false;
    }
    const LogLevel minimum = MinimumLevelFor(category);
    // A minimum of None turns the category off entirely.
    return minimum != LogLevel::None && level >= minimum;
}

} // namespace Norv::Base
