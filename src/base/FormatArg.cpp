/*
 * Formats one argument by visiting the variant it holds and choosing a branch by type at compile
 * time. Empty arguments, booleans and strings ignore the format, while the other types pass it on
 * or check it.
 */
#include "Norv/Base/FormatArg.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"

#include <type_traits>

namespace Norv::Base {

namespace {

std::string FormatTimeSpan(const TimeSpan& value, std::string_view format) {
    // Only the constant form is used; "t" and "T" are its .NET aliases.
    if (format.empty() || format == "c" || format == "t" || format == "T") return value.ToString();
    throw FormatException("Format '" + std::string(format) + "' is not supported for a time span.");
}

} // namespace

std::string FormatValue(const FormatArg& arg, std::string_view format, const Culture& culture) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool>) {
                return value ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<T, Instant>) {
                // An empty format falls back to the culture's default pattern; date names come
                // from the culture either way.
                return value.ToString(format.empty() ? std::string_view(culture.DefaultDateTimePattern()) : format,
                                      culture.DateNames());
            } else if constexpr (std::is_same_v<T, TimeSpan>) {
                return FormatTimeSpan(value, format);
            } else {
                // Every alternative not named above lands here, so a new non-numeric type in the
                // variant needs its own branch.
                return FormatNumber(value, format, culture);
            }
        },
        arg.Get());
}

} // namespace Norv::Base
