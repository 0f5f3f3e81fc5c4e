#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"

#include <string>
#include <variant>

namespace Norv::Vorerev::Engine {

// What the engine tells the rest of the program about its instance. Every case starts with the
// instance id and the host's publishing time; equality requires the same case.
class StrategyLifecycleEvent : public Deciders::DecisionSet<StrategyLifecycleEvent> {
public:
    // The host made an instance current (new or re-attached), before its event loop starts.
    struct Started {
        std::string InstanceId;
        Norv::Base::Instant At;
        std::string TypeCode;  // "multi_account_hedge_arbitrage"

        static constexpr std::string_view CaseName = "Started";
        static constexpr std::array<std::string_view, 3> MemberNames{"InstanceId", "At", "TypeCode"};
        auto Tie() const noexcept { return std::tie(InstanceId, At, TypeCode); }
        bool operator==(const Started&) const = default;
    };

    struct StatusChanged {
        std::string InstanceId;
        Norv::Base::Instant At;
        StrategyInstanceStatus From{};
        StrategyInstanceStatus To{};

        static constexpr std::string_view CaseName = "StatusChanged";
        static constexpr std::array<std::string_view, 4> MemberNames{"InstanceId", "At", "From", "To"};
        auto Tie() const noexcept { return std::tie(InstanceId, At, From, To); }
        bool operator==(const StatusChanged&) const = default;
    };

    // Published after a stopped instance has been released.
    struct Stopped {
        std::string InstanceId;
        Norv::Base::Instant At;
        StopReason Reason{};

        static constexpr std::string_view CaseName = "Stopped";
        static constexpr std::array<std::string_view, 3> MemberNames{"InstanceId", "At", "Reason"};
        auto Tie() const noexcept { return std::tie(InstanceId, At, Reason); }
        bool operator==(const Stopped&) const = default;
    };

    // Published after a detached instance has been released.
    struct Detached {
        std::string InstanceId;
        Norv::Base::Instant At;

        static constexpr std::string_view CaseName = "Detached";
        static constexpr std::array<std::string_view, 2> MemberNames{"InstanceId", "At"};
        auto Tie() const noexcept { return std::tie(InstanceId, At); }
        bool operator==(const Detached&) const = default;
    };

    // A leg's order row took its send's answer (a ticket, a refusal, an unknown outcome) while the
    // instance's status stayed as it was: a screen showing the set reads its legs again now.
    struct LegStored {
        std::string InstanceId;
        Norv::Base::Instant At;
        std::string SetId;

        static constexpr std::string_view CaseName = "LegStored";
        static constexpr std::array<std::string_view, 3> MemberNames{"InstanceId", "At", "SetId"};
        auto Tie() const noexcept { return std::tie(InstanceId, At, SetId); }
        bool operator==(const LegStored&) const = default;
    };

    using Value = std::variant<Started, StatusChanged, Stopped, Detached, LegStored>;

    StrategyLifecycleEvent(Started value) : m_value(std::move(value)) {}
    StrategyLifecycleEvent(LegStored value) : m_value(std::move(value)) {}
    StrategyLifecycleEvent(StatusChanged value) : m_value(std::move(value)) {}
    StrategyLifecycleEvent(Stopped value) : m_value(std::move(value)) {}
    StrategyLifecycleEvent(Detached value) : m_value(std::move(value)) {}

    const Value& Get() const noexcept { return m_value; }
    const std::string& InstanceId() const noexcept {
        return std::visit([](const auto& c) noexcept -> const std::string& { return c.InstanceId; }, m_value);
    }
    const Norv::Base::Instant& At() const noexcept {
        return std::visit([](const auto& c) noexcept -> const Norv::Base::Instant& { return c.At; }, m_value);
    }

    bool operator==(const StrategyLifecycleEvent&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine
