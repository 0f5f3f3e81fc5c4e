/*
 * Templates that hash and print records by walking the tuple their Tie() returns. HashRecord and
 * RecordToString hand each member to HashValue or AppendValue, where overloads take optionals and
 * shared pointers and an if constexpr chain takes the other types. Nested records go through their
 * own Hash() or ToString(). The order of Tie() counts in both walks: it shapes the hash and pairs
 * members with names.
 */
#pragma once

// Text form and hash of the configuration records, derived from each record's Tie()
// and MemberNames so the two can never disagree with the member list.

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Detail {

// Checks that the three names exist, not that their sizes agree. RecordToString indexes
// MemberNames by position, so it needs an entry for each element of Tie(), in the same order.
template<class R>
concept ConfigRecord = requires(const R& r) {
    r.Tie();
    R::TypeName;
    R::MemberNames;
};

// The shifts of the running seed make the result depend on order, so swapping two members' values
// normally changes the hash.
inline void HashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Declared ahead so that the optional overload can call it for types such as int, which
// argument-dependent lookup would not find later.
template<class T>
std::size_t HashValue(const T& value) noexcept;

template<class T>
std::size_t HashValue(const std::optional<T>& value) noexcept {
    // The + 1 separates a present value from an absent one: a contained hash of 0 gives 1, not 0.
    return value ? HashValue(*value) * 31 + 1 : 0;
}

template<class T>
std::size_t HashValue(const std::shared_ptr<T>& value) noexcept {
    return std::hash<const void*>{}(value.get());  // identity, as the equality
}

template<class T>
std::size_t HashValue(const T& value) noexcept {
    if constexpr (ConfigRecord<T>) {
        return value.Hash();
    } else if constexpr (std::is_same_v<T, Norv::Base::Decimal>) {
        return value.Hash();
    } else if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return std::hash<T>{}(value);
    }
}

template<ConfigRecord R>
std::size_t HashRecord(const R& record) noexcept {
    // Starting from the type name keeps different record types with equal members apart.
    std::size_t seed = std::hash<std::string_view>{}(R::TypeName);
    std::apply([&](const auto&... member) { (HashCombine(seed, HashValue(member)), ...); }, record.Tie());
    return seed;
}

template<class T>
void AppendValue(std::string& out, const T& value);

template<class T>
void AppendValue(std::string& out, const std::optional<T>& value) {
    if (value) AppendValue(out, *value);  // absent prints nothing
}

template<class E>
void AppendValue(std::string& out, const std::shared_ptr<const std::vector<E>>& list) {
    // A null list prints nothing, while an empty one prints "[]".
    if (!list) return;
    out += '[';
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (i > 0) out += ", ";
        AppendValue(out, (*list)[i]);
    }
    out += ']';
}

template<class T>
void AppendValue(std::string& out, const T& value) {
    if constexpr (ConfigRecord<T>) {
        out += value.ToString();
    } else if constexpr (std::is_same_v<T, bool>) {
        // Needs its own branch: the std::to_string fallback would print 1 or 0.
        out += value ? "True" : "False";
    } else if constexpr (std::is_same_v<T, std::string>) {
        out += value;
    } else if constexpr (std::is_same_v<T, Norv::Base::Decimal>) {
        out += value.ToString();
    } else if constexpr (Core::NamedEnum<T>) {
        // Must precede the general enum branch, which would print the number instead of the name.
        out += Core::EnumToString(value);
    } else if constexpr (std::is_enum_v<T>) {
        out += std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else {
        out += std::to_string(value);
    }
}

// "TypeName { A = 1, B = x }"
template<ConfigRecord R>
std::string RecordToString(const R& record) {
    // The comma fold below runs left to right, so index stays in step with the members and the
    // first one gets no separator.
    std::string out(R::TypeName);
    out += " { ";
    std::size_t index = 0;
    std::apply(
        [&](const auto&... member) {
            ((out += (index > 0 ? ", " : ""), out += R::MemberNames[index], out += " = ", AppendValue(out, member),
              ++index),
             ...);
        },
        record.Tie());
    out += " }";
    return out;
}

} // namespace Norv::Vorerev::Engine::Detail
