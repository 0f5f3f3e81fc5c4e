#pragma once

#include "Norv/Base/Culture.h"
#include "Norv/Base/Decimal.h"

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <string>
#include <string_view>

namespace Norv::Base {

// Numeric text formats with .NET meaning.
// Standard: "" and "G[n]", "F[n]", "N[n]", "P[n]"; "D[n]" and "X[n]"/"x[n]" for integers; "R" for
// double. Custom: "0", "#", ".", ",", "%", "‰", "\\c", 'text', "text", and up to three sections
// separated by ';' (positive;negative;zero). Scientific formats ("E", "0E+0") and currency are not
// supported.
// Rounding is half away from zero on the exact value (a double's exact binary value; custom
// formats first take a double's 15 leading significant digits), and a value that rounds to zero
// never prints a minus sign.
// Throws FormatException for an unknown or malformed format.
std::string FormatNumber(const Decimal& value, std::string_view format,
                         const Culture& culture = Culture::Invariant());
std::string FormatNumber(std::int64_t value, std::string_view format,
                         const Culture& culture = Culture::Invariant());
std::string FormatNumber(std::uint64_t value, std::string_view format,
                         const Culture& culture = Culture::Invariant());
// "" / "G" / "R" give the shortest text that reads back as the same double.
std::string FormatNumber(double value, std::string_view format,
                         const Culture& culture = Culture::Invariant());

// Every other integer type goes through the 64-bit overloads, so int, long long or unsigned
// arguments never make a call ambiguous.
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t> && !std::same_as<T, std::uint64_t>)
std::string FormatNumber(T value, std::string_view format, const Culture& culture = Culture::Invariant()) {
    if constexpr (std::is_signed_v<T>) return FormatNumber(static_cast<std::int64_t>(value), format, culture);
    else return FormatNumber(static_cast<std::uint64_t>(value), format, culture);
}

} // namespace Norv::Base
