#pragma once

#include "Norv/Vorerev/Engine/Deciders/CloseSkipReason.h"
#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"

#include <memory>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

// The list of legs a close selects; shared and compared by identity.
using OrderRoleList = std::shared_ptr<const std::vector<OrderRole>>;

// What the automatic close rule does with the active execution set on one evaluation.
class CloseDecision : public DecisionSet<CloseDecision> {
public:
    struct Skip {
        CloseSkipReason Reason{};

        static constexpr std::string_view CaseName = "Skip";
        static constexpr std::array<std::string_view, 1> MemberNames{"Reason"};
        auto Tie() const noexcept { return std::tie(Reason); }
        bool operator==(const Skip&) const = default;
    };

    // Close legs A and B, in that order.
    struct CloseAll {
        static constexpr std::string_view CaseName = "CloseAll";
        static constexpr std::array<std::string_view, 0> MemberNames{};
        auto Tie() const noexcept { return std::tie(); }
        bool operator==(const CloseAll&) const = default;
    };

    // Close exactly these legs, in list order.
    struct CloseSelected {
        OrderRoleList Roles;

        static constexpr std::string_view CaseName = "CloseSelected";
        static constexpr std::array<std::string_view, 1> MemberNames{"Roles"};
        auto Tie() const noexcept { return std::tie(Roles); }
        bool operator==(const CloseSelected&) const = default;
    };

    using Value = std::variant<Skip, CloseAll, CloseSelected>;

    CloseDecision(Skip value) noexcept : m_value(value) {}
    CloseDecision(CloseAll value) noexcept : m_value(value) {}
    CloseDecision(CloseSelected value) noexcept : m_value(std::move(value)) {}

    const Value& Get() const noexcept { return m_value; }
    bool operator==(const CloseDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::CloseDecision> {
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::CloseDecision& value) const noexcept {
        return value.Hash();
    }
};
