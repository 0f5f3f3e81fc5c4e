/*
 * Copies configuration values into option fields, converting text to the field's type. Each
 * overload returns the binder, so calls can be chained. A missing key leaves the target as it was,
 * so defaults set beforehand survive. The typed overloads go through BindParsed, which also skips
 * empty values and reports a failed conversion with the value, path and type name.
 */
#include "Norv/Base/OptionsBinder.h"

#include "Norv/Base/AbsoluteUri.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"

#include <limits>

namespace Norv::Base {

namespace {

// Call this from within a catch block: current_exception supplies the failure being handled as the
// inner exception and would be null elsewhere.
[[noreturn]] void ThrowConversion(const std::string& value, const std::string& path, std::string_view typeName) {
    throw InvalidOperationException("Failed to convert configuration value '" + value + "' at '" + path +
                                        "' to type '" + std::string(typeName) + "'.",
                                    std::current_exception());
}

template<class Int>
Int ParseInteger(std::string_view text) {
    // White space is trimmed before the sign is read, so a space between sign and digits is
    // rejected.
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) {
        throw FormatException("The input string '" + std::string(text) + "' was not in a correct format.");
    }
    // Accumulate as a negative number so the minimum value parses.
    Int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            throw FormatException("The input string '" + std::string(text) + "' was not in a correct format.");
        }
        const Int digit = static_cast<Int>(c - '0');
        // Tests the next step before taking it, as signed overflow is undefined. For int and a
        // value of -214748364, digit 8 gives the bound -214748364 and passes, reaching the
        // minimum; digit 9 gives -214748363 and throws.
        if (value < (std::numeric_limits<Int>::min() + digit) / 10) {
            throw OverflowException("Value was either too large or too small.");
        }
        value = static_cast<Int>(value * 10 - digit);
    }
    if (!negative) {
        // The minimum has no positive counterpart: for int, 2147483648 without a minus sign lands
        // here.
        if (value == std::numeric_limits<Int>::min()) {
            throw OverflowException("Value was either too large or too small.");
        }
        value = static_cast<Int>(-value);
    }
    return value;
}

// Runs parse on the value at key when it is present and non-empty, translating its failure.
template<class T, class Parse>
void BindParsed(const Configuration& section, std::string_view key, T& target, std::string_view typeName, Parse parse) {
    const Configuration entry = section.GetSection(key);
    const auto value = entry.Value();
    // White space alone is not empty, so it goes on to parse, where integers and booleans reject
    // it.
    if (!value || value->empty()) {
        return;
    }
    try {
        // The target is assigned after parse returns, so a failed conversion leaves it unchanged.
        target = parse(*value);
    } catch (...) {
        ThrowConversion(*value, entry.Path(), typeName);
    }
}

} // namespace

// An empty value that is present does overwrite the target here, unlike in the parsed overloads.
const OptionsBinder& OptionsBinder::Bind(std::string_view key, std::string& target) const {
    if (auto value = m_section.GetValue(key)) {
        target = std::move(*value);
    }
    return *this;
}

const OptionsBinder& OptionsBinder::Bind(std::string_view key, std::optional<std::string>& target) const {
    if (auto value = m_section.GetValue(key)) {
        target = std::move(*value);
    }
    return *this;
}

const OptionsBinder& OptionsBinder::BindNonBlank(std::string_view key, std::string& target) const {
    // The value is stored untrimmed; the blank test just decides whether the default stays.
    if (auto value = m_section.GetValue(key); value && !IsBlank(*value)) {
        target = std::move(*value);
    }
    return *this;
}

const OptionsBinder& OptionsBinder::Bind(std::string_view key, int& target) const {
    BindParsed(m_section, key, target, "System.Int32", [](const std::string& v) { return ParseInteger<int>(v); });
    return *this;
}

const OptionsBinder& OptionsBinder::Bind(std::string_view key, std::int64_t& target) const {
    BindParsed(m_section, key, target, "System.Int64",
               [](const std::string& v) { return ParseInteger<std::int64_t>(v); });
    return *this;
}

// Accepts true and false in any letter case; 1, 0 or yes throw.
const OptionsBinder& OptionsBinder::Bind(std::string_view key, bool& target) const {
    BindParsed(m_section, key, target, "System.Boolean", [](const std::string& v) {
        const std::string_view s = Trim(v);
        if (EqualsIgnoreCase(s, "true")) {
            return true;
        }
        if (EqualsIgnoreCase(s, "false")) {
            return false;
        }
        throw FormatException("String '" + v + "' was not recognized as a valid Boolean.");
    });
    return *this;
}

const OptionsBinder& OptionsBinder::Bind(std::string_view key, Decimal& target) const {
    BindParsed(m_section, key, target, "System.Decimal",
               [](const std::string& v) { return Decimal::Parse(Trim(v)); });
    return *this;
}

const OptionsBinder& OptionsBinder::Bind(std::string_view key, TimeSpan& target) const {
    BindParsed(m_section, key, target, "System.TimeSpan",
               [](const std::string& v) { return TimeSpan::Parse(Trim(v)); });
    return *this;
}

const OptionsBinder& OptionsBinder::Bind(std::string_view key, LogLevel& target) const {
    BindParsed(m_section, key, target, "LogLevel", [](const std::string& v) {
        if (auto level = TryParseLogLevel(v)) {
            return *level;
        }
        throw FormatException("'" + v + "' is not a valid log level.");
    });
    return *this;
}

// Text that is not an absolute URI is ignored without an error, so the target keeps its default.
const OptionsBinder& OptionsBinder::BindAbsoluteUri(std::string_view key, std::string& target) const {
    if (auto value = m_section.GetValue(key); value && IsAbsoluteUri(*value)) {
        target = std::string(Trim(*value));
    }
    return *this;
}

} // namespace Norv::Base
