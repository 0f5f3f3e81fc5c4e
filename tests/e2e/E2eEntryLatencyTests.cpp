// How long an entry takes end to end: from the quote that crosses the band to both orders filled
// by their servers, as the platforms see the fills. Measured on the steady clock, never used to
// decide anything; printed once for the closing note, with the servers executing at once and with
// 20 ms of their own latency (their timers on real time).
#include "E2eFixture.h"

#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;

constexpr int EntriesPerLatency = 5;

double MedianMs(std::vector<SteadyClock::duration> samples) {
    std::sort(samples.begin(), samples.end());
    const auto n = samples.size();
    const auto middle = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return std::chrono::duration<double, std::milli>(middle).count();
}

// Runs an endless instance through `count` full cycles and returns the entry times.
std::vector<SteadyClock::duration> MeasureEntries(TimeSpan latency, int count) {
    std::vector<SteadyClock::duration> samples;
    Rig rig(latency);
    rig.Flat();
    const auto id = rig.StartInstance(E2eConfig(Engine::ExecutionMode::Infinite));
    EXPECT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
    EXPECT_TRUE(rig.KnowsBothSides()) << rig.Trace();
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE("entry " + std::to_string(n));
        const auto seenA = rig.App->A->Fills().size();
        const auto seenB = rig.App->B->Fills().size();
        const auto crossedAt = rig.CrossWhenIdle();
        const bool filled = rig.WaitUntil(
            [&] { return rig.App->A->Fills().size() > seenA && rig.App->B->Fills().size() > seenB; });
        EXPECT_TRUE(filled) << rig.Trace();
        if (!filled) break;
        const auto lastFill = std::max(rig.App->A->Fills()[seenA].At, rig.App->B->Fills()[seenB].At);
        samples.push_back(lastFill - crossedAt);

        const std::string setId = id + "-set-" + std::to_string(n);
        EXPECT_TRUE(rig.WaitUntil([&] {
            const auto row = rig.Set(setId);
            return rig.App->Status() == Status::Hedging && row && row->EntryBasisPoints;
        })) << rig.Trace();
        rig.Profitable();
        EXPECT_TRUE(rig.DriveToStatus(Status::Cooldown)) << rig.Trace();
        EXPECT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
        rig.Flat();
        EXPECT_TRUE(rig.DriveToStatus(Status::WaitingEntry)) << rig.Trace();
    }
    rig.App->Host->Stop(Engine::StopReason::UserStop);
    EXPECT_FALSE(rig.App->Host->IsRunning());
    rig.ExpectBooksAgree();
    return samples;
}

TEST(E2eEntryLatencyTests, EntryLatencyWithoutAndWithServerLatency) {
    RunWithDeadline(
        [] {
            const auto immediate = MeasureEntries(TimeSpan::Zero(), EntriesPerLatency);
            const auto delayed = MeasureEntries(TimeSpan::FromMilliseconds(20), EntriesPerLatency);
            ASSERT_EQ(immediate.size(), static_cast<std::size_t>(EntriesPerLatency));
            ASSERT_EQ(delayed.size(), static_cast<std::size_t>(EntriesPerLatency));
            const double zeroMs = MedianMs(immediate);
            const double twentyMs = MedianMs(delayed);
            std::ostringstream line;
            line << std::fixed << std::setprecision(1) << "e2e entry latency: median " << zeroMs
                 << " ms (latency 0 ms), " << twentyMs << " ms (latency 20 ms)";
            std::cout << line.str() << std::endl;
            // Each order waits out its server's latency before it fills.
            EXPECT_GE(twentyMs, 20.0);
        },
        std::chrono::seconds(120));
}

} // namespace
