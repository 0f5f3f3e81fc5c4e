/*
 * Folds a record's type name and members into one hash: RecordHash picks a HashOf overload for
 * each member and feeds the results to HashMix in argument order. The values rest on std::hash, so
 * they suit in-memory lookup and must not be stored.
 */
#pragma once

#include "Norv/Base/Instant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Auth::Detail {

inline void HashMix(std::size_t& seed, std::size_t value) noexcept {
    // The shifts work the running seed into the sum, so swapping two members normally changes the
    // result.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t HashOf(const std::string& value) noexcept { return std::hash<std::string>{}(value); }
inline std::size_t HashOf(bool value) noexcept { return value ? 1U : 2U; }
inline std::size_t HashOf(std::int32_t value) noexcept { return std::hash<std::int32_t>{}(value); }
inline std::size_t HashOf(std::int64_t value) noexcept { return std::hash<std::int64_t>{}(value); }
inline std::size_t HashOf(double value) noexcept { return std::hash<double>{}(value); }
inline std::size_t HashOf(const Norv::Base::Instant& value) noexcept { return value.Hash(); }

// Lists compare by identity, so they hash by address.
template<class T>
std::size_t HashOf(const std::shared_ptr<T>& value) noexcept {
    return std::hash<const void*>{}(value.get());
}

template<class T>
std::size_t HashOf(const std::optional<T>& value) noexcept {
    if (!value) {
        // Keeps absence apart from a held flag: an optional bool gives this value, 1 for true or 2
        // for false.
        return 0x51ed270bU;
    }
    // A type without its own Hash() needs a HashOf overload.
    if constexpr (requires { value->Hash(); }) {
        return value->Hash();
    } else {
        return HashOf(*value);
    }
}

// Combines the record's type name and its members, so equal records hash equal.
template<class... T>
std::size_t RecordHash(std::string_view typeName, const T&... members) noexcept {
    std::size_t seed = std::hash<std::string_view>{}(typeName);
    (HashMix(seed, HashOf(members)), ...);
    return seed;
}

} // namespace Norv::Vorerev::Auth::Detail
