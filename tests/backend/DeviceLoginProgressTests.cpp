/*
 * Checks that a progress sink hands device-login reports to its handler later, in order and on the
 * thread that built it, and that reports still queued when it is destroyed are lost. The tests
 * pump the event loop before they look, since nothing is delivered until it runs. The last test
 * ties phases to their numbers and names in both directions.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginPhase.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginProgress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Norv::Vorerev::Auth::Identity {
namespace {

TEST(DeviceLoginProgressTest, ReportsReachTheHandlerLaterInOrderOnTheThreadThatMadeTheSink) {
    std::vector<DeviceLoginPhase> seen;
    std::vector<std::thread::id> threads;
    DeviceLoginProgress progress([&](DeviceLoginPhase phase) {
        seen.push_back(phase);
        threads.push_back(std::this_thread::get_id());
    });

    progress.Report(DeviceLoginPhase::WaitingForApproval);
    EXPECT_TRUE(seen.empty()) << "the report ran inside Report";
    std::thread worker([&] {
        progress.Report(DeviceLoginPhase::WaitingForApproval);
        progress.Report(DeviceLoginPhase::Expired);
    });
    // Joining first puts both worker reports in the queue before the pump, so three are due: one
    // from here and two from the worker. The vectors need no lock because the handler runs on this
    // thread.
    worker.join();
    ASSERT_TRUE(Testing::PumpUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<DeviceLoginPhase>{DeviceLoginPhase::WaitingForApproval,
                                                   DeviceLoginPhase::WaitingForApproval, DeviceLoginPhase::Expired}));
    for (const auto id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(DeviceLoginProgressTest, ReportsStillQueuedWhenTheSinkGoesAreDropped) {
    int calls = 0;
    {
        DeviceLoginProgress progress([&](DeviceLoginPhase) { ++calls; });
        progress.Report(DeviceLoginPhase::Cancelled);
    }
    // The predicate never holds, so this pumps for the full 30 ms and gives a leftover report time
    // to arrive.
    Testing::PumpUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(DeviceLoginProgress(nullptr), Norv::Base::ArgumentNullException);
}

TEST(DeviceLoginPhaseTest, MembersKeepTheirNumbersAndNames) {
    struct Case {
        DeviceLoginPhase Phase;
        int Number;
        const char* Name;
    };
    const Case cases[] = {
        {DeviceLoginPhase::Initializing, 0, "Initializing"}, {DeviceLoginPhase::WaitingForApproval, 1, "WaitingForApproval"},
        {DeviceLoginPhase::Approved, 2, "Approved"},         {DeviceLoginPhase::Expired, 3, "Expired"},
        {DeviceLoginPhase::Cancelled, 4, "Cancelled"},       {DeviceLoginPhase::Failed, 5, "Failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.Phase), c.Number);
        EXPECT_EQ(ToString(c.Phase), c.Name);
        EXPECT_EQ(ParseDeviceLoginPhase(c.Name), c.Phase);
    }
    // Matching is by exact letter case: "Expired" parses, "expired" does not.
    EXPECT_EQ(ParseDeviceLoginPhase("expired"), std::nullopt);
    EXPECT_EQ(ToString(static_cast<DeviceLoginPhase>(42)), "");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Identity
