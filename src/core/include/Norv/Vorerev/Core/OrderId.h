#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace Norv::Vorerev::Core {

// The broker's ticket of an order, as text. Wraps one text without validation; an absent text is a legal value.
// Equality and order are ordinal on the text; the text form is the text itself.
struct OrderId {
    std::optional<std::string> Value{};

    OrderId() noexcept = default;
    explicit OrderId(std::optional<std::string> value) : Value(std::move(value)) {}

    // The wrapped text; empty when absent.
    std::string ToString() const { return Value.value_or(std::string()); }
    // 0 for an absent text.
    std::size_t Hash() const noexcept { return Value ? std::hash<std::string>{}(*Value) : 0; }

    friend bool operator==(const OrderId&, const OrderId&) = default;
    friend std::strong_ordering operator<=>(const OrderId&, const OrderId&) = default;
    friend std::ostream& operator<<(std::ostream& out, const OrderId& id) { return out << id.ToString(); }
};

} // namespace Norv::Vorerev::Core

template<>
struct std::hash<Norv::Vorerev::Core::OrderId> {
    std::size_t operator()(const Norv::Vorerev::Core::OrderId& id) const noexcept { return id.Hash(); }
};
