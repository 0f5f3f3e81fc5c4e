#include "StateTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Core/StateException.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/StateMigrationRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <random>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Norv::Base::Instant;
using Norv::Sqlite::Connection;
using Norv::Testing::CapturingLogger;
using Norv::Testing::TempDir;
using Norv::Vorerev::State::StateDb;
using Norv::Vorerev::State::StateDbEnvironment;
using Norv::Vorerev::State::StateOptions;
using Norv::Vorerev::State::StateRecoveryNotice;
using namespace Norv::Vorerev::State::Testing;

const Instant FirstRun = Instant::FromUtc(2024, 5, 1, 8, 0, 0);
const Instant SecondRun = Instant::FromUtc(2024, 5, 2, 8, 0, 0);
const Instant ThirdRun = Instant::FromUtc(2024, 5, 3, 8, 0, 0);
const Instant DamagedRun = Instant::FromUtc(2024, 5, 4, 9, 30, 15);
constexpr std::size_t PageBytes = 4096;

void AddAccount(Connection& c, const std::string& id, std::size_t nameLength = 1) {
    c.Execute("INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, created_at, updated_at)"
              " VALUES ('" + id + "', '" + std::string(nameLength, 'n') + "', 'C', 'mt4', 's', '1', 't', 't');");
}

// The marker accounts a ledger holds, in order ("" for none).
std::string Markers(Connection& c) {
    return c.ExecuteScalarText("SELECT group_concat(id, ',') FROM (SELECT id FROM broker_accounts"
                               " WHERE id IN ('first', 'later', 'third') ORDER BY id);")
        .value_or("");
}

void Resize(const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); }

void OverwritePage(const fs::path& file, std::size_t page, std::mt19937& random) {
    std::string bytes = ReadBytes(file);
    ASSERT_LE(page * PageBytes, bytes.size());
    for (std::size_t i = (page - 1) * PageBytes; i < page * PageBytes; ++i) bytes[i] = static_cast<char>(random());
    WriteBytes(file, bytes);
}

std::size_t Pages(const fs::path& file) { return static_cast<std::size_t>(fs::file_size(file)) / PageBytes; }

// A leaf page of the accounts table: the first child named by its interior root page.
std::size_t AccountsLeafPage(const fs::path& file) {
    std::size_t root = 0;
    {
        Connection c(file.string(), Norv::Sqlite::OpenFlags::ReadOnly);
        root = static_cast<std::size_t>(Scalar(c, "SELECT rootpage FROM sqlite_master WHERE name = 'broker_accounts';"));
    }
    const std::string bytes = ReadBytes(file);
    const auto at = [&](std::size_t offset) { return static_cast<unsigned char>(bytes[(root - 1) * PageBytes + offset]); };
    if (at(0) != 0x05) return root;   // a single page: the root is the leaf
    const std::size_t cell = (std::size_t{at(12)} << 8) | at(13);
    return (std::size_t{at(cell)} << 24) | (std::size_t{at(cell + 1)} << 16) | (std::size_t{at(cell + 2)} << 8) | at(cell + 3);
}

class StateDbRecovery : public ::testing::Test {
protected:
    std::unique_ptr<StateDb> Open(Instant now, StateOptions options = {}) {
        clock->SetUtcNow(now);
        StateDbEnvironment environment;
        environment.Clock = clock;
        if (door) environment.RunOpeningCheck = door->Runner();
        environment.CheckInsideOpening = door == nullptr;
        environment.DamageFoundInUse = damageSink;
        return std::make_unique<StateDb>(options, (dir / "state.db").string(), logger, environment);
    }
    void Run(Instant now, const std::function<void(Connection&)>& work) {
        auto db = Open(now);
        db->Execute([&](Connection& c, std::stop_token) { work(c); });
    }
    // Three clean runs: the first writes the account "first" and enough others to fill pages,
    // the second (copy of "first" at SecondRun) adds "later", the third (copy of both at
    // ThirdRun, the second's copy kept as the older one) adds "third".
    void ThreeRuns() {
        Run(FirstRun, [](Connection& c) {
            AddAccount(c, "first");
            for (int i = 0; i < 300; ++i) AddAccount(c, "filler-" + std::to_string(i), 200);
        });
        Run(SecondRun, [](Connection& c) { AddAccount(c, "later"); });
        Run(ThirdRun, [](Connection& c) { AddAccount(c, "third"); });
    }
    // A run at `at` commits "in-the-log" and stops with it still only in the log: the files are
    // put back as they were while it ran, so closing it cannot fold the log in.
    void StopWithACommitOnlyInTheLog(Instant at) {
        {
            auto db = Open(at);
            db->Execute([](Connection& c, std::stop_token) {
                c.Execute("PRAGMA wal_autocheckpoint = 0;");
                AddAccount(c, "in-the-log");
            });
            fs::create_directory(dir / "snapshot");
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::copy_file(dir / (std::string("state.db") + suffix), dir / "snapshot" / (std::string("state.db") + suffix));
        }
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::copy_file(dir / "snapshot" / (std::string("state.db") + suffix), dir / (std::string("state.db") + suffix),
                          fs::copy_options::overwrite_existing);
    }
    void TearDownFiles() {
        for (const auto& entry : fs::directory_iterator(dir.Path())) fs::remove_all(entry.path());
        logger = std::make_shared<CapturingLogger>();
        clock = std::make_shared<Norv::Base::ManualTimeProvider>(FirstRun);
    }
    std::string Stamped() const { return (dir / "state.db.failed.20240504093015.bak").string(); }
    std::int64_t VersionOf(const fs::path& file) const {
        Connection c(file.string(), Norv::Sqlite::OpenFlags::ReadOnly);
        return Scalar(c, "PRAGMA user_version;");
    }

    // Set by a test that holds the check and copy after the opening; in line otherwise.
    OpeningCheckDoor* door = nullptr;
    std::function<void(const Norv::Vorerev::State::LedgerRefusal&)> damageSink;

    TempDir dir;
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock = std::make_shared<Norv::Base::ManualTimeProvider>(FirstRun);
};

TEST_F(StateDbRecovery, SoundOpeningsKeepTwoGenerationsOfOnlineCopies) {
    ThreeRuns();
    Connection newer((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    Connection older((dir / "state.db.bak.1").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    EXPECT_EQ(Markers(newer), "first,later");
    EXPECT_EQ(Markers(older), "first");
    EXPECT_EQ(newer.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(Mode(dir / "state.db.bak"), 0600U);
    EXPECT_EQ(Mode(dir / "state.db.bak.1"), 0600U);
    EXPECT_FALSE(fs::exists(dir / "state.db.bak.partial"));
    EXPECT_TRUE(logger->ByEventId(0).empty());
}

TEST_F(StateDbRecovery, TheStartupCopyHoldsWhatOnlyTheLogHolds) {
    ThreeRuns();
    // The last run's commit is still only in the log when the program stops.
    StopWithACommitOnlyInTheLog(DamagedRun);
    auto db = Open(DamagedRun + Norv::Base::TimeSpan::FromSeconds(1));
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Scalar(c, "SELECT count(*) FROM broker_accounts WHERE id = 'in-the-log';"); }), 1);
    EXPECT_FALSE(db->TakeRecoveryNotice());
    Connection copy((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    EXPECT_EQ(Scalar(copy, "SELECT count(*) FROM broker_accounts WHERE id = 'in-the-log';"), 1);
}

// What a damaged ledger becomes, for each kind of damage and each set of copies left.
TEST_F(StateDbRecovery, DamagedLedgersAreKeptAsideAndTheNewestSoundCopyTakesTheirPlace) {
    struct Case {
        const char* Name;
        std::function<void(const fs::path& main)> Damage;
        // Done to the copies after the three runs: a copy removed or cut in half.
        std::function<void(const fs::path& dir)> Copies;
        std::string ExpectedMarkers;
        std::optional<Instant> ExpectedCopyTime;   // none: a new ledger
    };
    const auto keepCopies = [](const fs::path&) {};
    const auto cutInHalf = [](const fs::path& file) { Resize(file, fs::file_size(file) / 2); };
    const auto randomPages = [](const fs::path& file) {
        std::mt19937 random(20240504);
        std::uniform_int_distribution<std::size_t> page(2, Pages(file));
        for (int i = 0; i < 3; ++i) OverwritePage(file, page(random), random);
    };
    const auto oneTablePage = [](const fs::path& file) {
        std::mt19937 random(7);
        OverwritePage(file, AccountsLeafPage(file), random);
    };
    const auto emptied = [](const fs::path& file) { Resize(file, 0); };
    const auto noCopies = [](const fs::path& d) {
        fs::remove(d / "state.db.bak");
        fs::remove(d / "state.db.bak.1");
    };
    const auto newerCopyCut = [](const fs::path& d) { Resize(d / "state.db.bak", fs::file_size(d / "state.db.bak") / 2); };
    const auto bothCopiesCut = [](const fs::path& d) {
        for (const char* name : {"state.db.bak", "state.db.bak.1"}) Resize(d / name, fs::file_size(d / name) / 2);
    };

    const std::vector<Case> cases = {
        {"cut in half", cutInHalf, keepCopies, "first,later", ThirdRun},
        {"random pages", randomPages, keepCopies, "first,later", ThirdRun},
        {"one table's page", oneTablePage, keepCopies, "first,later", ThirdRun},
        {"emptied beside its copies", emptied, keepCopies, "first,later", ThirdRun},
        {"newer copy damaged too", cutInHalf, newerCopyCut, "first", SecondRun},
        {"no copy", cutInHalf, noCopies, "", std::nullopt},
        {"every copy damaged", oneTablePage, bothCopiesCut, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDownFiles();
        ThreeRuns();
        c.Damage(dir / "state.db");
        c.Copies(dir.Path());
        const std::string damagedBytes = ReadBytes(dir / "state.db");
        const std::string newerCopy = ReadBytes(dir / "state.db.bak");
        const std::string olderCopy = ReadBytes(dir / "state.db.bak.1");

        auto db = Open(DamagedRun);
        EXPECT_EQ(db->Execute([](Connection& conn, std::stop_token) { return Markers(conn); }), c.ExpectedMarkers);
        EXPECT_EQ(db->Execute([](Connection& conn, std::stop_token) { return Norv::Vorerev::State::StateMigrationRunner::GetUserVersion(conn); }), 11);
        EXPECT_EQ(db->Execute([](Connection& conn, std::stop_token) { return conn.ExecuteScalarText("PRAGMA integrity_check;"); }), "ok");

        // Kept, byte for byte, and never deleted; the copies are as they were.
        EXPECT_EQ(ReadBytes(Stamped()), damagedBytes);
        EXPECT_EQ(Mode(Stamped()), 0600U);
        EXPECT_EQ(ReadBytes(dir / "state.db.bak"), newerCopy);
        EXPECT_EQ(ReadBytes(dir / "state.db.bak.1"), olderCopy);
        EXPECT_FALSE(fs::exists(dir / "state.db.restoring"));

        const auto notice = db->TakeRecoveryNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->What, c.ExpectedCopyTime ? StateRecoveryNotice::Outcome::RestoredFromCopy
                                                   : StateRecoveryNotice::Outcome::NewLedger);
        EXPECT_EQ(notice->CopyTakenAt, c.ExpectedCopyTime);
        EXPECT_EQ(notice->DamagedFilePath, Stamped());
        EXPECT_FALSE(db->TakeRecoveryNotice());   // told once
        auto entry = logger->Single(0);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->Level, Norv::Base::LogLevel::Error);
        EXPECT_NE(entry->Message.find(Stamped()), std::string::npos);
        db.reset();

        // The next start finds a sound ledger: no notice, and a copy of it joins the generations.
        auto next = Open(DamagedRun + Norv::Base::TimeSpan::FromHours(1));
        EXPECT_EQ(next->Execute([](Connection& conn, std::stop_token) { return Markers(conn); }), c.ExpectedMarkers);
        EXPECT_FALSE(next->TakeRecoveryNotice());
    }
}

TEST_F(StateDbRecovery, ALedgerDamagedWithCommitsInItsLogIsKeptWithItsLog) {
    ThreeRuns();
    // The program stopped with a commit only in the log; then the main file was cut in half.
    StopWithACommitOnlyInTheLog(DamagedRun - Norv::Base::TimeSpan::FromHours(1));
    Resize(dir / "state.db", fs::file_size(dir / "state.db") / 2);
    const std::string log = ReadBytes(dir / "state.db-wal");

    auto db = Open(DamagedRun);
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Markers(c); }), "first,later,third");
    const auto notice = db->TakeRecoveryNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->What, StateRecoveryNotice::Outcome::RestoredFromCopy);
    EXPECT_EQ(ReadBytes(Stamped() + "-wal"), log);
    // The new ledger's log is its own.
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Scalar(c, "SELECT count(*) FROM broker_accounts WHERE id = 'in-the-log';"); }), 0);
}

// A ledger with nothing to migrate is in use before it is checked and copied; the copy then
// holds what was checked, what the first operations wrote included or not, never a mix.
TEST_F(StateDbRecovery, AnOpeningWithNothingToMigrateWaitsNeitherForTheCheckNorForTheCopy) {
    ThreeRuns();
    const std::string newerCopy = ReadBytes(dir / "state.db.bak");
    const std::string olderCopy = ReadBytes(dir / "state.db.bak.1");
    OpeningCheckDoor held;
    door = &held;
    auto db = Open(DamagedRun);
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Markers(c); }), "first,later,third");
    db->Execute([](Connection& c, std::stop_token) { AddAccount(c, "fourth"); });
    EXPECT_EQ(held.Waiting(), 1U);
    EXPECT_EQ(ReadBytes(dir / "state.db.bak"), newerCopy);
    EXPECT_EQ(ReadBytes(dir / "state.db.bak.1"), olderCopy);

    held.RunAll();
    Connection copy((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    EXPECT_EQ(Scalar(copy, "SELECT count(*) FROM broker_accounts WHERE id IN ('first', 'later', 'third', 'fourth');"), 4);
    EXPECT_EQ(copy.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(ReadBytes(dir / "state.db.bak.1"), newerCopy);
    EXPECT_FALSE(fs::exists(dir / "state.db.bak.partial"));
    EXPECT_FALSE(db->TakeRecoveryNotice());
}

// Damage an operation meets before the check after the opening has run is found there and then:
// the sink (what holds the instances' new sets) and the window's notice are told once, whatever
// meets it again, the check included, and the next start recovers from the good copy.
TEST_F(StateDbRecovery, DamageAnOperationMeetsIsToldOnceAndRecoveredAtTheNextStart) {
    ThreeRuns();
    std::mt19937 random(11);
    OverwritePage(dir / "state.db", AccountsLeafPage(dir / "state.db"), random);
    std::vector<Norv::Vorerev::State::LedgerRefusal> told;
    std::mutex toldMutex;
    damageSink = [&](const Norv::Vorerev::State::LedgerRefusal& damage) {
        std::lock_guard lock(toldMutex);
        told.push_back(damage);
    };
    OpeningCheckDoor held;
    door = &held;
    auto db = Open(DamagedRun);
    std::atomic<int> noticed{0};
    db->SetRecoveryNoticeListener([&noticed] { ++noticed; });
    const auto readAccounts = [&] {
        db->Execute([](Connection& conn, std::stop_token) { (void)Scalar(conn, "SELECT sum(length(display_name)) FROM broker_accounts;"); });
    };
    EXPECT_THROW(readAccounts(), Norv::Sqlite::SqliteException);
    {
        std::lock_guard lock(toldMutex);
        ASSERT_EQ(told.size(), 1U);
        EXPECT_EQ(told.front().Cause, Norv::Vorerev::State::LedgerRefusalCause::Damaged);
        EXPECT_FALSE(told.front().Message.empty());
    }
    EXPECT_EQ(noticed.load(), 1);
    const auto notice = db->TakeRecoveryNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->What, StateRecoveryNotice::Outcome::DamagedInUse);
    EXPECT_TRUE(fs::exists(dir / StateDb::DamagedMarkerFileName));

    EXPECT_THROW(readAccounts(), Norv::Sqlite::SqliteException);
    held.RunAll();
    {
        std::lock_guard lock(toldMutex);
        EXPECT_EQ(told.size(), 1U);
    }
    EXPECT_EQ(noticed.load(), 1);
    db.reset();

    door = nullptr;
    auto restarted = Open(DamagedRun);
    EXPECT_EQ(restarted->Execute([](Connection& conn, std::stop_token) { return Markers(conn); }), "first,later");
    const auto recovered = restarted->TakeRecoveryNotice();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->What, StateRecoveryNotice::Outcome::RestoredFromCopy);
}

// A migration changes the ledger, and the copy is what undoes one gone wrong: check, copy and
// migration run in that order inside the opening, and nothing is left for later.
TEST_F(StateDbRecovery, AMigrationWaitsForTheCheckAndItsCopy) {
    ThreeRuns();
    Run(ThirdRun + Norv::Base::TimeSpan::FromHours(1), [](Connection& c) { c.Execute("PRAGMA user_version = 9;"); });
    OpeningCheckDoor held;
    door = &held;
    auto db = Open(DamagedRun);
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Norv::Vorerev::State::StateMigrationRunner::GetUserVersion(c); }), 11);
    EXPECT_EQ(held.Waiting(), 0U);
    EXPECT_EQ(VersionOf(dir / "state.db.bak"), 9);
    Connection copy((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    EXPECT_EQ(Markers(copy), "first,later,third");
}

// Damage the opening did not look for is found by the check after it: the good copies stay as
// they were, the user is told at once, and the next start recovers before anything runs.
TEST_F(StateDbRecovery, DamageFoundAfterTheOpeningIsToldAndRecoveredAtTheNextStart) {
    ThreeRuns();
    std::mt19937 random(7);
    OverwritePage(dir / "state.db", AccountsLeafPage(dir / "state.db"), random);
    const std::string damagedBytes = ReadBytes(dir / "state.db");
    const std::string newerCopy = ReadBytes(dir / "state.db.bak");
    const std::string olderCopy = ReadBytes(dir / "state.db.bak.1");

    OpeningCheckDoor held;
    door = &held;
    auto db = Open(DamagedRun);
    std::atomic<int> told{0};
    db->SetRecoveryNoticeListener([&told] { ++told; });
    EXPECT_EQ(db->Execute([](Connection& conn, std::stop_token) { return Scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'broker_accounts';"); }), 1);
    EXPECT_FALSE(db->TakeRecoveryNotice());
    ASSERT_EQ(held.Waiting(), 1U);

    held.RunAll();
    EXPECT_EQ(told.load(), 1);
    const auto notice = db->TakeRecoveryNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->What, StateRecoveryNotice::Outcome::DamagedInUse);
    EXPECT_EQ(notice->CopyTakenAt, ThirdRun);
    EXPECT_EQ(notice->DamagedFilePath, (dir / "state.db").string());
    // No damaged copy took a good one's place.
    EXPECT_TRUE(ReadBytes(dir / "state.db.bak") == newerCopy);
    EXPECT_TRUE(ReadBytes(dir / "state.db.bak.1") == olderCopy);
    EXPECT_TRUE(fs::exists(dir / StateDb::DamagedMarkerFileName));
    auto entry = logger->Single(9);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Level, Norv::Base::LogLevel::Error);
    db.reset();

    // The next start checks before anything runs and puts the good copy in place.
    OpeningCheckDoor next;
    door = &next;
    auto restarted = Open(DamagedRun);
    EXPECT_EQ(restarted->Execute([](Connection& conn, std::stop_token) { return Markers(conn); }), "first,later");
    EXPECT_EQ(next.Waiting(), 0U);
    const auto recovered = restarted->TakeRecoveryNotice();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->What, StateRecoveryNotice::Outcome::RestoredFromCopy);
    EXPECT_EQ(recovered->CopyTakenAt, ThirdRun);
    EXPECT_TRUE(ReadBytes(Stamped()) == damagedBytes);
    EXPECT_FALSE(fs::exists(dir / StateDb::DamagedMarkerFileName));
}

// Damage that only the full check sees (an index that no longer matches its table) over runs of
// quick restarts, each start checking and copying after its opening as the program does: no
// copy of a damaged file ever becomes a generation, so the last copy that passed is still there
// to take the damaged file's place, and every copy kept passes the full check.
TEST_F(StateDbRecovery, ACopyOfDamageTheQuickCheckMissesNeverPushesOutTheLastSoundCopy) {
    struct Case {
        const char* Starts;  // w: a start that writes the next marker; d: the index damaged offline; s: a start
        const char* Newest;  // the newest copy's markers once the starts are done
        const char* InUse;   // the markers of the ledger in use then
    };
    const std::vector<Case> cases{
        {"wwdsss", "m1", "m1"},
        {"wwwdss", "m1,m2", "m1,m2"},
        {"wwwdsssss", "m1,m2", "m1,m2"},
        {"wwdssww", "m1,m5", "m1,m5,m6"},
    };
    const auto markers = [](Connection& c) {
        return c.ExecuteScalarText("SELECT group_concat(id, ',') FROM (SELECT id FROM broker_accounts"
                                   " WHERE id LIKE 'm%' ORDER BY id);")
            .value_or("");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Starts);
        TearDownFiles();
        Instant at = FirstRun;
        int start = 0;
        for (const char* step = c.Starts; *step != '\0'; ++step) {
            if (*step == 'd') {
                Connection raw((dir / "state.db").string());
                raw.Execute("PRAGMA writable_schema = ON;");
                raw.Execute("UPDATE sqlite_master SET sql = 'CREATE INDEX probe_x ON probe(y)' WHERE name = 'probe_x';");
                continue;
            }
            ++start;
            at = at + Norv::Base::TimeSpan::FromMinutes(1);
            clock->SetUtcNow(at);
            StateDbEnvironment environment;
            environment.Clock = clock;
            environment.RunOpeningCheck = [](Norv::Vorerev::State::StateOpeningCheck job) { job({}); };
            environment.CheckInsideOpening = false;
            StateDb db(StateOptions{}, (dir / "state.db").string(), logger, environment);
            db.Execute([&](Connection& conn, std::stop_token) {
                if (start == 1) {
                    conn.Execute("CREATE TABLE probe(id INTEGER PRIMARY KEY, x TEXT, y TEXT);"
                                 "CREATE INDEX probe_x ON probe(x);");
                    for (int i = 0; i < 50; ++i)
                        conn.Execute("INSERT INTO probe(x, y) VALUES ('x" + std::to_string(i) + "', 'y" +
                                     std::to_string(50 - i) + "');");
                }
                if (*step == 'w') AddAccount(conn, "m" + std::to_string(start));
            });
        }
        for (const char* name : {"state.db.bak", "state.db.bak.1"}) {
            if (!fs::exists(dir / name)) continue;
            Connection copy((dir / name).string(), Norv::Sqlite::OpenFlags::ReadOnly);
            EXPECT_EQ(copy.ExecuteScalarText("PRAGMA integrity_check;"), "ok") << name;
        }
        ASSERT_TRUE(fs::exists(dir / "state.db.bak"));
        {
            Connection newest((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
            EXPECT_EQ(markers(newest), c.Newest);
        }
        Connection inUse((dir / "state.db").string(), Norv::Sqlite::OpenFlags::ReadOnly);
        EXPECT_EQ(markers(inUse), c.InUse);
        EXPECT_EQ(inUse.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
    }
}

// The check and copy stop when the database goes away, on the database's own thread or on a
// runner's: whichever ends first, no partial copy is left and the copies are whole.
TEST_F(StateDbRecovery, ADatabaseGoingAwayStopsItsCheckAndLeavesWholeCopies) {
    ThreeRuns();
    const std::string newerCopy = ReadBytes(dir / "state.db.bak");
    {
        OpeningCheckDoor held;
        door = &held;
        auto db = Open(DamagedRun);
        db->Execute([](Connection&, std::stop_token) {});
        held.RunAll(/*stopped=*/true);
        EXPECT_EQ(ReadBytes(dir / "state.db.bak"), newerCopy);
        EXPECT_FALSE(db->TakeRecoveryNotice());
    }
    {
        // The database's own thread, stopped as soon as the first operation has returned.
        door = nullptr;
        StateDbEnvironment environment;
        environment.Clock = clock;
        auto db = std::make_unique<StateDb>(StateOptions{}, (dir / "state.db").string(), logger, environment);
        db->Execute([](Connection& c, std::stop_token) { AddAccount(c, "fourth"); });
        db.reset();
    }
    EXPECT_FALSE(fs::exists(dir / "state.db.bak.partial"));
    // Stopped before its copy, or after it: the previous copy as it was, or a whole new one.
    const bool previousKept = ReadBytes(dir / "state.db.bak") == newerCopy;
    Connection copy((dir / "state.db.bak").string(), Norv::Sqlite::OpenFlags::ReadOnly);
    EXPECT_EQ(copy.ExecuteScalarText("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(Scalar(copy, "SELECT count(*) FROM broker_accounts WHERE id IN ('first', 'later', 'third');"),
              previousKept ? 2 : 3);
    EXPECT_TRUE(logger->ByEventId(9).empty());
}

TEST_F(StateDbRecovery, TheLogIsLimitedAndStillReserved) {
    auto db = Open(FirstRun);
    EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Scalar(c, "PRAGMA journal_size_limit;"); }),
              StateDb::WalSizeLimitBytes);
    // The reservation: as long as the log gets between two automatic checkpoints.
    EXPECT_GE(fs::file_size(dir / "state.db-wal"), 1000U * (24 + PageBytes));
    EXPECT_LE(fs::file_size(dir / "state.db-wal"), static_cast<std::uintmax_t>(StateDb::WalSizeLimitBytes));
}

// A data folder with less free space than the ledger's working room: the opening reserves no log
// (it would take the last free space at once), says so with the folder and the figures, and a
// later opening that finds the room reserves it and clears the shortfall.
TEST_F(StateDbRecovery, ADataFolderTooSmallForTheWorkingRoomIsNamedAndNotFilled) {
    ThreeRuns();
    const auto ledgerBytes = static_cast<std::int64_t>(fs::file_size(dir / "state.db"));
    std::int64_t free = 1024 * 1024;  // 1 MB: less than the log's working length
    const auto open = [&](Instant at) {
        clock->SetUtcNow(at);
        StateDbEnvironment environment;
        environment.Clock = clock;
        environment.CheckInsideOpening = true;
        environment.FreeBytes = [&free](const std::string&) { return std::optional<std::int64_t>(free); };
        return std::make_unique<StateDb>(StateOptions{}, (dir / "state.db").string(), logger, environment);
    };
    {
        auto db = open(DamagedRun);
        EXPECT_FALSE(db->StorageShortfall());  // none before the opening
        EXPECT_EQ(db->Execute([](Connection& c, std::stop_token) { return Markers(c); }), "first,later,third");
        const auto shortfall = db->StorageShortfall();
        ASSERT_TRUE(shortfall);
        EXPECT_EQ(shortfall->Directory, dir.Path().string());
        EXPECT_EQ(shortfall->FreeBytes, free);
        EXPECT_GT(shortfall->NeededBytes, ledgerBytes);
        EXPECT_LT(fs::file_size(dir / "state.db-wal"), 1000U * PageBytes);  // not reserved
        const auto entry = logger->Single(11);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->Level, Norv::Base::LogLevel::Warning);
    }
    free = 1LL << 40;
    auto roomy = open(DamagedRun + Norv::Base::TimeSpan::FromMinutes(1));
    roomy->Execute([](Connection& c, std::stop_token) { AddAccount(c, "roomy"); });
    EXPECT_FALSE(roomy->StorageShortfall());
    EXPECT_GE(fs::file_size(dir / "state.db-wal"), 1000U * (24 + PageBytes));
}

TEST_F(StateDbRecovery, AFolderOrLedgerThatCannotBeWrittenIsNamedWithTheCause) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
    Run(FirstRun, [](Connection& c) { AddAccount(c, "first"); });
    struct Case {
        const char* Name;
        fs::path Target;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"folder", dir.Path(), "The data folder '" + dir.Path().string() + "' cannot be written: Permission denied."},
        {"file", dir / "state.db",
         "The ledger file '" + (dir / "state.db").string() + "' cannot be written: Permission denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto before = fs::status(c.Target).permissions();
        fs::permissions(c.Target, fs::perms::owner_read | (fs::is_directory(c.Target) ? fs::perms::owner_exec : fs::perms::none));
        auto db = Open(SecondRun);
        try {
            db->Execute([](Connection&, std::stop_token) {});
            ADD_FAILURE() << "expected StateException";
        } catch (const Norv::Vorerev::Core::StateException& e) {
            EXPECT_EQ(e.Message(), c.Expected);
        }
        fs::permissions(c.Target, before);
        EXPECT_EQ(db->Execute([](Connection& conn, std::stop_token) { return Markers(conn); }), "first");
    }
}

} // namespace
