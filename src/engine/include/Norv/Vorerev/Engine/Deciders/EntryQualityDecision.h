/*
 * Carries the verdict on a filled set's captured basis as a variant of one acceptance and three
 * rejections. EntryQualityDecider picks the case, and the DecisionSet base prints and hashes it
 * through Get() and the case's Tie(). The rejections carry the failure count forward, so whoever
 * keeps the count takes it from NewCount.
 */
#pragma once

#include "Norv/Vorerev/Engine/Deciders/DecisionSet.h"

#include <cstdint>

namespace Norv::Vorerev::Engine::Deciders {

// Outcome of the entry-quality check of a freshly filled execution set. The three rejections
// mirror FailureProtectionDecision's Ignore, Pause and Stop with the same counts.
class EntryQualityDecision : public DecisionSet<EntryQualityDecision> {
public:
    // Has no count because acceptance leaves it untouched. A basis equal to the floor is enough:
    // with a floor of 5, 5 is accepted and 4.9 is rejected.
    struct Accept {
        static constexpr std::string_view CaseName = "Accept";
        static constexpr std::array<std::string_view, 0> MemberNames{};
        auto Tie() const noexcept { return std::tie(); }
        bool operator==(const Accept&) const = default;
    };

    // Prints as "RejectRecorded { NewCount = 3 }" for a count of 3. It never equals a
    // RejectAndStop with the same count, because the variant compares the case first.
    struct RejectRecorded {
        std::int32_t NewCount = 0;

        static constexpr std::string_view CaseName = "RejectRecorded";
        static constexpr std::array<std::string_view, 1> MemberNames{"NewCount"};
        auto Tie() const noexcept { return std::tie(NewCount); }
        bool operator==(const RejectRecorded&) const = default;
    };

    struct RejectAndPause {
        std::int32_t NewCount = 0;
        std::int32_t PauseSeconds = 0;

        static constexpr std::string_view CaseName = "RejectAndPause";
        static constexpr std::array<std::string_view, 2> MemberNames{"NewCount", "PauseSeconds"};
        // Both members take part in the hash, in this order, so swapping them changes the hash as
        // well as the text.
        auto Tie() const noexcept { return std::tie(NewCount, PauseSeconds); }
        bool operator==(const RejectAndPause&) const = default;
    };

    struct RejectAndStop {
        std::int32_t NewCount = 0;

        static constexpr std::string_view CaseName = "RejectAndStop";
        static constexpr std::array<std::string_view, 1> MemberNames{"NewCount"};
        auto Tie() const noexcept { return std::tie(NewCount); }
        bool operator==(const RejectAndStop&) const = default;
    };

    using Value = std::variant<Accept, RejectRecorded, RejectAndPause, RejectAndStop>;

    EntryQualityDecision(Accept value) noexcept : m_value(value) {}
    EntryQualityDecision(RejectRecorded value) noexcept : m_value(value) {}
    EntryQualityDecision(RejectAndPause value) noexcept : m_value(value) {}
    EntryQualityDecision(RejectAndStop value) noexcept : m_value(value) {}

    const Value& Get() const noexcept { return m_value; }
    bool operator==(const EntryQualityDecision&) const = default;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders

template<>
struct std::hash<Norv::Vorerev::Engine::Deciders::EntryQualityDecision> {
    // Agrees with operator==: the hash starts from the case name and mixes in the tied members,
    // which are the ones equality compares.
    std::size_t operator()(const Norv::Vorerev::Engine::Deciders::EntryQualityDecision& value) const noexcept {
        return value.Hash();
    }
};
