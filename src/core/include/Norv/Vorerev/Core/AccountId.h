#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace Norv::Vorerev::Core {

// The local id of a bound broker account; the key of the account everywhere. Wraps one text without validation; an absent text is a legal value.
// Equality and order are ordinal on the text; the text form is the text itself.
struct AccountId {
    std::optional<std::string> Value{};

    AccountId() noexcept = default;
    explicit AccountId(std::optional<std::string> value) : Value(std::move(value)) {}

    // The wrapped text; empty when absent.
    std::string ToString() const { return Value.value_or(std::string()); }
    // 0 for an absent text.
    std::size_t Hash() const noexcept { return Value ? std::hash<std::string>{}(*Value) : 0; }

    friend bool operator==(const AccountId&, const AccountId&) = default;
    friend std::strong_ordering operator<=>(const AccountId&, const AccountId&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountId& id) { return out << id.ToString(); }
};

} // namespace Norv::Vorerev::Core

template<>
struct std::hash<Norv::Vorerev::Core::AccountId> {
    std::size_t operator()(const Norv::Vorerev::Core::AccountId& id) const noexcept { return id.Hash(); }
};
