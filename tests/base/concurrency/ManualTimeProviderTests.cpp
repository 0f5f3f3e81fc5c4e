/*
 * Exercises a clock that stands still until a test moves it, along with the timers and delays that
 * hang on it. Advance walks through the due times inside a step and sets the clock to each one
 * before its callback runs, so callbacks see their own due time and not the end of the step. Timer
 * tests run on one thread and compare a log of firings. The test of blocking delays uses real
 * threads and must see them blocked before it moves the clock.
 */
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

namespace {

const Instant Start = Instant::FromUtc(2024, 1, 1, 10, 0, 0);

TimeSpan Ms(std::int64_t ms) { return TimeSpan::FromMilliseconds(ms); }

// Records "name@offset-from-start-in-ms" for each timer firing.
struct FiringLog {
    // A reference, so the clock must outlive the log's use of it.
    ManualTimeProvider& Clock;
    std::vector<std::string> Entries;

    // The returned callback captures this, so the log must stay in place as long as a timer may
    // still call it. The name is copied into the callback.
    std::function<void()> Recorder(std::string name) {
        return [this, name] {
            const auto offset = (Clock.GetUtcNow() - Start).Ticks() / TimeSpan::TicksPerMillisecond;
            Entries.push_back(name + "@" + std::to_string(offset));
        };
    }
};

} // namespace

TEST(ManualTimeProvider, TimeMovesOnlyWhenAdvanced) {
    ManualTimeProvider clock(Start);
    const auto stamp = clock.GetTimestamp();
    EXPECT_EQ(clock.GetUtcNow(), Start);
    EXPECT_EQ(clock.GetElapsedTime(stamp), TimeSpan::Zero());

    clock.Advance(Ms(1500));
    EXPECT_EQ(clock.GetUtcNow(), Start + Ms(1500));
    EXPECT_EQ(clock.GetElapsedTime(stamp), Ms(1500));

    // Setting the time forward also moves the timestamp, so the elapsed time is counted from the
    // old stamp: three minutes in all, not three on top of the 1.5 seconds.
    clock.SetUtcNow(Start + TimeSpan::FromMinutes(3));
    EXPECT_EQ(clock.GetUtcNow(), Start + TimeSpan::FromMinutes(3));
    EXPECT_EQ(clock.GetElapsedTime(stamp), TimeSpan::FromMinutes(3));
}

TEST(ManualTimeProvider, RefusesToMoveBackwards) {
    ManualTimeProvider clock(Start);
    // Moves off Start first, so that setting Start again is a real step backwards.
    clock.Advance(Ms(10));
    try {
        clock.SetUtcNow(Start);
        FAIL() << "expected ArgumentOutOfRangeException";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "value");
    }
    try {
        clock.Advance(Ms(-1));
        FAIL() << "expected ArgumentOutOfRangeException";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "delta");
    }
    // Both refused calls must leave the clock where it was, at 10 ms.
    EXPECT_EQ(clock.GetUtcNow(), Start + Ms(10));
}

TEST(ManualTimeProvider, FiresDueTimersInDueOrderWithTheClockAtEachDueTime) {
    struct Case {
        const char* Name;
        // Advances applied one after the other. The first two cases both total 350 ms and expect
        // the same log, so splitting a step must not change what fires.
        std::vector<TimeSpan> Steps;
        std::vector<std::string> Expected;
    };
    // Timers: a one-shot at 300, a 100 ms periodic from 100, a one-shot at 100 armed after the
    // periodic one (same due time: arming order), a disarmed one that never fires.
    const std::vector<Case> cases = {
        {"one big step", {Ms(350)}, {"periodic@100", "once100@100", "periodic@200", "once300@300", "periodic@300"}},
        {"small steps", {Ms(99), Ms(1), Ms(150), Ms(100)},
         {"periodic@100", "once100@100", "periodic@200", "once300@300", "periodic@300"}},
        {"short of the first", {Ms(99)}, {}},
        {"exactly to a due time", {Ms(100)}, {"periodic@100", "once100@100"}},
        {"zero step fires nothing new", {Ms(0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ManualTimeProvider clock(Start);
        FiringLog log{clock, {}};
        // At 300 this timer precedes the periodic one: it was armed at the start, whereas the
        // periodic timer took its 300 due time only after firing at 200.
        auto once300 = clock.CreateTimer(log.Recorder("once300"), Ms(300), TimeSpan::Zero());
        auto periodic = clock.CreateTimer(log.Recorder("periodic"), Ms(100), Ms(100));
        // An infinite period makes a one-shot, as the zero period of once300 does.
        auto once100 = clock.CreateTimer(log.Recorder("once100"), Ms(100), InfiniteTimeSpan);
        // With an infinite due time the timer is not armed, so its 10 ms period has no effect.
        auto never = clock.CreateTimer(log.Recorder("never"), InfiniteTimeSpan, Ms(10));
        for (TimeSpan step : c.Steps) {
            clock.Advance(step);
        }
        EXPECT_EQ(log.Entries, c.Expected);
    }
}

TEST(ManualTimeProvider, PeriodicTimerDueSeveralTimesInOneStepFiresEachTime) {
    ManualTimeProvider clock(Start);
    FiringLog log{clock, {}};
    auto timer = clock.CreateTimer(log.Recorder("tick"), Ms(250), Ms(250));
    // One step covers four periods, 1000 / 250, and the firing due exactly at the end of the step
    // is included.
    clock.Advance(TimeSpan::FromSeconds(1));
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"tick@250", "tick@500", "tick@750", "tick@1000"}));
    EXPECT_EQ(clock.GetUtcNow(), Start + TimeSpan::FromSeconds(1));
}

TEST(ManualTimeProvider, ChangeRearmsFromTheCurrentTime) {
    ManualTimeProvider clock(Start);
    FiringLog log{clock, {}};
    auto timer = clock.CreateTimer(log.Recorder("t"), Ms(100), Ms(100));
    clock.Advance(Ms(150));                 // fired at 100
    timer->Change(Ms(500), InfiniteTimeSpan);  // now one-shot at 650
    // Brings the clock to 550. The old periodic firings at 200 and later are gone, and the new due
    // time, 150 + 500 = 650, is not reached yet.
    clock.Advance(Ms(400));
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"t@100"}));
    // Ends at 1550, yet the log shows 650, the time at which the timer was due.
    clock.Advance(Ms(1000));
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"t@100", "t@650"}));

    // An infinite due time disarms the timer without disposing of it, so it can be armed again
    // below.
    timer->Change(InfiniteTimeSpan, InfiniteTimeSpan);
    EXPECT_EQ(clock.ActiveTimersCount(), 0u);
    timer->Change(TimeSpan::Zero(), InfiniteTimeSpan);  // due now: fires on the next advance
    EXPECT_EQ(log.Entries.size(), 2u);
    // A zero step still fires what is already due, here at the unchanged time of 1550.
    clock.Advance(TimeSpan::Zero());
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"t@100", "t@650", "t@1550"}));
}

TEST(ManualTimeProvider, RejectsInvalidTimerTimes) {
    ManualTimeProvider clock(Start);
    EXPECT_THROW(clock.CreateTimer({}, Ms(1), Ms(0)), ArgumentNullException);
    try {
        clock.CreateTimer([] {}, Ms(-2), Ms(0));
        FAIL() << "expected ArgumentOutOfRangeException";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "dueTime");
    }
    auto timer = clock.CreateTimer([] {}, Ms(1), Ms(0));
    try {
        // The due time is valid here, so the exception must name the period.
        timer->Change(Ms(1), Ms(-5));
        FAIL() << "expected ArgumentOutOfRangeException";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "period");
    }
}

TEST(ManualTimeProvider, DisposeDuringACallbackStopsThatTimerAndOthersStillFire) {
    ManualTimeProvider clock(Start);
    FiringLog log{clock, {}};
    // Declared ahead of the timers because the callback uses both by reference, and they are
    // filled in only after it has been written.
    std::unique_ptr<ITimer> self;
    std::unique_ptr<ITimer> victim;
    int selfCalls = 0;
    self = clock.CreateTimer(
        [&] {
            ++selfCalls;
            self->Dispose();    // its own timer, from inside its callback
            victim->Dispose();  // another timer due in the same step
        },
        Ms(100), Ms(100));
    victim = clock.CreateTimer(log.Recorder("victim"), Ms(200), InfiniteTimeSpan);
    auto survivor = clock.CreateTimer(log.Recorder("survivor"), Ms(150), Ms(100));
    // At 100 the callback disposes of itself and the victim, so neither its own firing at 200 nor
    // the victim's happens. The survivor goes on at 150, 250, 350 and 450; its next one, at 550,
    // lies past the step.
    clock.Advance(Ms(500));
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"survivor@150", "survivor@250", "survivor@350", "survivor@450"}));
    self->Dispose();  // idempotent
}

TEST(ManualTimeProvider, CallbackMayCreateTimersAndAdvanceSeesThemWithinTheSameStep) {
    ManualTimeProvider clock(Start);
    FiringLog log{clock, {}};
    std::unique_ptr<ITimer> child;
    auto parent = clock.CreateTimer(
        [&] {
            log.Recorder("parent")();
            // The clock reads 100 during the callback, so the child is due at 150, which still
            // lies inside the step to 200.
            child = clock.CreateTimer(log.Recorder("child"), Ms(50), InfiniteTimeSpan);
        },
        Ms(100), InfiniteTimeSpan);
    clock.Advance(Ms(200));
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"parent@100", "child@150"}));
}

TEST(ManualTimeProvider, TimerOutlivingItsProviderIsHarmless) {
    std::unique_ptr<ITimer> timer;
    {
        ManualTimeProvider clock(Start);
        timer = clock.CreateTimer([] {}, Ms(10), Ms(10));
    }
    // The clock is already destroyed, so the timer must cope without reaching its provider.
    timer->Change(Ms(1), Ms(1));
    timer->Dispose();
}

TEST(ManualTimeProvider, WaitForWaitersSeesBlockedDelaysAndAdvanceWakesThemAtTheirDeadline) {
    RunWithDeadline([] {
        ManualTimeProvider clock(Start);
        // Each thread writes its own element, and the test reads it after joining that thread, so
        // no lock is needed.
        std::vector<Instant> wokeAt(2);
        std::jthread shortWait([&] {
            clock.Delay(Ms(100), {});
            wokeAt[0] = clock.GetUtcNow();
        });
        std::jthread longWait([&] {
            clock.Delay(Ms(300), {});
            wokeAt[1] = clock.GetUtcNow();
        });
        // Both delays must be registered while the clock still reads Start; a later start would
        // shift their deadlines.
        clock.WaitForWaiters(2);
        EXPECT_EQ(clock.WaitersCount(), 2u);
        // Blocked delays count as waiters and not as active timers.
        EXPECT_EQ(clock.ActiveTimersCount(), 0u);

        clock.Advance(Ms(99));
        EXPECT_EQ(clock.WaitersCount(), 2u);
        clock.Advance(Ms(1));
        shortWait.join();
        // Exact, because the clock does not move between the wake-up at 100 and the join.
        EXPECT_EQ(wokeAt[0], Start + Ms(100));
        EXPECT_EQ(clock.WaitersCount(), 1u);

        clock.Advance(Ms(200));
        longWait.join();
        EXPECT_GE(wokeAt[1], Start + Ms(300));
        EXPECT_EQ(clock.WaitersCount(), 0u);
    });
}
