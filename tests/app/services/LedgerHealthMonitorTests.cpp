#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/Ledger/LedgerHealthMonitor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

namespace {

using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Vorerev::App::Services::LedgerHealth;
using Norv::Vorerev::App::Services::LedgerHealthMonitor;
using Norv::Vorerev::Engine::UnstoredLedgerWrites;
using Norv::Vorerev::State::LedgerRefusal;
using Norv::Vorerev::State::LedgerRefusalCause;
using Norv::Vorerev::State::StateStorageShortfall;

// What the ledger writers and the store would say, as the test sets it.
struct LedgerStandIn {
    // Held by the source functions while they copy a field out and by the tests while they change
    // one with a monitor running.
    std::mutex Lock;
    std::vector<UnstoredLedgerWrites> Unstored;
    std::optional<LedgerRefusal> Damage;
    std::optional<StateStorageShortfall> Shortfall;

    LedgerHealthMonitor::Sources Sources() {
        LedgerHealthMonitor::Sources sources;
        sources.Unstored = [this] { std::lock_guard g(Lock); return Unstored; };
        sources.Damage = [this] { std::lock_guard g(Lock); return Damage; };
        sources.Shortfall = [this] { std::lock_guard g(Lock); return Shortfall; };
        return sources;
    }
};

class LedgerHealthMonitorTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimeProvider> Clock =
        std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 5, 8, 6, 0, 0));
    LedgerStandIn Ledger;
    std::mutex ReadingsLock;
    std::vector<LedgerHealth> Readings;

    // The callback writes into the fixture, so the monitor must end first; each test keeps it in a
    // local variable, which does. Every reading is stored, sound or not, so the count equals the
    // number of callbacks.
    std::unique_ptr<LedgerHealthMonitor> Start() {
        return std::make_unique<LedgerHealthMonitor>(Clock, Ledger.Sources(), [this](const LedgerHealth& health) {
            std::lock_guard g(ReadingsLock);
            Readings.push_back(health);
        });
    }
    // With no readings this gives a default LedgerHealth, so tests assert ReadingCount before they
    // rely on it.
    LedgerHealth Last() {
        std::lock_guard g(ReadingsLock);
        return Readings.empty() ? LedgerHealth{} : Readings.back();
    }
    std::size_t ReadingCount() {
        std::lock_guard g(ReadingsLock);
        return Readings.size();
    }
};

TEST_F(LedgerHealthMonitorTest, AKeptWriteIsReportedWithItsCauseAndGoesWhenStored) {
    auto monitor = Start();
    // Advancing by zero delivers the first reading without using up any of the period, so the next
    // is due exactly one Period later.
    Clock->Advance(Norv::Base::TimeSpan::FromSeconds(0));
    ASSERT_EQ(ReadingCount(), 1U);
    EXPECT_TRUE(Last().IsSound());

    UnstoredLedgerWrites kept;
    kept.InstanceId = "inst-1";
    // Count and Refusals differ, so a mix-up of the two would fail the comparison below.
    kept.Count = 3;
    kept.Refusal = LedgerRefusal{LedgerRefusalCause::DiskFull, "database or disk is full"};
    kept.Refusals = 2;
    kept.FirstRefusedAt = Clock->GetUtcNow();
    {
        std::lock_guard g(Ledger.Lock);
        Ledger.Unstored = {kept};
    }
    // Nothing is read before the next period.
    Clock->Advance(LedgerHealthMonitor::Period - Norv::Base::TimeSpan::FromMilliseconds(1));
    // One millisecond short of the period, the last reading is still the old sound one although
    // the source has changed. The next step completes the period.
    EXPECT_TRUE(Last().IsSound());
    Clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(1));
    ASSERT_EQ(Last().Unstored.size(), 1U);
    EXPECT_EQ(Last().Unstored[0], kept);
    EXPECT_FALSE(Last().IsSound());
    EXPECT_EQ(monitor->Current(), Last());

    {
        std::lock_guard g(Ledger.Lock);
        Ledger.Unstored.clear();
    }
    // The trouble does not stick: one period after the source empties, both the callback and
    // Current() are sound again.
    Clock->Advance(LedgerHealthMonitor::Period);
    EXPECT_TRUE(Last().IsSound());
    EXPECT_TRUE(monitor->Current().IsSound());
}

TEST_F(LedgerHealthMonitorTest, ATooSmallDataFolderAndDamageAreReportedFromTheFirstReading) {
    {
        std::lock_guard g(Ledger.Lock);
        // Set before the monitor starts, so the very first reading must already carry both.
        Ledger.Shortfall = StateStorageShortfall{"/data/vorerev", 1'000'000, 9'437'184};
        Ledger.Damage = LedgerRefusal{LedgerRefusalCause::Damaged, "database disk image is malformed"};
    }
    auto monitor = Start();
    Clock->Advance(Norv::Base::TimeSpan::FromSeconds(0));
    ASSERT_EQ(ReadingCount(), 1U);
    EXPECT_EQ(Last().Shortfall, Ledger.Shortfall);
    EXPECT_EQ(Last().Damage, Ledger.Damage);
    EXPECT_TRUE(Last().Unstored.empty());
}

TEST_F(LedgerHealthMonitorTest, NoReadingFollowsTheMonitorsEnd) {
    auto monitor = Start();
    Clock->Advance(Norv::Base::TimeSpan::FromSeconds(0));
    monitor.reset();
    // Three more periods would bring further readings if the timer outlived the monitor; the count
    // stays at the one taken before the reset.
    Clock->Advance(LedgerHealthMonitor::Period * 3);
    EXPECT_EQ(ReadingCount(), 1U);
}

} // namespace
