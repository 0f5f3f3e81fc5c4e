/*
 * Holds the verdict on a pair of quotes as one of two cases: accepted without data, or rejected
 * with a single reason. MarketProtector::Evaluate returns it, and its first failed check supplies
 * the reason, so later failures go unreported.
 */
#pragma once

#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtectionRejectReason.h"

namespace Norv::Vorerev::Engine::Deciders {

// Whether the current quotes may be traded on.
class MarketProtectionDecision : public DecisionSet<MarketProtectionDecision> {
public:
    struct Accepted {
        static constexpr std::string_view CaseName = "Accepted";
        static constexpr std::array<std::string_view, 0> MemberNames{};
        auto Tie() const noexcept { return std::tie(); }
        bool operator==(const Accepted&) const = default;
    };

    struct Rejected {
        // A default-made Rejected holds value 0, which is QuoteAgeExceeded and reads like a real
        // verdict, so set the reason explicitly.
        MarketProtectionRejectReason Reason{};  // the first check that failed

        static constexpr std::string_view CaseName = "Rejected";
        static constexpr std::array<std::string_view, 1> MemberNames{"Reason"};
        auto Tie() const noexcept { return std::tie(Reason); }
        bool operator==(const Rejected&) const = default;
    };

    using Value = std::variant<Accepted, Rejected>;

    // Not explicit, so a function returning the decision can return a bare case.
    MarketProtectionDecision(Accepted value) noexcept : m_value(value) {}
    MarketProtectionDecision(Rejected value) noexcept : m_value(value) {}

    const Value& Get() const noexcept { return m_value; }
    bool operator==(const MarketProtectionDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::MarketProtectionDecision> {
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::MarketProtectionDecision& value) const noexcept {
        return value.Hash();
    }
};
