#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

// The common form of the deciders' closed sets of decisions: each set is a class holding a
// std::variant of small case records; a case prints under its own simple name ("Skip { ... }"),
// compares by value and hashes over the same members.
namespace Norv::Vorerev::Engine::Deciders {

template<class C>
concept DecisionCase = requires(const C& c) {
    c.Tie();
    C::CaseName;
    C::MemberNames;
};

namespace Detail {

inline void HashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template<class T>
std::size_t HashMember(const T& value) noexcept;

template<class T>
std::size_t HashMember(const std::optional<T>& value) noexcept {
    return value ? HashMember(*value) * 31 + 1 : 0;
}

template<class T>
std::size_t HashMember(const std::shared_ptr<T>& value) noexcept {
    return std::hash<const void*>{}(value.get());  // lists compare by identity
}

template<class T>
std::size_t HashMember(const T& value) noexcept {
    if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return std::hash<T>{}(value);
    }
}

} // namespace Detail

// "Skip { Reason = Manual }"; a case without members prints "CloseAll { }".
template<DecisionCase C>
std::string CaseToString(const C& value) {
    Core::RecordPrinter printer(C::CaseName);
    std::size_t index = 0;
    std::apply([&](const auto&... member) { (printer.Add(C::MemberNames[index++], member), ...); }, value.Tie());
    return printer.Finish();
}

template<DecisionCase C>
std::size_t CaseHash(const C& value) noexcept {
    std::size_t seed = std::hash<std::string_view>{}(C::CaseName);
    std::apply([&](const auto&... member) { (Detail::HashCombine(seed, Detail::HashMember(member)), ...); },
               value.Tie());
    return seed;
}

template<DecisionCase C>
std::ostream& operator<<(std::ostream& out, const C& value) {
    return out << CaseToString(value);
}

// Shared members of a decision set. Derived holds `Value` (the variant) and exposes it as Get().
template<class Derived>
class DecisionSet {
public:
    template<class C>
    bool Is() const noexcept {
        return std::holds_alternative<C>(Self().Get());
    }

    // The case when it is C, else null.
    template<class C>
    const C* TryGet() const noexcept {
        return std::get_if<C>(&Self().Get());
    }

    // The case's simple name: "Skip", "Open", ...
    std::string_view CaseName() const noexcept {
        return std::visit([](const auto& c) noexcept { return std::string_view(std::decay_t<decltype(c)>::CaseName); },
                          Self().Get());
    }

    std::string ToString() const {
        return std::visit([](const auto& c) { return CaseToString(c); }, Self().Get());
    }

    std::size_t Hash() const noexcept {
        return std::visit([](const auto& c) noexcept { return CaseHash(c); }, Self().Get());
    }

    bool operator==(const DecisionSet&) const noexcept = default;

    friend std::ostream& operator<<(std::ostream& out, const Derived& value) { return out << value.ToString(); }

private:
    const Derived& Self() const noexcept { return static_cast<const Derived&>(*this); }
};

} // namespace Norv::Vorerev::Engine::Deciders
