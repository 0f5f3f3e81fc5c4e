/*
 * Describes what to do with a leg whose partner has closed, as one of three cases: leave it to the
 * user, close it, or set price levels on it. SurvivorDecider returns it; the two cases that act
 * also carry the role of the leg they act on, so the decision can be carried out without the
 * snapshot it came from.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"

#include <optional>

namespace Norv::Vorerev::Engine::Deciders {

// What happens to the leg left open after its partner closed.
class SurvivorDecision : public DecisionSet<SurvivorDecision> {
public:
    struct Manual {
        static constexpr std::string_view CaseName = "Manual";
        static constexpr std::array<std::string_view, 0> MemberNames{};
        auto Tie() const noexcept { return std::tie(); }
        bool operator==(const Manual&) const = default;
    };

    struct CloseImmediate {
        OrderRole Survivor{};

        static constexpr std::string_view CaseName = "CloseImmediate";
        static constexpr std::array<std::string_view, 1> MemberNames{"Survivor"};
        auto Tie() const noexcept { return std::tie(Survivor); }
        bool operator==(const CloseImmediate&) const = default;
    };

    // Absolute price levels; an absent one is not set.
    struct ModifyTpSl {
        OrderRole Survivor{};
        // For a buy opened at 100 with 50 points of size 0.01, the take-profit is 100.5 and a
        // 50-point stop-loss is 99.5; for a sell the sides swap. ResolveModify returns Manual when
        // neither level is enabled.
        std::optional<Norv::Base::Decimal> TakeProfit;
        std::optional<Norv::Base::Decimal> StopLoss;

        static constexpr std::string_view CaseName = "ModifyTpSl";
        static constexpr std::array<std::string_view, 3> MemberNames{"Survivor", "TakeProfit", "StopLoss"};
        // The tuple refers to this object's members, so it must not outlive the object; its order
        // matches MemberNames.
        auto Tie() const noexcept { return std::tie(Survivor, TakeProfit, StopLoss); }
        bool operator==(const ModifyTpSl&) const = default;
    };

    using Value = std::variant<Manual, CloseImmediate, ModifyTpSl>;

    SurvivorDecision(Manual value) noexcept : m_value(value) {}
    SurvivorDecision(CloseImmediate value) noexcept : m_value(value) {}
    SurvivorDecision(ModifyTpSl value) noexcept : m_value(value) {}

    const Value& Get() const noexcept { return m_value; }
    bool operator==(const SurvivorDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::SurvivorDecision> {
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::SurvivorDecision& value) const noexcept {
        return value.Hash();
    }
};
