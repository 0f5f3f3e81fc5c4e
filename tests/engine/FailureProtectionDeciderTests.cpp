/*
 * Checks how a failure count and its configured limit turn into ignoring, pausing or stopping,
 * first in FailureProtectionEvaluator and then in EntryQualityDecider, which applies the same kind
 * of limit to entries below a quality floor. Both take the count of earlier failures and return
 * the new count inside the decision. Both tables compare whole decisions, so the count and the
 * pause seconds are checked along with the outcome. A pause that is due but has no seconds
 * configured must throw.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/EntryQualityDecider.h"
#include "Norv/Vorerev/Engine/Deciders/FailureProtectionEvaluator.h"

#include "HedgingConfigSamples.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Testing::D;
using FP = FailureProtectionDecision;
using EQ = EntryQualityDecision;

TEST(FailureProtectionDeciderTest, EvaluateTable) {
    struct Case {
        std::string Name;
        FailureProtectionConfig Config;
        // Failures before this one. The decision carries the count with this one added, so 2 with
        // a MaxCount of 3 gives Stop{3}, while 0 gives Ignore{1}.
        std::int32_t Count;
        FailureProtectionDecision Expected;
    };
    // The limit is reached when the new count is at least MaxCount, hence 7 earlier failures still
    // stop at 8, and a MaxCount of 0 behaves like 1. Below the limit the action is not consulted,
    // so a Pause without seconds passes there. At the largest int32 the count stays where it is,
    // since adding one would overflow.
    const std::vector<Case> cases = {
        {"MaxCount 1, Pause 30, first failure", {1, FailureAction::Pause, 30}, 0, FP::Pause{1, 30}},
        {"MaxCount 3, Pause 30, first failure", {3, FailureAction::Pause, 30}, 0, FP::Ignore{1}},
        {"MaxCount 3, Stop, first failure", {3, FailureAction::Stop, std::nullopt}, 0, FP::Ignore{1}},
        {"MaxCount 3, Stop, third failure", {3, FailureAction::Stop, std::nullopt}, 2, FP::Stop{3}},
        {"beyond MaxCount still acts", {3, FailureAction::Stop, std::nullopt}, 7, FP::Stop{8}},
        {"action Ignore at the limit", {2, FailureAction::Ignore, std::nullopt}, 1, FP::Ignore{2}},
        {"MaxCount 0 acts on the first failure", {0, FailureAction::Stop, std::nullopt}, 0, FP::Stop{1}},
        {"undeclared action ignores", {1, static_cast<FailureAction>(9), std::nullopt}, 0, FP::Ignore{1}},
        {"Pause without seconds below the limit is fine", {3, FailureAction::Pause, std::nullopt}, 0, FP::Ignore{1}},
        {"count does not overflow", {1, FailureAction::Stop, std::nullopt}, std::numeric_limits<std::int32_t>::max(),
         FP::Stop{std::numeric_limits<std::int32_t>::max()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto decision = FailureProtectionEvaluator::Evaluate(c.Config, c.Count);
        EXPECT_EQ(decision, c.Expected) << decision;
    }
}

// The counterpart of the table's row below the limit: with a MaxCount of 1 the first failure
// already makes the pause due, and there is no length to give it.
TEST(FailureProtectionDeciderTest, PauseWithoutSecondsAtTheLimit) {
    try {
        FailureProtectionEvaluator::Evaluate({1, FailureAction::Pause, std::nullopt}, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Norv::Base::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), "Action == Pause requires PauseSeconds. ConfigValidator should have rejected this.");
    }
}

TEST(EntryQualityDeciderTest, EvaluateTable) {
    struct Case {
        std::string Name;
        // Kept as text and parsed by D, so 15 and 15.0 meet as equal decimals and a value exactly
        // at the floor is accepted.
        std::string Actual;
        std::string Floor;
        FailureProtectionConfig Protection;
        std::int32_t Count;
        EntryQualityDecision Expected;
    };
    // The accepting rows use this with 2 earlier failures. A wrong rejection there would show up
    // as RejectAndStop{3}.
    const FailureProtectionConfig stopAt3{3, FailureAction::Stop, std::nullopt};
    const std::vector<Case> cases = {
        {"at the floor", "15", "15.0", stopAt3, 2, EQ::Accept{}},
        {"above the floor", "40.5", "15", stopAt3, 2, EQ::Accept{}},
        {"below, first failure", "14.9", "15", stopAt3, 0, EQ::RejectRecorded{1}},
        {"below, third failure stops", "14.9", "15", stopAt3, 2, EQ::RejectAndStop{3}},
        {"below, pause", "-3", "15", {2, FailureAction::Pause, 300}, 1, EQ::RejectAndPause{2, 300}},
        {"below, ignore action at the limit", "0", "1", {1, FailureAction::Ignore, std::nullopt}, 4, EQ::RejectRecorded{5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto decision = EntryQualityDecider::Evaluate(D(c.Actual), D(c.Floor), c.Protection, c.Count);
        EXPECT_EQ(decision, c.Expected) << decision;
    }
    // 1 is below the floor of 2, so this is a failure, and the first one reaches MaxCount 1 with a
    // pause that has no seconds.
    EXPECT_THROW(EntryQualityDecider::Evaluate(1, 2, {1, FailureAction::Pause, std::nullopt}, 0),
                 Norv::Base::InvalidOperationException);
    // An accepted entry never reaches the protection, so a broken one does not matter there.
    EXPECT_EQ(EntryQualityDecider::Evaluate(2, 2, {1, FailureAction::Pause, std::nullopt}, 0), EQ::Accept{});
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
