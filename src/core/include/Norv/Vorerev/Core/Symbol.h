#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace Norv::Vorerev::Core {

// A trading symbol's name as the broker spells it. Wraps one text without validation; an absent text is a legal value.
// Equality and order are ordinal on the text; the text form is the text itself.
struct Symbol {
    std::optional<std::string> Value{};

    Symbol() noexcept = default;
    explicit Symbol(std::optional<std::string> value) : Value(std::move(value)) {}

    // The wrapped text; empty when absent.
    std::string ToString() const { return Value.value_or(std::string()); }
    // 0 for an absent text.
    std::size_t Hash() const noexcept { return Value ? std::hash<std::string>{}(*Value) : 0; }

    friend bool operator==(const Symbol&, const Symbol&) = default;
    friend std::strong_ordering operator<=>(const Symbol&, const Symbol&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Symbol& id) { return out << id.ToString(); }
};

} // namespace Norv::Vorerev::Core

template<>
struct std::hash<Norv::Vorerev::Core::Symbol> {
    std::size_t operator()(const Norv::Vorerev::Core::Symbol& id) const noexcept { return id.Hash(); }
};
