// The screen's beat: the steps the status pulses take, on the same steps of the program's clock
// as the run times and the basis, so that all of them change in one frame.

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Controls/ScreenBeatTimer.h"
#include "Norv/Vorerev/App/ScreenBeat.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Vorerev::App::ScreenBeatStep;
using Norv::Vorerev::App::UntilScreenBeat;
using Norv::Vorerev::App::Controls::ScreenBeatTimer;

std::int64_t StepUnits(const ManualTimeProvider& clock) {
    return ScreenBeatStep.Ticks() * clock.TimestampFrequency() / TimeSpan::TicksPerSecond;
}

// Started between two steps, the beat's first step is the clock's next one and each after it
// another; what one step of a whole second waits for lands on every other beat.
TEST(ScreenBeatTimerTests, StepsOnTheClocksStepsWheneverItStarted) {
    auto clock = std::make_shared<ManualTimeProvider>();
    clock->Advance(TimeSpan::FromMilliseconds(370));
    ScreenBeatTimer beat(clock);
    EXPECT_TRUE(beat.Running());
    std::vector<std::int64_t> steps;
    QObject::connect(&beat, &ScreenBeatTimer::beatChanged, [&] { steps.push_back(clock->GetTimestamp()); });
    for (int elapsed = 0; elapsed < 2000; elapsed += 10) {
        clock->Advance(TimeSpan::FromMilliseconds(10));
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_EQ(steps.size(), 4U);
    EXPECT_EQ(beat.Beat(), 4);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i] % StepUnits(*clock), 0) << "step " << i;
        if (i > 0) {
            EXPECT_EQ(steps[i] - steps[i - 1], StepUnits(*clock));
        }
    }

    // The waits the timers of the run times and the basis are armed with end on those steps.
    const struct {
        TimeSpan Step;
        TimeSpan AtLeast;
        int Into;  // ms into the current step (of the first half of a second, for whole seconds)
        int Wait;  // ms
    } cases[] = {
        {ScreenBeatStep, TimeSpan(), 130, 370},
        {ScreenBeatStep, TimeSpan(), 0, 500},
        {ScreenBeatStep, TimeSpan::FromMilliseconds(100), 450, 550},
        {ScreenBeatStep, TimeSpan::FromMilliseconds(100), 390, 110},
        {TimeSpan::FromSeconds(1), TimeSpan(), 130, 870},
        {TimeSpan::FromSeconds(1), TimeSpan(), 0, 1000},
    };
    for (const auto& c : cases) {
        const auto from = clock->GetTimestamp() % StepUnits(*clock);
        const auto target = TimeSpan::FromMilliseconds(c.Into).Ticks();
        clock->Advance(TimeSpan::FromTicks((target - from + StepUnits(*clock)) % StepUnits(*clock)));
        // Whole seconds: the grid of one second is every other step.
        const auto second = StepUnits(*clock) * 2;
        if (c.Step == TimeSpan::FromSeconds(1) && clock->GetTimestamp() % second >= StepUnits(*clock)) {
            clock->Advance(ScreenBeatStep);
        }
        EXPECT_EQ(UntilScreenBeat(*clock, c.Step, c.AtLeast), TimeSpan::FromMilliseconds(c.Wait))
            << c.Into << " ms in, step " << c.Step.TotalMilliseconds() << " ms";
    }
}

// Without the program's clock (control tests, the gallery) it never steps, and the pulses keep
// their own time.
TEST(ScreenBeatTimerTests, WithoutAClockItNeverSteps) {
    ScreenBeatTimer beat(nullptr);
    EXPECT_FALSE(beat.Running());
    EXPECT_EQ(beat.Beat(), 0);
}

} // namespace
