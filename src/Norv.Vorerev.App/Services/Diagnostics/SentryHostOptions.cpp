/*
 * Turns the configuration section into typed options, falling back to a default when a switch is
 * absent or unreadable. Text is parsed by hand with ASCII rules, so the result doesn't depend on
 * the machine's locale. A bad value never fails the read: it is dropped, and only an out-of-range
 * sample rate is logged.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHostOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Only `a` is lowered, so `b` must already be lower case: "TRUE" matches "true", but not the other
// way round.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

// Accepts just "true" and "false", in any case and with blanks around them; "1" or "yes" silently
// gives the fallback.
bool ReadBool(const Norv::Base::Configuration& section, std::string_view key, bool fallback) {
    const auto value = section.GetValue(key);
    if (!value) {
        return fallback;
    }
    const std::string_view text = Trim(*value);
    if (EqualsIgnoreCase(text, "true")) {
        return true;
    }
    if (EqualsIgnoreCase(text, "false")) {
        return false;
    }
    return fallback;
}

// Sign, digits with "," group separators, a decimal point and an exponent, in the invariant
// culture.
std::optional<double> ParseInvariantDouble(std::string_view text) {
    text = Trim(text);
    std::string digits;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto exponentAt = text.find_first_of("eE");
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Group separators only stand in the integer part.
        if (text[i] == ',' && i < text.find('.') && i < exponentAt && i > 0) {
            // Dropped without checking group sizes: "1,000.5" becomes "1000.5", and "0,5" becomes
            // "05", which reads as 5 and is then out of range as a sample rate.
            continue;
        }
        digits += text[i];
    }
    // The one allowed sign is already gone. from_chars takes a minus itself, so without this test
    // "--1" would come out as 1.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    // The end check refuses trailing text such as "0.5x"; the finite check is needed because
    // from_chars also reads "inf" and "nan".
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

SentryHostOptions SentryHostOptions::Read(const Norv::Base::Configuration& section, Norv::Base::ILogger* logger) {
    SentryHostOptions options;
    // A blank DSN stays unset, which SentryHost takes as reporting switched off.
    if (auto dsn = section.GetValue("Dsn"); dsn && !Trim(*dsn).empty()) {
        options.Dsn = std::string(Trim(*dsn));
    }
    if (auto environment = section.GetValue("Environment")) {
        options.Environment = *environment;
    }
    options.AttachStacktrace = ReadBool(section, "AttachStacktrace", true);
    options.SendDefaultPii = ReadBool(section, "SendDefaultPii", false);
    options.Debug = ReadBool(section, "Debug", false);
    if (auto rate = section.GetValue("TracesSampleRate")) {
        const auto parsed = ParseInvariantDouble(*rate);
        // Both bounds are allowed. 1.5 is warned about and left unset, while text that doesn't
        // parse is left unset without a warning.
        if (parsed && *parsed >= 0.0 && *parsed <= 1.0) {
            options.TracesSampleRate = parsed;
        } else if (parsed && logger) {
            logger->LogWarning(Norv::Base::EventId{1, "LogTracesSampleRateOutOfRange"},
                               "Sentry TracesSampleRate {Value} is outside 0 to 1 and is ignored.", *rate);
        }
    }
    return options;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
