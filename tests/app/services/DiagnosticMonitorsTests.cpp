/*
 * Drives two diagnostics monitors with a clock that moves only when told to and reads their
 * findings back from a capturing logger. The heartbeat tests alternate beats with silent stretches
 * and check which event id, level and elapsed time each stretch produces. One test runs the real
 * Qt timer instead, so it needs an event loop on the test thread. The subscription test holds a
 * known number of hub subscriptions and checks the count logged once a minute.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DispatcherHeartbeatMonitor.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SubscriptionLeakMonitor.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::App::Services::Diagnostics;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;

// Declares the clock and the log before the monitor because the monitor's initializer takes both;
// moving it up would hand it pointers not yet set.
class HeartbeatTest : public ::testing::Test {
protected:
    // The UI thread beats now and every 250 ms for the given time.
    void Busy(int ms) {
        monitor.Beat();
        // Whole 250 ms steps, so a time that is not a multiple rounds up: 900 would advance the
        // clock by 1000 ms.
        for (int t = 0; t < ms; t += 250) {
            clock->Advance(TimeSpan::FromMilliseconds(250));
            monitor.Beat();
        }
    }
    // The UI thread does not beat for the given time.
    void Stall(int ms) {
        // Small steps let checks driven by the clock run during the stall instead of after one big
        // jump.
        for (int t = 0; t < ms; t += 50) clock->Advance(TimeSpan::FromMilliseconds(50));
    }
    struct Line {
        int Id;
        LogLevel Level;
        double ElapsedMs;
    };
    std::vector<Line> Lines() const {
        std::vector<Line> lines;
        for (const auto& entry : log->Entries()) {
            // The number starts five characters after " for " begins. For "busy for 1200 ms."
            // std::stod reads 1200 and stops at the space, so each message has to keep that
            // wording.
            lines.push_back({entry.EventId.Id, entry.Level, std::stod(entry.Message.substr(entry.Message.find(" for ") + 5))});
        }
        return lines;
    }

    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15, 9));
    std::shared_ptr<Norv::Testing::CapturingLogger> log =
        std::make_shared<Norv::Testing::CapturingLogger>(DispatcherHeartbeatMonitor::LoggerCategory);
    DispatcherHeartbeatMonitor monitor{clock, log};
};

TEST_F(HeartbeatTest, AStallBelowOneSecondIsNotReported) {
    Busy(1000);
    // Busy beats before it moves the clock, so the longest gap between beats here is exactly 900
    // ms.
    Stall(900);
    Busy(1000);
    EXPECT_EQ(log->Count(), 0U);
}

TEST_F(HeartbeatTest, AStallOfOneAndAHalfSecondsGivesOneInformationLine) {
    Busy(500);
    Stall(1500);
    Busy(2000);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].Id, 9103);
    EXPECT_EQ(lines[0].Level, LogLevel::Information);
    // The line may come at any check between the one-second limit and the beat that ends the stall
    // at 1500 ms.
    EXPECT_GE(lines[0].ElapsedMs, 1000);
    EXPECT_LE(lines[0].ElapsedMs, 1500);
    EXPECT_EQ(log->Entries()[0].Message, "UI dispatcher was briefly busy for " +
                                             std::to_string(static_cast<int>(lines[0].ElapsedMs)) + " ms.");
}

TEST_F(HeartbeatTest, ALongStallIsReportedAboutEverySecondAsWarningsAfterTheFirst) {
    Busy(500);
    Stall(4200);
    Busy(2000);
    const auto lines = Lines();
    // Lines at 1000, 2000, 3000 and 4000 ms give four; lines at 1250, 2500 and 3750 ms give three.
    // Both fit in 4200 ms.
    ASSERT_GE(lines.size(), 3U);
    ASSERT_LE(lines.size(), 4U);
    EXPECT_EQ(lines[0].Id, 9103);
    EXPECT_GE(lines[0].ElapsedMs, 1000);
    EXPECT_LE(lines[0].ElapsedMs, 1250);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Id, 9101);
        EXPECT_EQ(lines[i].Level, LogLevel::Warning);
        EXPECT_GE(lines[i].ElapsedMs - lines[i - 1].ElapsedMs, 1000);
    }
    // The first line is at least 1000 ms and the next at least 1000 ms later, so the second figure
    // has to begin with 2.
    EXPECT_NE(log->Entries()[1].Message.find("stalled for 2"), std::string::npos) << log->Entries()[1].Message;
}

TEST_F(HeartbeatTest, EachOfTwoStallsIsReportedOnItsOwn) {
    Busy(500);
    Stall(1300);
    // This one beat splits 2600 silent milliseconds into two stalls. Without it the second line
    // would be the follow-up warning 9101, not a fresh 9103.
    monitor.Beat();
    Stall(1300);
    Busy(1000);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].Id, 9103);
    EXPECT_EQ(lines[1].Id, 9103);
}

TEST_F(HeartbeatTest, DisposalStopsTheChecks) {
    monitor.Dispose();
    Stall(3000);
    EXPECT_EQ(log->Count(), 0U);
    // A second disposal has to be harmless.
    monitor.Dispose();
}

TEST(HeartbeatEventLoopTest, TheQtTimerBeatsWhileTheEventLoopRuns) {
    auto clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15, 9));
    auto log = std::make_shared<Norv::Testing::CapturingLogger>(DispatcherHeartbeatMonitor::LoggerCategory);
    DispatcherHeartbeatMonitor monitor(clock, log);
    clock->Advance(TimeSpan::FromMilliseconds(900));
    // Let the UI timer tick on this thread's event loop (it stamps the clock's 900 ms).
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The clock now stands 1500 ms after construction but only 600 ms after the timer's beat.
    clock->Advance(TimeSpan::FromMilliseconds(600));
    EXPECT_EQ(log->Count(), 0U) << "without the beat the age would be 1.5 s";

    // Disposed from another thread: the timer is stopped on its own thread later.
    std::async(std::launch::async, [&] { monitor.Dispose(); }).get();
    // Keeps this thread's event loop running so that the stop can take place before the monitor
    // goes out of scope.
    wall.restart();
    while (wall.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(SubscriptionLeakMonitorTest, LogsTheLiveSubscriptionCountEveryMinute) {
    auto clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 12, 15, 9));
    auto log = std::make_shared<Norv::Testing::CapturingLogger>(SubscriptionLeakMonitor::LoggerCategory);
    // Subscriptions held elsewhere in the process may already be counted, so the expected figures
    // are relative to this one.
    const std::int64_t before = Norv::Vorerev::App::Services::LiveSubscriptionCount();
    Norv::Vorerev::App::Services::AppObservableHub<int> hub;
    std::vector<Norv::Base::Subscription> subscriptions;
    for (int i = 0; i < 12; ++i) subscriptions.push_back(hub.Subscribe([](const int&) {}));

    SubscriptionLeakMonitor monitor(clock, log);
    clock->Advance(TimeSpan::FromSeconds(59));
    EXPECT_EQ(log->Count(), 0U);
    clock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_EQ(log->Count(), 1U);
    EXPECT_EQ(log->Entries()[0].EventId.Id, 9102);
    EXPECT_EQ(log->Entries()[0].Level, LogLevel::Information);
    EXPECT_EQ(log->Entries()[0].Message, "alive subscriptions: " + std::to_string(before + 12));

    // Destroys ten of the twelve subscription handles, which ends those subscriptions; the next
    // line reports before + 2.
    subscriptions.resize(2);
    clock->Advance(TimeSpan::FromSeconds(60));
    ASSERT_EQ(log->Count(), 2U);
    EXPECT_EQ(log->Entries()[1].Message, "alive subscriptions: " + std::to_string(before + 2));
    monitor.Dispose();
    // Two full periods pass, so a timer that was still running would have added lines.
    clock->Advance(TimeSpan::FromSeconds(120));
    EXPECT_EQ(log->Count(), 2U);
}

} // namespace
