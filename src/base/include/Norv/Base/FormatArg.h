#pragma once

#include "Norv/Base/Culture.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace Norv::Base {

// One formattable argument of a composite format or a log message. Holds its own copy
// of the value so a message can be rendered after the caller's objects are gone.
class FormatArg {
public:
    using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, Decimal,
                               std::string, Instant, TimeSpan>;

    FormatArg() noexcept = default;
    FormatArg(std::nullptr_t) noexcept {}
    FormatArg(bool value) : m_value(value) {}
    FormatArg(int value) : m_value(static_cast<std::int64_t>(value)) {}
    FormatArg(long value) : m_value(static_cast<std::int64_t>(value)) {}
    FormatArg(long long value) : m_value(static_cast<std::int64_t>(value)) {}
    FormatArg(unsigned value) : m_value(static_cast<std::uint64_t>(value)) {}
    FormatArg(unsigned long value) : m_value(static_cast<std::uint64_t>(value)) {}
    FormatArg(unsigned long long value) : m_value(static_cast<std::uint64_t>(value)) {}
    FormatArg(double value) : m_value(value) {}
    FormatArg(const Decimal& value) : m_value(value) {}
    FormatArg(std::string value) : m_value(std::move(value)) {}
    FormatArg(std::string_view value) : m_value(std::string(value)) {}
    // A null pointer counts as a null argument, not as an empty text.
    FormatArg(const char* value) {
        if (value != nullptr) m_value = std::string(value);
    }
    FormatArg(const Instant& value) : m_value(value) {}
    FormatArg(const TimeSpan& value) : m_value(value) {}

    template <class T>
    FormatArg(const std::optional<T>& value) : FormatArg(value ? FormatArg(*value) : FormatArg()) {}

    bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(m_value); }
    const Value& Get() const noexcept { return m_value; }

private:
    Value m_value;
};

// Formats one argument with an optional format ("F2", "O", "0.##", ...).
// Null gives "" (callers such as logging print "(null)" themselves); bool gives "True"/"False";
// an Instant without a format gives "MM/dd/yyyy HH:mm:ss zzz" at its own offset; a TimeSpan
// without a format gives its constant form ("00:00:30"). Texts ignore the format.
// Throws FormatException for a format the value's kind does not know.
std::string FormatValue(const FormatArg& arg, std::string_view format,
                        const Culture& culture = Culture::Invariant());

} // namespace Norv::Base
