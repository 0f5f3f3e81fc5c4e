/*
 * Carries the outcome of counting one more failure as a variant of three cases, so a reader has to
 * find out which case is held before using its data. FailureProtectionEvaluator::Evaluate returns
 * it; storing NewCount and carrying out a pause or stop is left to the caller.
 */
#pragma once

#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"

#include <cstdint>

namespace Norv::Vorerev::Engine::Deciders {

// What one more counted failure leads to; the count becomes NewCount in every case.
class FailureProtectionDecision : public DecisionSet<FailureProtectionDecision> {
public:
    struct Ignore {
        std::int32_t NewCount = 0;

        static constexpr std::string_view CaseName = "Ignore";
        static constexpr std::array<std::string_view, 1> MemberNames{"NewCount"};
        auto Tie() const noexcept { return std::tie(NewCount); }
        bool operator==(const Ignore&) const = default;
    };

    // With MaxCount 3 and a Pause action, a current count of 2 gives this case with NewCount 3,
    // while a current count of 1 still gives Ignore with NewCount 2.
    struct Pause {
        std::int32_t NewCount = 0;
        std::int32_t PauseSeconds = 0;

        static constexpr std::string_view CaseName = "Pause";
        static constexpr std::array<std::string_view, 2> MemberNames{"NewCount", "PauseSeconds"};
        auto Tie() const noexcept { return std::tie(NewCount, PauseSeconds); }
        bool operator==(const Pause&) const = default;
    };

    struct Stop {
        std::int32_t NewCount = 0;

        static constexpr std::string_view CaseName = "Stop";
        static constexpr std::array<std::string_view, 1> MemberNames{"NewCount"};
        auto Tie() const noexcept { return std::tie(NewCount); }
        bool operator==(const Stop&) const = default;
    };

    using Value = std::variant<Ignore, Pause, Stop>;

    FailureProtectionDecision(Ignore value) noexcept : m_value(value) {}
    FailureProtectionDecision(Pause value) noexcept : m_value(value) {}
    FailureProtectionDecision(Stop value) noexcept : m_value(value) {}

    const Value& Get() const noexcept { return m_value; }
    // The variant compares which case is held before its members, so Ignore and Stop with the same
    // NewCount are unequal.
    bool operator==(const FailureProtectionDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::FailureProtectionDecision> {
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::FailureProtectionDecision& value) const noexcept {
        return value.Hash();
    }
};
