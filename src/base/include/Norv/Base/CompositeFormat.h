#pragma once

#include "Norv/Base/Culture.h"
#include "Norv/Base/FormatArg.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace Norv::Base {

// .NET composite format: "{0}", "{1:F2}", "{0,5}", "{0,-8:F1}", "{{" and "}}".
// Throws FormatException for malformed text, an index beyond the arguments, or a format the
// argument does not know.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args,
                            const Culture& culture = Culture::Invariant());

// Composite format in the invariant culture.
template <class... A>
std::string Format(std::string_view format, const A&... args) {
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    return FormatComposite(format, std::span<const FormatArg>(list.data(), list.size()));
}

// Composite format in a given culture.
template <class... A>
std::string FormatIn(const Culture& culture, std::string_view format, const A&... args) {
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    return FormatComposite(format, std::span<const FormatArg>(list.data(), list.size()), culture);
}

} // namespace Norv::Base
