#pragma once

#include "Norv/Base/Exceptions.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Norv::Vorerev::Core {

template<class E>
struct EnumName {
    E Value{};
    std::string_view Name{};
};

// The one name table of an enumeration: member names are the stored and logged form,
// parsing is exact-case, and a value outside the table prints as its number.
template<class E, std::size_t N>
struct EnumNameTable {
    static_assert(std::is_enum_v<E>);
    std::array<EnumName<E>, N> Entries{};

    constexpr std::optional<std::string_view> NameOf(E value) const noexcept {
        for (const auto& entry : Entries) {
            if (entry.Value == value) return entry.Name;
        }
        return std::nullopt;
    }

    constexpr bool IsDefined(E value) const noexcept { return NameOf(value).has_value(); }

    std::string ToString(E value) const {
        if (auto name = NameOf(value)) return std::string(*name);
        return std::to_string(static_cast<std::underlying_type_t<E>>(value));
    }

    constexpr std::optional<E> TryParse(std::string_view text) const noexcept {
        for (const auto& entry : Entries) {
            if (entry.Name == text) return entry.Value;
        }
        return std::nullopt;
    }

    E Parse(std::string_view text) const {
        if (auto value = TryParse(text)) return *value;
        throw Norv::Base::ArgumentException("Requested value '" + std::string(text) + "' was not found.",
                                            "value");
    }
};

template<class E, std::size_t N>
constexpr EnumNameTable<E, N> MakeEnumNames(const EnumName<E> (&entries)[N]) {
    EnumNameTable<E, N> table{};
    for (std::size_t i = 0; i < N; ++i) table.Entries[i] = entries[i];
    return table;
}

// An enumeration takes part by declaring `NameTable(E)` beside itself, found by argument-dependent lookup.
template<class E>
concept NamedEnum = std::is_enum_v<E> && requires(E value) {
    { NameTable(value).NameOf(value) } -> std::same_as<std::optional<std::string_view>>;
};

template<NamedEnum E>
std::string EnumToString(E value) {
    return NameTable(value).ToString(value);
}

template<NamedEnum E>
constexpr bool IsDefinedEnum(E value) noexcept {
    return NameTable(value).IsDefined(value);
}

template<NamedEnum E>
constexpr std::optional<E> TryParseEnum(std::string_view text) noexcept {
    return NameTable(E{}).TryParse(text);
}

// ArgumentException "Requested value '...' was not found." for a name outside the table.
template<NamedEnum E>
E ParseEnum(std::string_view text) {
    return NameTable(E{}).Parse(text);
}

} // namespace Norv::Vorerev::Core
