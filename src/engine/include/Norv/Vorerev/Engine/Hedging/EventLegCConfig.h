/*
 * Describes the extra leg C that opens after an event: which events start it, after what delay, on
 * which side, and with what take-profit and stop-loss. EventLegCConfig gathers these parts as
 * optionals, so a block missing from a document can be told apart from one with default values.
 * Copies of a configuration share one read-only event list through a shared pointer, which makes
 * equality depend on where the list came from.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Norv::Vorerev::Engine {

// The trigger-event list is shared and compared by identity, not by content.
using EventLegCTriggerEventList = std::shared_ptr<const std::vector<EventLegCTriggerEvent>>;

struct EventLegCTriggerConfig {
    EventLegCTriggerEventList Events;  // membership counts, order does not; null only in a damaged snapshot
    std::int32_t DelaySeconds = 0;     // between the event and the opening of leg C

    static constexpr std::string_view TypeName = "EventLegCTriggerConfig";
    static constexpr std::string_view MemberNames[] = {"Events", "DelaySeconds"};
    auto Tie() const noexcept { return std::tie(Events, DelaySeconds); }

    // Events compares as a pointer: a copy of this struct equals it, but two separately allocated
    // lists holding the same events make their owners unequal. The difference carries up into
    // EventLegCConfig and HedgingConfig, whose equality includes this one.
    bool operator==(const EventLegCTriggerConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

struct EventLegCDirectionConfig {
    // The default takes the side from an order, so a default-built value needs no FixedDirection.
    EventLegCDirectionMode Mode = EventLegCDirectionMode::FollowProfitableOrder;
    std::optional<Platforms::Abstractions::OrderSide> FixedDirection;  // required for Fixed

    static constexpr std::string_view TypeName = "EventLegCDirectionConfig";
    static constexpr std::string_view MemberNames[] = {"Mode", "FixedDirection"};
    auto Tie() const noexcept { return std::tie(Mode, FixedDirection); }

    // FixedDirection counts even when Mode is not Fixed, so a left-over side makes two otherwise
    // equal values differ.
    bool operator==(const EventLegCDirectionConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// 0 means no take-profit, respectively no stop-loss.
struct ModifyOrderTpSlPointsConfig {
    Norv::Base::Decimal TakeProfitPoints;
    Norv::Base::Decimal StopLossPoints;

    static constexpr std::string_view TypeName = "ModifyOrderTpSlPointsConfig";
    static constexpr std::string_view MemberNames[] = {"TakeProfitPoints", "StopLossPoints"};
    auto Tie() const noexcept { return std::tie(TakeProfitPoints, StopLossPoints); }

    bool operator==(const ModifyOrderTpSlPointsConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// The event-driven leg C. Its account is switched separately (AccountsConfig::C).
struct EventLegCConfig {
    bool Enabled = false;
    std::optional<EventLegCTriggerConfig> Trigger;
    std::optional<EventLegCDirectionConfig> Direction;
    std::optional<ModifyOrderTpSlPointsConfig> ModifyOrderTpSl;

    static constexpr std::string_view TypeName = "EventLegCConfig";
    static constexpr std::string_view MemberNames[] = {"Enabled", "Trigger", "Direction", "ModifyOrderTpSl"};
    auto Tie() const noexcept { return std::tie(Enabled, Trigger, Direction, ModifyOrderTpSl); }

    bool operator==(const EventLegCConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
