/*
 * Carries the result of an entry evaluation as a variant of two case records. The DecisionSet base
 * reaches that variant through Get() and builds the case tests, text and hash from each case's
 * CaseName, MemberNames and Tie(). A new case therefore needs all three, plus a place in Value and
 * a constructor.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"
#include "Norv/Vorerev/Engine/Deciders/EntrySkipReason.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"

namespace Norv::Vorerev::Engine::Deciders {

// Outcome of one entry evaluation: open an execution set now, or not and why.
class EntryDecision : public DecisionSet<EntryDecision> {
public:
    struct Skip {
        EntrySkipReason Reason{};

        static constexpr std::string_view CaseName = "Skip";
        static constexpr std::array<std::string_view, 1> MemberNames{"Reason"};
        auto Tie() const noexcept { return std::tie(Reason); }
        bool operator==(const Skip&) const = default;
    };

    struct Open {
        HedgingDirection Direction{};
        Norv::Base::Decimal CandidateBasisPoints;  // the basis that triggered the opening; stored with the set

        static constexpr std::string_view CaseName = "Open";
        static constexpr std::array<std::string_view, 2> MemberNames{"Direction", "CandidateBasisPoints"};
        // Keep the order and count of MemberNames: CaseToString pairs names with members by
        // position, and an extra tied member would read past the array.
        auto Tie() const noexcept { return std::tie(Direction, CandidateBasisPoints); }
        bool operator==(const Open&) const = default;
    };

    using Value = std::variant<Skip, Open>;

    // Not explicit, so a function returning EntryDecision can return a Skip or an Open directly.
    EntryDecision(Skip value) noexcept : m_value(value) {}
    EntryDecision(Open value) noexcept : m_value(value) {}

    const Value& Get() const noexcept { return m_value; }
    bool operator==(const EntryDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::EntryDecision> {
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::EntryDecision& value) const noexcept {
        return value.Hash();
    }
};
