/*
 * Compares an entry's measured edge with its floor and picks the outcome. A miss goes to the
 * failure evaluator, whose answer Translate turns into the matching rejection, carrying the raised
 * count along.
 */
#include "Norv/Vorerev/Engine/Deciders/EntryQualityDecider.h"

#include "Norv/Vorerev/Engine/Deciders/FailureProtectionEvaluator.h"

namespace Norv::Vorerev::Engine::Deciders {

namespace {

// std::visit needs an overload for each alternative, so a new failure outcome must be added here
// too.
struct Translate {
    EntryQualityDecision operator()(const FailureProtectionDecision::Ignore& d) const noexcept {
        return EntryQualityDecision::RejectRecorded{d.NewCount};
    }
    EntryQualityDecision operator()(const FailureProtectionDecision::Pause& d) const noexcept {
        return EntryQualityDecision::RejectAndPause{d.NewCount, d.PauseSeconds};
    }
    EntryQualityDecision operator()(const FailureProtectionDecision::Stop& d) const noexcept {
        return EntryQualityDecision::RejectAndStop{d.NewCount};
    }
};

} // namespace

EntryQualityDecision EntryQualityDecider::Evaluate(const Norv::Base::Decimal& actualEntryBasisPoints,
                                                   const Norv::Base::Decimal& edgeFloorPoints,
                                                   const FailureProtectionConfig& protection,
                                                   std::int32_t currentCount) {
    // An edge equal to the floor passes: with a floor of 12, 12 is accepted and 11.9 counts as a
    // failure.
    if (actualEntryBasisPoints >= edgeFloorPoints) return EntryQualityDecision::Accept{};
    return std::visit(Translate{}, FailureProtectionEvaluator::Evaluate(protection, currentCount).Get());
}

} // namespace Norv::Vorerev::Engine::Deciders
