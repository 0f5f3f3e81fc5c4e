/*
 * Checks how StrategyEvents hands lifecycle events and entry guard snapshots to its observers.
 * Guard snapshots are compared with the last published one and dropped when equal, lifecycle
 * events go out unfiltered, and both streams carry on past an observer that throws. The tests
 * build a fresh StrategyEvents, subscribe callbacks that record into locals, publish, and read
 * those locals straight afterwards. That works because Publish has called the observers by the
 * time it returns, so no test here has to wait.
 */
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Engine/Commands/StrategyEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using Deciders::EntryGuardEvaluation;
using Deciders::EntryGuardSnapshot;
using Deciders::EntryGuardState;
using Norv::Base::Instant;

// Every call puts the rows into a vector of its own, so two snapshots with the same rows never
// share a pointer. Equality therefore has to come from the rows themselves. atSecond changes
// nothing but At, within the minute 10:00 UTC.
EntryGuardSnapshot Snapshot(std::string instanceId, int atSecond, std::vector<EntryGuardEvaluation> rows) {
    return {std::move(instanceId), Instant::FromUtc(2024, 5, 1, 10, 0, atSecond),
            std::make_shared<const std::vector<EntryGuardEvaluation>>(std::move(rows))};
}

const EntryGuardEvaluation Cooldown{"cooldown", EntryGuardState::Pass, "ready", "ready"};
const EntryGuardEvaluation Hours{"hours", EntryGuardState::Pass, "10h UTC", "[00-24]"};
const EntryGuardEvaluation HoursFail{"hours", EntryGuardState::Fail, "10h UTC", "[00-24]"};

StrategyLifecycleEvent StartedEvent() {
    return StrategyLifecycleEvent::Started{"SI-240501-0001", Instant::FromUtc(2024, 5, 1), "multi_account_hedge_arbitrage"};
}


TEST(StrategyEventsTest, GuardSnapshotsAreDroppedOnlyWhenEqualToTheLastPublishedIgnoringAt) {
    struct Step {
        const char* Name;
        EntryGuardSnapshot Value;
        bool Delivered;
    };
    // The order of the steps matters, since each value is compared with the last one delivered and
    // not with the whole history. The fourth step repeats the first step's content and is still
    // delivered, because the third step, with HoursFail, was published in between.
    const std::vector<Step> steps{
        {"first is always published", Snapshot("SI-1", 0, {Cooldown, Hours}), true},
        {"same content, later At", Snapshot("SI-1", 5, {Cooldown, Hours}), false},
        {"one guard's state differs", Snapshot("SI-1", 6, {Cooldown, HoursFail}), true},
        {"back to the first content", Snapshot("SI-1", 7, {Cooldown, Hours}), true},
        {"same rows in reverse order", Snapshot("SI-1", 8, {Hours, Cooldown}), true},
        {"current value text differs", Snapshot("SI-1", 9, {Hours, {"cooldown", EntryGuardState::Pass, "until", "ready"}}), true},
        {"threshold text differs", Snapshot("SI-1", 9, {Hours, {"cooldown", EntryGuardState::Pass, "until", "x"}}), true},
        {"guard id differs", Snapshot("SI-1", 9, {Hours, {"Cooldown", EntryGuardState::Pass, "until", "x"}}), true},
        {"another instance", Snapshot("SI-2", 9, {Hours, {"Cooldown", EntryGuardState::Pass, "until", "x"}}), true},
        {"one row fewer", Snapshot("SI-2", 9, {Hours}), true},
        {"no rows at all", {"SI-2", Instant::FromUtc(2024, 5, 1), nullptr}, true},
        {"an empty list equals no list", Snapshot("SI-2", 10, {}), false},
    };
    StrategyEvents events;
    std::vector<EntryGuardSnapshot> delivered;
    auto subscription = events.EntryGuardSnapshots().Subscribe([&](const EntryGuardSnapshot& s) { delivered.push_back(s); });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        // Taking the size before each publish makes the check relative: a delivered step must add
        // exactly one entry, a dropped one none. ASSERT stops the test here, because later steps
        // depend on which snapshot was published last.
        const std::size_t before = delivered.size();
        events.Publish(step.Value);
        ASSERT_EQ(delivered.size(), before + (step.Delivered ? 1 : 0));
        if (step.Delivered) {
            EXPECT_EQ(delivered.back(), step.Value);  // the very snapshot, At included
        }
    }
}

TEST(StrategyEventsTest, LifecycleEventsAreNeverDeduplicated) {
    StrategyEvents events;
    std::vector<StrategyLifecycleEvent> seen;
    auto subscription = events.LifecycleEvents().Subscribe([&](const StrategyLifecycleEvent& e) { seen.push_back(e); });
    // Both calls build the same id, time and type code, so the two events are equal by value. A
    // comparison like the one for guard snapshots would drop the second and leave seen with one
    // entry.
    events.Publish(StartedEvent());
    events.Publish(StartedEvent());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].InstanceId(), "SI-240501-0001");
}

TEST(StrategyEventsTest, AThrowingObserverIsLoggedAndNeitherTheOthersNorTheCallerAreAffected) {
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    StrategyEvents events(logger);
    int before = 0;
    int after = 0;
    // The throwing observer is subscribed between two counting ones, so the counts show that
    // observers on either side of it are still called.
    auto s1 = events.LifecycleEvents().Subscribe([&](const StrategyLifecycleEvent&) { ++before; });
    auto s2 = events.LifecycleEvents().Subscribe([&](const StrategyLifecycleEvent&) -> void {
        throw std::runtime_error("screen broke");
    });
    auto s3 = events.LifecycleEvents().Subscribe([&](const StrategyLifecycleEvent&) { ++after; });
    int guardAfter = 0;
    auto g1 = events.EntryGuardSnapshots().Subscribe([&](const EntryGuardSnapshot&) -> void {
        throw std::logic_error("chart broke");
    });
    auto g2 = events.EntryGuardSnapshots().Subscribe([&](const EntryGuardSnapshot&) { ++guardAfter; });

    EXPECT_NO_THROW(events.Publish(StartedEvent()));
    EXPECT_NO_THROW(events.Publish(Snapshot("SI-1", 0, {Cooldown})));
    // This snapshot must differ from the one before it. With equal rows it would be dropped as a
    // duplicate, and guardAfter would stay at 1.
    EXPECT_NO_THROW(events.Publish(Snapshot("SI-1", 1, {HoursFail})));

    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(guardAfter, 2);
    const auto errors = logger->ByLevel(Norv::Base::LogLevel::Error);
    // One lifecycle event and two guard snapshots each met one throwing observer, which gives 1 +
    // 2 = 3 entries.
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& entry : errors) EXPECT_TRUE(entry.Exception != nullptr);
}

TEST(StrategyEventsTest, DisposeCompletesOnceAndLaterPublishingIsASilentNoOp) {
    StrategyEvents events;
    int lifecycleValues = 0, lifecycleCompleted = 0, guardValues = 0, guardCompleted = 0;
    auto s1 = events.LifecycleEvents().Subscribe([&](const StrategyLifecycleEvent&) { ++lifecycleValues; }, {},
                                                 [&] { ++lifecycleCompleted; });
    auto s2 = events.EntryGuardSnapshots().Subscribe([&](const EntryGuardSnapshot&) { ++guardValues; }, {},
                                                     [&] { ++guardCompleted; });
    events.Dispose();
    // The second call must not complete the streams again; the completion counters below would
    // otherwise read 2.
    events.Dispose();
    EXPECT_NO_THROW(events.Publish(StartedEvent()));
    EXPECT_NO_THROW(events.Publish(Snapshot("SI-1", 0, {Cooldown})));
    EXPECT_EQ(lifecycleValues, 0);
    EXPECT_EQ(guardValues, 0);
    EXPECT_EQ(lifecycleCompleted, 1);
    EXPECT_EQ(guardCompleted, 1);

    // A late subscriber learns at once that the stream has ended.
    int lateCompleted = 0;
    auto late = events.LifecycleEvents().Subscribe([](const StrategyLifecycleEvent&) {}, {}, [&] { ++lateCompleted; });
    EXPECT_EQ(lateCompleted, 1);
}

TEST(StrategyEventsTest, AnObserverMayPublishAgainFromInsideItsNotification) {
    StrategyEvents events;
    std::vector<std::string> seen;
    auto subscription = events.EntryGuardSnapshots().Subscribe([&](const EntryGuardSnapshot& s) {
        seen.push_back((*s.Evaluations)[0].GuardId);
        // The size check ends the recursion: the entry is added before publishing, so the nested
        // call sees size 2 and publishes nothing. The nested snapshot carries Hours instead of
        // Cooldown, otherwise it would be dropped as equal to the one being delivered.
        if (seen.size() == 1) events.Publish(Snapshot("SI-1", 1, {Hours}));
    });
    events.Publish(Snapshot("SI-1", 0, {Cooldown}));
    EXPECT_EQ(seen, (std::vector<std::string>{"cooldown", "hours"}));
}

TEST(StrategyLifecycleEventTest, CaseAndMembersMakeEquality) {
    const auto at = Instant::FromUtc(2024, 5, 1);
    const StrategyLifecycleEvent stopped = StrategyLifecycleEvent::Stopped{"SI-1", at, StopReason::UserStop};
    EXPECT_EQ(stopped, StrategyLifecycleEvent(StrategyLifecycleEvent::Stopped{"SI-1", at, StopReason::UserStop}));
    EXPECT_NE(stopped, StrategyLifecycleEvent(StrategyLifecycleEvent::Stopped{"SI-1", at, StopReason::ConfigInvalid}));
    // Both cases hold the same id and time, so the kind of event alone must make them unequal.
    EXPECT_NE(StrategyLifecycleEvent(StrategyLifecycleEvent::Detached{"SI-1", at}),
              StrategyLifecycleEvent(StrategyLifecycleEvent::Stopped{"SI-1", at, StopReason::UserStop}));
    EXPECT_EQ(StrategyLifecycleEvent(StrategyLifecycleEvent::StatusChanged{"SI-1", at, StrategyInstanceStatus::Hedging,
                                                                           StrategyInstanceStatus::Closing})
                  .ToString(),
              "StatusChanged { InstanceId = SI-1, At = 2024-05-01T00:00:00.0000000+00:00, From = Hedging, To = Closing }");
}

} // namespace
