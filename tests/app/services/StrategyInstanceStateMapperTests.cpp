/*
 * Checks how a strategy instance's status is turned into the state, label and flags its row
 * displays. Map judges a running status alone, and ExposureFirst then corrects that result when
 * legs are open. MapLayered starts from the stored lifecycle, run phase and end reason together
 * with what is known about attachment and connection, while MapUnreadableConfig covers a record
 * whose configuration cannot be read. A rule shared by the last three is that an instance with
 * open legs is not shown as ended. Most tests are tables whose rows are compared with a complete
 * expected mapping.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::App::Services;
using Norv::Vorerev::Engine::StrategyInstanceStatus;
using S = StrategyInstanceStatus;
using St = StrategyInstanceState;

// The three statuses before the first wait share the label "Starting…"; the others keep their own
// status name. Opening, Closing and Stopping count as Hedging, and a failed or interrupted run is
// plainly Ended, not in need of attention.
TEST(StrategyInstanceStateMapperTests, MapGivesEachRunningStatusItsStateAndLabel) {
    struct Case {
        S Status;
        St State;
        QString Label;
        // Set for the Paused status alone. Its state is Waiting, so this flag and the label are
        // what tell a paused run from one waiting for entry.
        bool Paused;
    };
    const std::vector<Case> cases{
        {S::Configuring, St::Waiting, QStringLiteral("Starting…"), false},
        {S::Ready, St::Waiting, QStringLiteral("Starting…"), false},
        {S::Initializing, St::Waiting, QStringLiteral("Starting…"), false},
        {S::WaitingEntry, St::Waiting, QStringLiteral("WaitingEntry"), false},
        {S::Cooldown, St::Waiting, QStringLiteral("Cooldown"), false},
        {S::Opening, St::Hedging, QStringLiteral("Opening"), false},
        {S::Hedging, St::Hedging, QStringLiteral("Hedging"), false},
        {S::Closing, St::Hedging, QStringLiteral("Closing"), false},
        {S::Stopping, St::Hedging, QStringLiteral("Stopping"), false},
        {S::Paused, St::Waiting, QStringLiteral("Paused"), true},
        {S::Finished, St::Ended, QStringLiteral("Finished"), false},
        {S::Failed, St::Ended, QStringLiteral("Failed"), false},
        {S::Interrupted, St::Ended, QStringLiteral("Interrupted"), false},
        {S::Cancelled, St::Ended, QStringLiteral("Cancelled"), false},
    };
    for (const auto& c : cases) {
        const auto mapping = StrategyInstanceStateMapper::Map(c.Status);
        // The expectation starts from a default mapping and fills in three fields, so Map must
        // leave the attention, resume and parked flags at their defaults.
        StrategyInstanceStateMapping expected;
        expected.State = c.State;
        expected.Label = c.Label;
        expected.IsPaused = c.Paused;
        EXPECT_EQ(mapping, expected) << Norv::Vorerev::Engine::ToString(c.Status);
    }
}

// Legs before lifecycle, over every running status: without open legs nothing changes; with
// them nothing waits or ends.
TEST(StrategyInstanceStateMapperTests, OpenLegsComeBeforeEveryRunningStatus) {
    // Walks the enumeration by number, which relies on the values running without gaps from 0 to
    // Cancelled. A status added behind Cancelled needs this bound moved, or it is not visited.
    for (int i = 0; i <= static_cast<int>(S::Cancelled); ++i) {
        const auto status = static_cast<S>(i);
        // Adds the status name to any failure inside the loop, where the number alone would say
        // little.
        SCOPED_TRACE(Norv::Vorerev::Engine::ToString(status));
        const auto running = StrategyInstanceStateMapper::Map(status);
        // Without open legs the mapping must come back unchanged.
        EXPECT_EQ(StrategyInstanceStateMapper::ExposureFirst(running, false), running);
        const auto open = StrategyInstanceStateMapper::ExposureFirst(running, true);
        // The outcome depends on the state already mapped, not on the single status, so the
        // statuses fall into three groups.
        switch (running.State) {
        case St::Hedging:
        case St::NeedsAttention:
            EXPECT_EQ(open, running);
            break;
        case St::Waiting: {
            // Only the state is replaced. A paused run, for example, goes from Waiting to
            // NeedsAttention but still reads "Paused" and keeps its paused flag.
            auto expected = running;
            expected.State = St::NeedsAttention;
            EXPECT_EQ(open, expected) << "paused or waiting keeps its label and run controls";
            // The state and the flag of the same name are separate: the state becomes
            // NeedsAttention while the flag stays false, because an engine still drives the run.
            EXPECT_FALSE(open.NeedsAttention);
            break;
        }
        case St::Ended:
            // An ended run is not adjusted but replaced as a whole, so a label such as "Failed"
            // gives way to the one for parked open legs.
            EXPECT_EQ(open, StrategyInstanceStateMapper::MapParkedOpenLegs(false));
            break;
        }
    }
}

// Each row gives one combination of stored fields and live facts. An attached Live run is judged
// by its phase, with a missing or unknown phase read as paused; a detached one is parked, and
// whether legs are open decides its label.
TEST(StrategyInstanceStateMapperTests, MapLayeredFollowsLifecycleThenAttachmentThenWhatIsKnown) {
    struct Case {
        std::string Name;
        std::string Lifecycle;
        std::optional<std::string> RunPhase;
        std::optional<std::string> EndReason;
        // Inputs, in the order MapLayered takes them. ManualOpen counts only for an attached run:
        // "attached manual" gets the un-hedged leg label, while "parked resumable" has it set too
        // and reads "Open positions".
        bool Attached, Recoverable, Connected, ManualOpen, Exposure;
        St State;
        QString Label;
        // Expected flags, false unless a row lists them. They are filled by position, so a row
        // must spell out the earlier ones to reach Parked at the end. Recoverable2 is the expected
        // output; Recoverable above is an input.
        bool NeedsAttention = false, CanResume = false, Runtime = false, NoPosition = false, Recoverable2 = false,
             Paused = false, Parked = false;
    };
    // Resume is expected only for a detached Live run that is both recoverable and connected.
    // "parked resumable" has both, "parked version-locked" lacks the first and "parked legs down"
    // the second. A Draft or Ended record with open legs is refused Resume even with both.
    const std::vector<Case> cases{
        // A stored end reason reads as its language text; a code this build does not know, as ended.
        {"ended with reason", "Ended", std::nullopt, "user_end_close_all", true, true, true, true, false, St::Ended,
         QStringLiteral("Ended by user")},
        {"ended flat by user", "Ended", std::nullopt, "user_end_no_open_legs", false, false, false, false, false,
         St::Ended, QStringLiteral("Ended by user")},
        {"ended leaving legs", "Ended", std::nullopt, "user_end_informed_override", false, false, false, false,
         false, St::Ended, QStringLiteral("Ended by user · legs left open at the broker")},
        {"ended by a failed loop", "Ended", std::nullopt, "EventLoopFailed", false, false, false, false, false,
         St::Ended, QStringLiteral("Failed")},
        {"ended with an unknown code", "Ended", std::nullopt, "some_future_code", false, false, false, false, false,
         St::Ended, QStringLiteral("Ended")},
        // Legs still open outweigh the stored end: attached or not, recoverable or not, it is parked
        // with End offered and no Resume (an ended run is not taken over again).
        {"ended with open legs", "Ended", std::nullopt, "loop_failed", false, true, true, false, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        {"ended with open legs attached", "Ended", "Hedging", std::nullopt, true, true, true, true, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        {"draft detached with open legs", "Draft", std::nullopt, std::nullopt, false, true, true, false, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        {"ended blank reason", "Ended", std::nullopt, "  ", false, false, false, false, false, St::Ended,
         QStringLiteral("Ended")},
        {"ended no reason", "Ended", std::nullopt, std::nullopt, false, false, false, false, false, St::Ended,
         QStringLiteral("Ended")},
        {"draft", "Draft", std::nullopt, std::nullopt, true, true, true, true, true, St::Waiting,
         QStringLiteral("Starting…")},
        {"attached manual", "Live", "Hedging", std::nullopt, true, false, false, true, true, St::NeedsAttention,
         QStringLiteral("Needs attention · un-hedged leg — close at broker"), true, false, true},
        {"attached running", "Live", "Hedging", std::nullopt, true, false, false, false, false, St::Hedging,
         QStringLiteral("Hedging")},
        // A running instance that waits with a leg open needs attention and keeps its run controls.
        {"attached paused with an open leg", "Live", "Paused", std::nullopt, true, false, false, false, true,
         St::NeedsAttention, QStringLiteral("Paused"), false, false, false, false, false, true},
        {"attached hedging with its legs open", "Live", "Hedging", std::nullopt, true, false, false, false, true,
         St::Hedging, QStringLiteral("Hedging")},
        {"attached no phase", "Live", std::nullopt, std::nullopt, true, false, false, false, false, St::Waiting,
         QStringLiteral("Paused"), false, false, false, false, false, true},
        {"attached unknown phase", "Live", "Sideways", std::nullopt, true, false, false, false, false, St::Waiting,
         QStringLiteral("Paused"), false, false, false, false, false, true},
        // Open legs that no engine drives read as needing attention, whatever else is known:
        // only the resume gate's own conditions decide whether Resume is offered.
        {"parked resumable", "Live", "Hedging", std::nullopt, false, true, true, true, true, St::NeedsAttention,
         QStringLiteral("Open positions"), true, true, false, false, false, false, true},
        {"parked version-locked", "Live", "Hedging", std::nullopt, false, false, true, false, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        {"parked legs down", "Live", "Hedging", std::nullopt, false, true, false, false, true, St::NeedsAttention,
         QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        {"parked locked and legs down", "Live", "Opening", std::nullopt, false, false, false, false, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        // The end guard's incomplete close puts the run phase back to paused with legs still open.
        {"close-all incomplete", "Live", "Paused", std::nullopt, false, true, false, false, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, false, false, false, false, false, true},
        {"parked without run phase", "Live", std::nullopt, std::nullopt, false, true, true, false, true,
         St::NeedsAttention, QStringLiteral("Open positions"), true, true, false, false, false, false, true},
        // Live in the ledger with nothing open and no engine (a restart while it waited): never
        // ended, as its record still runs it; End offered, and Resume where the gate allows it.
        {"parked flat", "Live", "Hedging", std::nullopt, false, true, true, false, false, St::NeedsAttention,
         QStringLiteral("No position opened"), true, true, false, false, false, false, true},
        {"parked flat and locked", "Live", "Hedging", std::nullopt, false, false, false, false, false,
         St::NeedsAttention, QStringLiteral("No position opened"), true, false, false, false, false, false, true},
        {"restarted while waiting", "Live", "WaitingEntry", std::nullopt, false, true, true, false, false,
         St::NeedsAttention, QStringLiteral("No position opened"), true, true, false, false, false, false, true},
        {"restarted while waiting, legs down", "Live", "WaitingEntry", std::nullopt, false, true, false, false, false,
         St::NeedsAttention, QStringLiteral("No position opened"), true, false, false, false, false, false, true},
        {"restarted in cooldown", "Live", "Cooldown", std::nullopt, false, true, true, false, false,
         St::NeedsAttention, QStringLiteral("No position opened"), true, true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        // The view points into the string held by the case, which outlives the call. A missing
        // phase stays nullopt and does not become an empty text, since the two are different
        // inputs.
        const auto runPhase = c.RunPhase ? std::optional<std::string_view>(*c.RunPhase) : std::nullopt;
        const auto endReason = c.EndReason ? std::optional<std::string_view>(*c.EndReason) : std::nullopt;
        // The last five arguments are all bool, so the compiler would not notice two of them
        // swapped; their order must match the fields of the case.
        const auto mapping = StrategyInstanceStateMapper::MapLayered(c.Lifecycle, runPhase, endReason, c.Attached,
                                                                     c.Recoverable, c.Connected, c.ManualOpen, c.Exposure);
        // Built field by field from a default mapping, so a flag the case does not list is
        // expected to be false.
        StrategyInstanceStateMapping expected;
        expected.State = c.State;
        expected.Label = c.Label;
        expected.NeedsAttention = c.NeedsAttention;
        expected.CanResume = c.CanResume;
        expected.IsRuntimeManualIntervention = c.Runtime;
        expected.IsEndedNoPosition = c.NoPosition;
        expected.IsEndedRecoverable = c.Recoverable2;
        expected.IsPaused = c.Paused;
        expected.IsParked = c.Parked;
        EXPECT_EQ(mapping, expected) << c.Name;
    }
}

// From a leg's stored status, through the one list of open statuses, to what the row shows of
// an instance no engine drives: an open leg is never ended, flat or "No position opened".
TEST(StrategyInstanceStateMapperTests, EveryOpenLegStatusKeepsTheInstanceOpenWhateverItsLifecycle) {
    struct Case {
        std::string Status;
        // Whether a leg with this stored status counts as open. The comparison is case-sensitive:
        // "Closed" is flat, but "closed" names no status and so counts as open.
        bool Open;
    };
    const std::vector<Case> cases{
        {"Pending", true},          {"Submitted", true},         {"Opened", true},
        {"PartiallyFilled", true},  {"Closing", true},           {"ModifyTpSlPending", true},
        {"ModifyTpSlFailed", true}, {"CloseFailed", true},       {"Unknown", true},
        {"Closed", false},          {"OpenFailed", false},
        // A text that names no status: nothing says its leg is flat.
        {"closed", true},           {"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Norv::Vorerev::Engine::IsOpenOrderStatus(c.Status), c.Open) << c.Status;
        // Each status is tried under a live and an ended record, because open legs must win over
        // both, while a flat leg lets the lifecycle decide.
        for (const char* lifecycle : {"Live", "Ended"}) {
            // The run is detached, recoverable and connected in all cases, so with a leg open
            // Resume depends on the lifecycle alone. The open flag comes from the status test
            // itself, which joins the two functions as one path.
            const auto mapping = StrategyInstanceStateMapper::MapLayered(
                lifecycle, "Hedging", std::nullopt, false, true, true, false,
                Norv::Vorerev::Engine::IsOpenOrderStatus(c.Status));
            // Holds both loop values, so that a failure shows which pairing broke.
            const std::string name = c.Status + " / " + lifecycle;
            if (c.Open) {
                EXPECT_EQ(mapping.State, St::NeedsAttention) << name;
                EXPECT_TRUE(mapping.IsParked) << name;
                EXPECT_FALSE(mapping.IsEndedNoPosition) << name;
                EXPECT_EQ(mapping.Label, StrategyInstanceStateMapper::ParkedOpenLegsLabel) << name;
                // Resume takes over a live run only.
                EXPECT_EQ(mapping.CanResume, std::string_view(lifecycle) == "Live") << name;
            } else if (std::string_view(lifecycle) == "Live") {
                // Flat, and still live in the ledger: parked, never ended.
                EXPECT_EQ(mapping.State, St::NeedsAttention) << name;
                EXPECT_TRUE(mapping.IsParked) << name;
                EXPECT_EQ(mapping.Label, StrategyInstanceStateMapper::NoPositionLabel) << name;
            } else {
                // A flat leg under an ended record is the one pairing that really ends the
                // instance.
                EXPECT_EQ(mapping.State, St::Ended) << name;
                EXPECT_FALSE(mapping.IsParked) << name;
            }
        }
    }
    // The list names every open status once, and only those.
    for (const auto status : Norv::Vorerev::Engine::OpenOrderStatuses) {
        // Goes through the text form, so each listed status must have a name that the text check
        // recognises as open.
        EXPECT_TRUE(Norv::Vorerev::Engine::IsOpenOrderStatus(Norv::Vorerev::Engine::ToString(status)));
    }
    // Nine is the number of named open statuses in the table above. The texts "closed" and "" also
    // count as open but name no status, so they are not in the list. A newly added open status has
    // to be entered in both places.
    EXPECT_EQ(Norv::Vorerev::Engine::OpenOrderStatuses.size(), 9u);
}

// Only a record known to be Ended with nothing open may be shown as ended. A missing lifecycle
// proves no end, so it is treated like a live one and stays parked.
TEST(StrategyInstanceStateMapperTests, AnUnreadableConfigurationNeedsAttentionWithEndOfferedUnlessEndedFlat) {
    struct Case {
        std::optional<std::string> Lifecycle;
        bool Exposure;
        St State;
        // Serves as the expected value of both the parked and the attention flag, which go
        // together here.
        bool Parked;
    };
    const std::vector<Case> cases{
        {"Live", true, St::NeedsAttention, true},
        {"Live", false, St::NeedsAttention, true},
        {"Draft", false, St::NeedsAttention, true},
        {"Ended", true, St::NeedsAttention, true},
        {"Ended", false, St::Ended, false},
        {std::nullopt, false, St::NeedsAttention, true},
    };
    for (const auto& c : cases) {
        // An absent lifecycle is passed on as nullopt, which this mapping accepts, whereas
        // MapLayered throws on it.
        const auto lifecycle = c.Lifecycle ? std::optional<std::string_view>(*c.Lifecycle) : std::nullopt;
        const auto mapping = StrategyInstanceStateMapper::MapUnreadableConfig(lifecycle, c.Exposure);
        const std::string name = c.Lifecycle.value_or("none") + (c.Exposure ? " open" : " flat");
        StrategyInstanceStateMapping expected;
        expected.State = c.State;
        // The label is the same in all cases, even for the ended one, so the unreadable
        // configuration stays visible there too.
        expected.Label = QStringLiteral("Needs attention · configuration unreadable");
        expected.IsParked = c.Parked;
        expected.NeedsAttention = c.Parked;
        EXPECT_EQ(mapping, expected) << name;
    }
}

// Without a lifecycle there is nothing to start the mapping from, so the call must throw instead
// of choosing a state.
TEST(StrategyInstanceStateMapperTests, MapLayeredRefusesAMissingLifecycle) {
    try {
        StrategyInstanceStateMapper::MapLayered(std::nullopt, std::nullopt, std::nullopt, false, false, false, false,
                                                false);
        // Reached only when nothing was thrown; without it a call that returned normally would let
        // the test pass.
        FAIL() << "no exception";
    } catch (const Norv::Base::ArgumentNullException& error) {
        // The parameter name is checked too, because the phase and the end reason are also missing
        // here and they are allowed to be.
        EXPECT_EQ(error.ParamName(), "lifecycle");
    }
}

} // namespace
