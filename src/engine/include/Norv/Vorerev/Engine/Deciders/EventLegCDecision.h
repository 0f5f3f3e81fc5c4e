/*
 * Carries the answer to a trigger event as a variant: no leg C, or an opening with its due time
 * and side. EventLegCDecider fills the case, and the DecisionSet base serves tests, text and hash
 * through Get() and Tie(). The decision only describes the opening; holding it back until the due
 * time is left to its user.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"
#include "Norv/Vorerev/Engine/Deciders/EventLegCSkipReason.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <optional>

namespace Norv::Vorerev::Engine::Deciders {

// Whether a trigger event opens leg C, when and on which side.
class EventLegCDecision : public DecisionSet<EventLegCDecision> {
public:
    struct Skip {
        EventLegCSkipReason Reason{};

        static constexpr std::string_view CaseName = "Skip";
        static constexpr std::array<std::string_view, 1> MemberNames{"Reason"};
        auto Tie() const noexcept { return std::tie(Reason); }
        bool operator==(const Skip&) const = default;
    };

    // Submit leg C on Side not before At. FollowedRole is absent under the fixed mode.
    struct OpenAt {
        // Event time plus the configured delay: an event at 10:00:00 with a delay of 5 seconds
        // gives 10:00:05.
        Norv::Base::Instant At;
        Platforms::Abstractions::OrderSide Side{};
        EventLegCDirectionMode SourceMode{};
        // Optional so that no leg followed stays distinct from a role with value 0, also in the
        // hash: absent gives 0, while a present role hashing to 0 gives 0 * 31 + 1 = 1.
        std::optional<OrderRole> FollowedRole;

        static constexpr std::string_view CaseName = "OpenAt";
        static constexpr std::array<std::string_view, 4> MemberNames{"At", "Side", "SourceMode", "FollowedRole"};
        auto Tie() const noexcept { return std::tie(At, Side, SourceMode, FollowedRole); }
        bool operator==(const OpenAt&) const = default;
    };

    using Value = std::variant<Skip, OpenAt>;

    EventLegCDecision(Skip value) noexcept : m_value(value) {}
    EventLegCDecision(OpenAt value) noexcept : m_value(value) {}

    const Value& Get() const noexcept { return m_value; }
    bool operator==(const EventLegCDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::EventLegCDecision> {
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::EventLegCDecision& value) const noexcept {
        return value.Hash();
    }
};
