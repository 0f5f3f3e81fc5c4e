// A full data folder while a set is open, over the real adapter and two simulated trade servers:
// the ledger refuses the writes that would grow its files, as a real full disk does; the program
// goes on closing at the brokers, keeps what it could not store, says so in the window, and books
// it once there is room again.
#include "E2eBooks.h"
#include "E2eLedgerFaults.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/App/Services/Ledger/LedgerHealthMonitor.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <mutex>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;

// What leaves the program no room in a full folder: a reader of the ledger file (a backup tool,
// a second look at the file) holds a snapshot, so the write-ahead log cannot start over, and the
// log has grown past the room reserved at the opening. Every write the program makes then has to
// make the log longer.
class LogHeldPastItsRoom {
public:
    explicit LogHeldPastItsRoom(const std::string& ledgerPath) : m_reader(ledgerPath), m_writer(ledgerPath) {
        m_reader.SetBusyTimeout(std::chrono::milliseconds(10000));
        m_writer.SetBusyTimeout(std::chrono::milliseconds(10000));
        m_reader.Execute("BEGIN;");
        (void)m_reader.ExecuteScalarInt64("SELECT COUNT(*) FROM sqlite_master;");
        m_writer.Execute("PRAGMA wal_autocheckpoint = 0;");
        m_writer.Execute("CREATE TABLE IF NOT EXISTS scratch (body BLOB);");
        for (int i = 0; i < 6; ++i) m_writer.Execute("INSERT INTO scratch VALUES (zeroblob(1048576));");
    }
    ~LogHeldPastItsRoom() {
        try {
            m_reader.Execute("ROLLBACK;");
        } catch (...) {
            // closing the connection lets the snapshot go all the same
        }
    }
    LogHeldPastItsRoom(const LogHeldPastItsRoom&) = delete;
    LogHeldPastItsRoom& operator=(const LogHeldPastItsRoom&) = delete;

private:
    Norv::Sqlite::Connection m_reader;
    Norv::Sqlite::Connection m_writer;
};

bool Refused(const Norv::Vorerev::App::Services::LedgerHealth& health, Norv::Vorerev::State::LedgerRefusalCause cause) {
    for (const auto& kept : health.Unstored) {
        if (kept.Refusal.Cause == cause && kept.Count > 0) return true;
    }
    return false;
}

// The user stops a hedging set while the data folder is full: both legs are closed at their
// servers all the same, the window's ledger reading names the unstored writes and the full disk,
// and once room returns the ledger holds both closes with the servers' own figures.
TEST(E2eDiskFullTests, ADiskFullDuringASetThenStopKeepsTheClosesAndBooksThemWhenRoomReturns) {
    RunWithDeadline(
        [&] {
            FullDataFolder disk;  // before the program opens its ledger
            Rig rig;
            std::mutex readingMutex;
            Norv::Vorerev::App::Services::LedgerHealth lastReading;
            Norv::Vorerev::App::Services::LedgerHealthMonitor::Sources sources;
            sources.Unstored = [kept = rig.App->KeptWrites] { return kept->All(); };
            Norv::Vorerev::App::Services::LedgerHealthMonitor window(
                rig.Clock, std::move(sources),
                [&](const Norv::Vorerev::App::Services::LedgerHealth& health) {
                    std::lock_guard lock(readingMutex);
                    lastReading = health;
                });
            const auto reading = [&] {
                std::lock_guard lock(readingMutex);
                return lastReading;
            };

            rig.Flat();
            const std::string id = rig.StartInstance(E2eConfig());
            ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
            const std::string setId = id + "-set-1";
            rig.Cross();
            ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksHoldOne(); })) << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] {
                const auto a = rig.Order(setId + "-A");
                const auto b = rig.Order(setId + "-B");
                return a && b && a->Status == "Opened" && b->Status == "Opened";
            })) << rig.Trace();

            std::optional<LogHeldPastItsRoom> held;
            held.emplace(rig.Files().Ledger);
            disk.SetFull(true);
            auto stopped = std::async(std::launch::async, [&] { rig.App->Host->Stop(Engine::StopReason::UserStop); });
            ASSERT_TRUE(rig.Drive([&] { return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
                << rig.Trace();
            stopped.get();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << "the closes went on at the brokers";
            EXPECT_GT(disk.Refused(), 0);
            EXPECT_NE(rig.Order(setId + "-A").value().Status, "Closed") << "the full disk refused the closes' rows";
            ASSERT_TRUE(rig.Drive([&] { return Refused(reading(), Norv::Vorerev::State::LedgerRefusalCause::DiskFull); },
                                  Norv::Base::TimeSpan::FromSeconds(1), 30))
                << "the window says what is unstored, and why";

            // Room again: the kept writes go in on the writer's own timer, with nothing running.
            disk.SetFull(false);
            held.reset();
            ASSERT_TRUE(rig.Drive([&] {
                const auto a = rig.Order(setId + "-A");
                const auto b = rig.Order(setId + "-B");
                return a && b && a->Status == "Closed" && b->Status == "Closed";
            }, Norv::Base::TimeSpan::FromSeconds(1), 120)) << rig.Trace();
            struct Leg {
                std::string Id;
                SimBroker* Broker;
            };
            for (const Leg& leg : {Leg{setId + "-A", rig.BrokerA.get()}, Leg{setId + "-B", rig.BrokerB.get()}}) {
                SCOPED_TRACE(leg.Id);
                const auto order = rig.Order(leg.Id).value();
                const auto closed = leg.Broker->ClosedOrders();
                ASSERT_EQ(closed.size(), 1U);
                EXPECT_EQ(order.ClosePrice, D(closed.front().at("closePrice").get<std::string>()));
                EXPECT_EQ(order.Profit, D(closed.front().at("profit").get<std::string>()));
            }
            EXPECT_EQ(rig.Set(setId).value().Status, "Closed");
            EXPECT_TRUE(rig.WaitUntil([&] { return rig.InstanceStatus(id) == "Finished"; }))
                << rig.InstanceStatus(id) << " stored; the stop's own row was kept too";
            ASSERT_TRUE(rig.Drive([&] { return reading().Unstored.empty(); }, Norv::Base::TimeSpan::FromSeconds(1), 30))
                << "the window's note goes once everything is stored";
            EXPECT_TRUE(rig.App->KeptWrites->All().empty());
            rig.ExpectBooksAgree();
        },
        std::chrono::seconds(180));
}

} // namespace
