/*
 * Runs the diagnostic bundle service end to end and reads back the ZIP file it writes. The fixture
 * builds a real SQLite state database, a data root for logs, a destination and a pinned clock and
 * machine, all under one temporary folder. Create is expected to copy the database into a private
 * temporary folder, plan the logs within a byte budget, read the recorded events, add the logs,
 * build the manifests and remove the copy. Wrappers around the database, the event tracker and the
 * machine facts carry hooks that run inside those steps, so a test can fail, cancel or change
 * files at a known point.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleService.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleServiceExtensions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/LogBudgetPlanner.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "SessionTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Norv::Base::Instant;
using namespace Norv::Vorerev::App::Services::Diagnostics;
namespace State = Norv::Vorerev::State;
namespace Repos = Norv::Vorerev::State::Repositories;

// The id under which the service logs a failed database copy; the tests find the warning by it.
constexpr int StateBackupFailedId = 2116579449;

struct ZipEntry {
    std::string Name;
    std::string Data;
    int Method = -1;
};

// Opens the archive with libzip's consistency check, so a damaged file fails the test and gives an
// empty list. Entries come back in archive order, which many tests compare.
std::vector<ZipEntry> ReadZip(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "not a readable ZIP file: " << path << " (libzip error " << error << ")";
        return {};
    }
    std::vector<ZipEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        ZipEntry entry;
        entry.Name = stat.name;
        entry.Method = stat.comp_method;
        // The size is that of the unpacked data, and zip_fread unpacks into the buffer up to that
        // length.
        entry.Data.resize(static_cast<std::size_t>(stat.size));
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // An empty entry has nothing to read; its Data stays empty.
        if (file && stat.size > 0) zip_fread(file, entry.Data.data(), stat.size);
        if (file) zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    // Closes without writing anything back. The entries hold their own copies and stay valid.
    zip_discard(archive);
    return entries;
}

std::vector<std::string> Names(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.Name);
    return names;
}

// Returns a reference into the list, or a fixed placeholder after recording a failure, so the test
// can go on. When the list is a temporary, the reference must be used up within the same
// statement.
const ZipEntry& Entry(const std::vector<ZipEntry>& entries, const std::string& name) {
    static const ZipEntry none{"<missing>", "", -1};
    for (const auto& entry : entries) {
        if (entry.Name == name) return entry;
    }
    ADD_FAILURE() << "no entry " << name;
    return none;
}

// Drops a UTF-8 byte order mark at the front and splits at CR LF, without keeping the line ends.
// "a\r\n\r\n" gives "a" and an empty line.
std::vector<std::string> Lines(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    // After the last CR LF the start must be at the end of the text; anything beyond it is a line
    // that was not closed.
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return lines;
}

// Creates the folders above the file and replaces what the file held.
void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Keeps the nine permission bits, so results compare directly with octal values such as 0600.
int Mode(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<int>(info.st_mode & 0777);
}

// A folder that does not exist counts as empty, so "nothing left behind" holds whether or not the
// service got as far as creating it.
std::size_t FilesIn(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The state database, with failures or a cancellation a test can arm.
class ScriptedStateDb final : public State::IStateDb {
public:
    // Wraps the real database. With nothing armed, a call is counted and passed on.
    explicit ScriptedStateDb(std::shared_ptr<State::IStateDb> inner) : m_inner(std::move(inner)) {}
    std::atomic<bool> Fail{false};
    // Not owned. When set, the next call asks this source to stop and throws, like a cancellation
    // in the middle of the copy.
    std::stop_source* CancelInside = nullptr;
    std::atomic<int> Calls{0};
    // Runs just before the real operation, when the service has already prepared the file for the
    // copy.
    std::function<void()> DuringCopy;

    using IStateDb::Execute;
    void Execute(const State::StateOperation& op, std::stop_token token) override {
        // Counted before any armed failure, so a failed or cancelled call shows up as well.
        ++Calls;
        if (Fail) throw Norv::Base::IOException("disk I/O error");
        if (CancelInside) {
            CancelInside->request_stop();
            throw Norv::Base::OperationCanceledException();
        }
        if (DuringCopy) DuringCopy();
        m_inner->Execute(op, token);
    }
    // Does nothing, because the fixture disposes the real database itself.
    void Dispose() override {}

private:
    std::shared_ptr<State::IStateDb> m_inner;
};

class HookedTracker final : public ISentryEventTracker {
public:
    // Runs when the service asks for the recorded events. The tests use it as the moment after the
    // logs are planned and before they are copied.
    std::function<void()> OnSnapshot;
    void Record(const std::string& id, Instant capturedAt, std::optional<std::string> message) override {
        m_inner.Record(id, capturedAt, std::move(message));
    }
    std::vector<RecordedSentryEvent> Snapshot() const override {
        if (OnSnapshot) OnSnapshot();
        return m_inner.Snapshot();
    }

private:
    SentryEventTracker m_inner;
};

class PinnedMachine final : public IMachineFacts {
public:
    // The two sizes sit just off a whole megabyte to show rounding down: 250 MB and 5 bytes must
    // give 250, and 64 MB less one byte must give 63.
    MachineFacts Facts{"Linux 6.1.0-test #1 SMP", "X64", "en-US", "Asia/Shanghai", 86'461, 250LL * 1048576 + 5,
                       64LL * 1048576 - 1};
    // Runs when the service reads the machine facts for the manifest, after the logs have been
    // added to the archive.
    std::function<void()> OnRead;
    MachineFacts Read() const override {
        if (OnRead) OnRead();
        return Facts;
    }
};

class DiagnosticBundleServiceTest : public ::testing::Test {
protected:
    // The members below are already initialised when this body runs, so it can use the paths and
    // the clock.
    DiagnosticBundleServiceTest() {
        fs::create_directories(DbFolder);
        fs::create_directories(Destination.parent_path());
        State::StateDbEnvironment environment;
        // The database and the service share one clock, which stands still unless a test moves it.
        environment.Clock = Clock;
        RealDb = std::make_shared<State::StateDb>(State::StateOptions{}, (DbFolder / "state.db").string(), nullptr,
                                                  std::move(environment));
        Db = std::make_shared<ScriptedStateDb>(RealDb);
        // Goes to the real database and not through the wrapper, so Calls still starts at 0 in
        // each test. The table gets 200 rows, 0 to 199.
        RealDb->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            c.Execute("CREATE TABLE probe (n INTEGER NOT NULL);"
                      "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 199) "
                      "INSERT INTO probe (n) SELECT n FROM k;");
        });
    }
    // Closes the database while its folder still exists; Root is destroyed after this body.
    ~DiagnosticBundleServiceTest() override { RealDb->Dispose(); }

    // Builds a new service over the fixture's shared parts. Hooks set on those parts before or
    // after this call both take effect.
    std::shared_ptr<DiagnosticBundleService> Service() {
        auto clientOptions = std::make_shared<Norv::Vorerev::Core::Configuration::VorerevClientOptions>();
        clientOptions->CurrentVersion = "1.4.2";
        DiagnosticBundleEnvironment environment;
        environment.Machine = Machine;
        // Holds a pointer to the fixture, so a service must not be used after the test ends.
        environment.TempFolder = [this] { return TempFolder.string(); };
        return std::make_shared<DiagnosticBundleService>(clientOptions, Clock, Db,
                                                         std::make_shared<State::StateDataScope>(DbFolder.string()),
                                                         Rig.Session, Tracker, Log, std::move(environment));
    }

    DiagnosticBundleCreateOptions Options() const {
        DiagnosticBundleCreateOptions options;
        options.DestinationZipPath = Destination.string();
        options.OverrideDataRoot = DataRoot.string();
        return options;
    }

    // The length of the database copy: the backup copies every page.
    std::int64_t SnapshotSize() {
        return RealDb->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            return *c.ExecuteScalarInt64("PRAGMA page_count;") * *c.ExecuteScalarInt64("PRAGMA page_size;");
        });
    }

    // The ordered type keeps the keys in the order in which they were written.
    nlohmann::ordered_json ManifestJson(const std::vector<ZipEntry>& entries) {
        return nlohmann::ordered_json::parse(Entry(entries, "manifest.json").Data);
    }

    fs::path WriteLog(const std::string& name, const std::string& content, Instant mtime) {
        const fs::path path = LogsFolder / name;
        Write(path, content);
        std::error_code error;
        // Ticks are 100 nanoseconds, so 10,000,000 make a second. Counted from the Unix epoch,
        // with parts of a second dropped.
        const std::int64_t seconds = (mtime.UtcTicks() - Instant::UnixEpochTicks) / 10'000'000;
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))),
                            error);
        EXPECT_FALSE(error) << error.message();
        return path;
    }

    Norv::SessionTesting::SessionRig Rig;
    // Has to stay above the paths below, which are built from it in the order of declaration.
    Norv::Testing::TempDir Root{"norv-bundle"};
    fs::path DbFolder = Root / "identity";
    fs::path DataRoot = Root / "data";
    fs::path LogsFolder = DataRoot / "logs";
    // Not created by the fixture, so its presence shows that the service got as far as making it.
    fs::path TempFolder = Root / "cache" / "support";
    fs::path Destination = Root / "out" / "bundle.zip";
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2025, 3, 4, 5, 6, 7));
    // Set in the constructor, together with the wrapper that the service gets in its place.
    std::shared_ptr<State::StateDb> RealDb;
    std::shared_ptr<ScriptedStateDb> Db;
    std::shared_ptr<HookedTracker> Tracker = std::make_shared<HookedTracker>();
    std::shared_ptr<PinnedMachine> Machine = std::make_shared<PinnedMachine>();
    std::shared_ptr<Norv::Testing::CapturingLogger> Log = std::make_shared<Norv::Testing::CapturingLogger>(
        "Norv.Vorerev.App.Services.Diagnostics.DiagnosticBundleService");
};

// The full case with nothing cut: it fixes the entries and their order, the result, both manifests
// and the file permissions.
TEST_F(DiagnosticBundleServiceTest, ABundleHoldsTheCopyTheLogsAndBothManifestsInOrder) {
    const std::string newestAudit = "2025-03-04T05:00:00Z\tstrategy.started\tx\r\n";
    WriteLog("audit-20250304.log", newestAudit, Instant::FromUtc(2025, 3, 4, 5));
    WriteLog("audit-20250303.log", "older audit\r\n", Instant::FromUtc(2025, 3, 3, 5));
    WriteLog("app-20250304.log", "app line\r\n", Instant::FromUtc(2025, 3, 4, 4));
    // Neither an audit nor an app log by its name, so it must not appear in the bundle.
    WriteLog("crash-notes.log", "never planned\r\n", Instant::FromUtc(2025, 3, 4, 4));
    Tracker->Record("0123456789abcdef0123456789abcdef", Instant::FromUtc(2025, 3, 4, 1), std::string("boom"));
    // A committed write still in the write-ahead log belongs in the copy.
    RealDb->Execute([](Norv::Sqlite::Connection& c, std::stop_token) { c.Execute("INSERT INTO probe (n) VALUES (999);"); });
    // An existing file is replaced, and the bundle is private whatever the old file's mode.
    Write(Destination, "old contents");
    ::chmod(Destination.c_str(), 0644);

    // The temporary copy exists, private and randomly named, in the private folder while it is made.
    Db->DuringCopy = [&] {
        // An ASSERT inside this lambda leaves the lambda only; the copy then goes on.
        ASSERT_EQ(FilesIn(TempFolder), 1U);
        const fs::path copy = fs::directory_iterator(TempFolder)->path();
        const std::string name = copy.filename().string();
        // 11 characters of "norv-state-", 32 hex digits and 3 of ".db" make 46. Searching from
        // index 11, the first character that is no hex digit is therefore the dot at 43.
        EXPECT_EQ(name.size(), 46U) << name;
        EXPECT_EQ(name.rfind("norv-state-", 0), 0U) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 11), 43U) << name;
        EXPECT_EQ(name.substr(43), ".db");
        EXPECT_EQ(Mode(copy), 0600);
        EXPECT_EQ(Mode(TempFolder), 0700);
    };
    DiagnosticBundleCreateOptions options = Options();
    options.UserMessage = "orders fail";
    options.ContactEmail = "trader@example.test";
    const DiagnosticBundleResult result = Service()->Create(options);

    const auto entries = ReadZip(Destination);
    // The database comes first, then audit logs with the newest first, then app logs, and the
    // manifests last.
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"state-snapshot/state.db", "logs/audit-20250304.log",
                                                        "logs/audit-20250303.log", "logs/app-20250304.log",
                                                        "manifest.json", "manifest.txt"}));
    for (const auto& entry : entries) EXPECT_EQ(entry.Method, ZIP_CM_DEFLATE) << entry.Name;
    EXPECT_EQ(Entry(entries, "logs/audit-20250304.log").Data, newestAudit);
    EXPECT_EQ(Entry(entries, "logs/app-20250304.log").Data, "app line\r\n");

    EXPECT_EQ(result.Path, Destination.string());
    // The size is that of the finished file on disk, so it can be known only after the archive is
    // closed.
    EXPECT_EQ(result.SizeBytes, static_cast<std::int64_t>(fs::file_size(Destination)));
    EXPECT_EQ(result.FileCount, 6);
    EXPECT_EQ(result.CreatedAt, Clock->GetUtcNow());
    EXPECT_FALSE(result.WasTruncated);
    EXPECT_FALSE(result.BundleTooLarge);
    EXPECT_TRUE(result.OmittedReasons.empty());
    EXPECT_EQ(Mode(Destination), 0600);
    EXPECT_EQ(Mode(TempFolder), 0700);
    EXPECT_EQ(FilesIn(TempFolder), 0U) << "the temporary copy is removed";
    EXPECT_EQ(FilesIn(Destination.parent_path()), 1U) << "no stray files beside the destination";

    // The copy is one self-contained database.
    const fs::path copy = Root / "copy.db";
    // Written alone, with no write-ahead log beside it. The row 999 can then be found only if the
    // copy itself holds it.
    Write(copy, Entry(entries, "state-snapshot/state.db").Data);
    Norv::Sqlite::Connection reopened(copy.string());
    // The 200 rows of the fixture and the one added above.
    EXPECT_EQ(reopened.ExecuteScalarInt64("SELECT COUNT(*) FROM probe;"), 201);
    EXPECT_EQ(reopened.ExecuteScalarInt64("SELECT MAX(n) FROM probe;"), 999);

    const auto json = ManifestJson(entries);
    EXPECT_EQ(json["schema_version"], 1);
    EXPECT_EQ(json["generated_utc"], "2025-03-04T05:06:07+00:00");
    EXPECT_EQ(json["app_version"], "1.4.2");
    EXPECT_EQ(json["qt_runtime"], DiagnosticBundleService::RuntimeDescription());
    EXPECT_EQ(json["runtime_id"], "linux-x64");
    EXPECT_EQ(json["process_architecture"], "X64");
    EXPECT_EQ(json["culture"], "en-US");
    EXPECT_EQ(json["process_uptime_seconds"], 86'461);
    EXPECT_EQ(json["working_set_mb"], 250);
    EXPECT_EQ(json["gc_total_memory_mb"], 63);
    EXPECT_EQ(json["user_message"], "orders fail");
    EXPECT_EQ(json["contact_email"], "trader@example.test");
    EXPECT_TRUE(json["brokers"].empty());
    ASSERT_EQ(json["recent_sentry_event_ids"].size(), 1U);
    EXPECT_EQ(json["recent_sentry_event_ids"][0]["message"], "boom");
    EXPECT_EQ(json["truncation"]["was_truncated"], false);
    // The two audit files cover two days, the app file one.
    EXPECT_EQ(json["truncation"]["kept_audit_log_days"], 2);
    EXPECT_EQ(json["truncation"]["kept_app_log_days"], 1);
    // All seven names are listed here because backups were not asked for; "state.db.bak" is the
    // one that goes when they are.
    ASSERT_EQ(json["excluded"].size(), 7U);
    EXPECT_EQ(json["excluded"][6], "state.db.bak");
    EXPECT_EQ(json["state_db_backup_method"], "sqlite-online-backup-api");
    EXPECT_EQ(json["wal_merged"], true);

    // The text manifest begins with a UTF-8 byte order mark; Lines removes it before the
    // comparison below.
    const std::string text = Entry(entries, "manifest.txt").Data;
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // These thirteen lines are there whatever happens. Other tests count on that number to find a
    // truncation block after them.
    EXPECT_EQ(Lines(text), (std::vector<std::string>{
                               "Norv Vorerev Diagnostic Report", "Generated: 2025-03-04 05:06:07Z", "App Version: 1.4.2",
                               "Assembly: " + DiagnosticBundleService::AssemblyVersion(),
                               "Qt Runtime: " + DiagnosticBundleService::RuntimeDescription(),
                               "OS: Linux 6.1.0-test #1 SMP (X64)", "Process: X64", "Runtime: linux-x64",
                               "Culture: en-US", "Time Zone: Asia/Shanghai", "Brokers: 0", "Recent Sentry events: 1",
                               "State DB: sqlite-online-backup-api"}));
}

TEST_F(DiagnosticBundleServiceTest, BrokersWithASensitiveNameOrServerAreLeftOut) {
    // Adds an account straight to the rig's repository. It has to happen before Initialize, so
    // that the session loads the rows when it starts.
    const auto store = [&](const std::string& id, const std::string& name, const std::string& server,
                           const std::string& company) {
        Repos::BrokerAccountRecord row;
        row.Id = id;
        row.DisplayName = name;
        row.CompanyName = company;
        // Filled so that the test can show it does not reach the manifest.
        row.CompanyMetadataJson = "{\"k\":1}";
        row.Platform = "mt4";
        row.Server = server;
        row.Login = "100" + id;
        row.CreatedAt = row.UpdatedAt = Instant::FromUtc(2025, 3, 1);
        Rig.RealAccounts->Insert(row);
    };
    // a2 is dropped for "ToKeN" in its name and a3 for "vault" in its server, which leaves a1 and
    // a4. a4 has no company name, so that key must be absent and not empty.
    store("a1", "Gold A", "Broker-Live", "Broker Ltd");
    store("a2", "My ToKeN account", "Broker-Live", "Broker Ltd");
    store("a3", "Gold C", "vault-server", "Broker Ltd");
    store("a4", "Gold D", "Other-Live", "");
    Rig.Session->Initialize();
    // Waits until connecting has settled; otherwise the state in the manifest and the state asked
    // for below could differ.
    Rig.Session->WaitForAutoConnect();

    Service()->Create(Options());
    const auto entries = ReadZip(Destination);
    const auto brokers = ManifestJson(entries)["brokers"];
    ASSERT_EQ(brokers.size(), 2U);
    EXPECT_EQ(brokers[0]["id"], "a1");
    EXPECT_EQ(brokers[0]["company_name"], "Broker Ltd");
    EXPECT_EQ(brokers[0]["connection_state"],
              ToString(Rig.Session->GetAccountApi(Norv::Vorerev::Core::AccountId(std::string("a1")))->State()));
    EXPECT_FALSE(brokers[0].contains("company_metadata_json"));
    EXPECT_EQ(brokers[1]["id"], "a4");
    EXPECT_FALSE(brokers[1].contains("company_name"));
    EXPECT_FALSE(brokers[1].contains("server_address"));
    EXPECT_EQ(brokers[1]["enabled"], true);
    EXPECT_EQ(brokers[1]["created_at"], "2025-03-01T00:00:00+00:00");
    EXPECT_NE(std::find(Lines(Entry(entries, "manifest.txt").Data).begin(),
                        Lines(Entry(entries, "manifest.txt").Data).end(), "Brokers: 2"),
              Lines(Entry(entries, "manifest.txt").Data).end());

    // Not wanted: the key stays, empty.
    DiagnosticBundleCreateOptions options = Options();
    options.IncludeBrokerMetadata = false;
    options.IncludeSentryEventIds = false;
    // An event is recorded on purpose: the empty list below then comes from the option and not
    // from a lack of events.
    Tracker->Record("0123456789abcdef0123456789abcdef", Instant::FromUtc(2025, 3, 4, 1), {});
    Service()->Create(options);
    const auto json = ManifestJson(ReadZip(Destination));
    EXPECT_TRUE(json["brokers"].is_array() && json["brokers"].empty());
    EXPECT_TRUE(json["recent_sentry_event_ids"].is_array() && json["recent_sentry_event_ids"].empty());
}

TEST_F(DiagnosticBundleServiceTest, AFailedCopyLeavesTheDatabaseOutWithoutCountingAsTruncation) {
    // The wrapper throws an I/O error when the service starts the copy. Create must still return a
    // bundle with the rest.
    Db->Fail = true;
    WriteLog("audit-20250304.log", "a\r\n", Instant::FromUtc(2025, 3, 4, 5));
    const DiagnosticBundleResult result = Service()->Create(Options());

    const auto entries = ReadZip(Destination);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"logs/audit-20250304.log", "manifest.json", "manifest.txt"}));
    EXPECT_EQ(result.OmittedReasons, std::vector<std::string>{"state.db: backup failed or absent"});
    // Truncation stands for what the byte budget removed. A failed copy is listed as a reason but
    // does not set the flag.
    EXPECT_FALSE(result.WasTruncated);
    EXPECT_EQ(result.FileCount, 3);
    const auto json = ManifestJson(entries);
    EXPECT_EQ(json["state_db_backup_method"], "none");
    EXPECT_EQ(json["wal_merged"], false);
    EXPECT_EQ(json["truncation"]["was_truncated"], false);
    EXPECT_EQ(json["truncation"]["omitted_reasons"], nlohmann::ordered_json::array({"state.db: backup failed or absent"}));
    const auto lines = Lines(Entry(entries, "manifest.txt").Data);
    // Thirteen is the length of the text manifest without a truncation block.
    ASSERT_EQ(lines.size(), 13U) << "no truncation block";
    EXPECT_EQ(lines.back(), "State DB: none");
    const auto warning = Log->Single(StateBackupFailedId);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(warning->Level, Norv::Base::LogLevel::Warning);
    EXPECT_TRUE(warning->Exception);
    EXPECT_EQ(FilesIn(TempFolder), 0U);
}

TEST_F(DiagnosticBundleServiceTest, ABudgetTheCopyAloneFillsDropsEveryLog) {
    WriteLog("audit-20250304.log", "a\r\n", Instant::FromUtc(2025, 3, 4, 5));
    WriteLog("app-20250304.log", "b\r\n", Instant::FromUtc(2025, 3, 4, 5));
    DiagnosticBundleCreateOptions options = Options();
    // The copy and the reserve use up the whole budget, so nothing is left for even these
    // three-byte logs.
    options.MaxBytes = SnapshotSize() + LogBudgetPlanner::Reserve;
    const DiagnosticBundleResult result = Service()->Create(options);

    const auto entries = ReadZip(Destination);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"state-snapshot/state.db", "manifest.json", "manifest.txt"}));
    EXPECT_EQ(result.OmittedReasons, std::vector<std::string>{"state.db alone exceeds budget; logs dropped"});
    EXPECT_TRUE(result.WasTruncated);
    // Dropping the logs was enough: the finished file is within the budget.
    EXPECT_FALSE(result.BundleTooLarge);
    const auto lines = Lines(Entry(entries, "manifest.txt").Data);
    // What follows the thirteen fixed lines: an empty line, a heading and one line for each
    // reason.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.end()),
              (std::vector<std::string>{"", "Truncation:", "  - state.db alone exceeds budget; logs dropped"}));
}

TEST_F(DiagnosticBundleServiceTest, ACutLogHoldsExactlyItsLastBytes) {
    std::string content(200'000, '\0');
    // Neighbouring bytes differ, so a slice that starts one byte too early or too late does not
    // match.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    WriteLog("audit-20250304.log", content, Instant::FromUtc(2025, 3, 4, 5));
    WriteLog("app-20250304.log", "b\r\n", Instant::FromUtc(2025, 3, 4, 5));
    DiagnosticBundleCreateOptions options = Options();
    options.MaxBytes = SnapshotSize() + LogBudgetPlanner::Reserve + 30'000;  // a slice of 100,000 bytes
    const DiagnosticBundleResult result = Service()->Create(options);

    const auto entries = ReadZip(Destination);
    // The cut is made by bytes and not at a line, and it keeps the end of the file, where a log
    // has its newest entries.
    EXPECT_EQ(Entry(entries, "logs/audit-20250304.log").Data, content.substr(content.size() - 100'000));
    // 100,000 divided by 1024 is 97.6, shown as 97. The audit log takes all that is left, so the
    // app log is dropped although it has three bytes.
    const std::vector<std::string> reasons{"audit: kept last 97 KB of audit-20250304.log",
                                           "app: dropped app-20250304.log (no budget left)"};
    EXPECT_EQ(result.OmittedReasons, reasons);
    EXPECT_TRUE(result.WasTruncated);
    // The database, the cut log and the two manifests.
    EXPECT_EQ(result.FileCount, 4);
    EXPECT_EQ(ManifestJson(entries)["truncation"]["omitted_reasons"], nlohmann::ordered_json(reasons));
}

// The plan fixes how many bytes to keep, not where they start. With 50,000 bytes added, the last
// 100,000 of 250,000 are half old and half new; with the file cut to 60,000, all of it fits in the
// slice.
TEST_F(DiagnosticBundleServiceTest, TheTailIsTakenFromTheFileAsItIsWhenCopied) {
    const std::string content(200'000, 'a');
    const fs::path log = WriteLog("audit-20250304.log", content, Instant::FromUtc(2025, 3, 4, 5));
    DiagnosticBundleCreateOptions options = Options();
    options.MaxBytes = SnapshotSize() + LogBudgetPlanner::Reserve + 30'000;  // a slice of 100,000 bytes

    // Grown after planning: the newest 100,000 bytes.
    Tracker->OnSnapshot = [&] { std::ofstream(log, std::ios::binary | std::ios::app) << std::string(50'000, 'b'); };
    Service()->Create(options);
    EXPECT_EQ(Entry(ReadZip(Destination), "logs/audit-20250304.log").Data,
              std::string(50'000, 'a') + std::string(50'000, 'b'));

    // Shorter than the slice by then: the whole file.
    Tracker->OnSnapshot = [&] { fs::resize_file(log, 60'000); };
    // Puts the 200,000 bytes back, since the first run left the file longer. The hook then
    // shortens it again in the middle of the run.
    WriteLog("audit-20250304.log", content, Instant::FromUtc(2025, 3, 4, 5));
    Service()->Create(options);
    EXPECT_EQ(Entry(ReadZip(Destination), "logs/audit-20250304.log").Data, std::string(60'000, 'a'));
}

TEST_F(DiagnosticBundleServiceTest, ALogGoneBeforeItsCopyLeavesAnEmptyEntryAndSaysSo) {
    const fs::path gone = WriteLog("app-20250304.log", "will vanish\r\n", Instant::FromUtc(2025, 3, 4, 5));
    WriteLog("app-20250303.log", "stays\r\n", Instant::FromUtc(2025, 3, 3, 5));
    Tracker->OnSnapshot = [&] { fs::remove(gone); };  // after planning, before the copy
    const DiagnosticBundleResult result = Service()->Create(Options());

    const auto entries = ReadZip(Destination);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"state-snapshot/state.db", "logs/app-20250304.log",
                                                        "logs/app-20250303.log", "manifest.json", "manifest.txt"}));
    EXPECT_EQ(Entry(entries, "logs/app-20250304.log").Data, "");
    EXPECT_EQ(Entry(entries, "logs/app-20250303.log").Data, "stays\r\n");
    // Five entries but a count of four: the empty entry of the lost log is not counted.
    EXPECT_EQ(result.FileCount, 4);
    EXPECT_EQ(result.OmittedReasons, std::vector<std::string>{"app: could not read app-20250304.log"});
    // The log was lost by a failed read and not by the budget, so the flag stays off.
    EXPECT_FALSE(result.WasTruncated);
    EXPECT_EQ(ManifestJson(entries)["truncation"]["omitted_reasons"],
              nlohmann::ordered_json::array({"app: could not read app-20250304.log"}));
}

TEST_F(DiagnosticBundleServiceTest, ALogDeletedAfterItWasAddedStillGivesWhatItHeld) {
    const fs::path log = WriteLog("audit-20250304.log", "kept\r\n", Instant::FromUtc(2025, 3, 4, 5));
    // The log is already in the archive's list but its name is gone before the archive is
    // finished. The bytes must come through without opening the path again.
    Machine->OnRead = [&] { fs::remove(log); };  // while the manifest is built
    const DiagnosticBundleResult result = Service()->Create(Options());
    EXPECT_EQ(Entry(ReadZip(Destination), "logs/audit-20250304.log").Data, "kept\r\n");
    EXPECT_EQ(result.FileCount, 4);
    EXPECT_TRUE(result.OmittedReasons.empty());
}

TEST_F(DiagnosticBundleServiceTest, ABundleStillOverBudgetAfterWritingIsFlaggedOnlyInTheResult) {
    // Random bytes do not compress as the plan estimates.
    std::string noise(2'500'000, '\0');
    // A fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    WriteLog("audit-20250304.log", noise, Instant::FromUtc(2025, 3, 4, 5));
    DiagnosticBundleCreateOptions options = Options();
    // Exactly the estimate for the whole log, so the plan keeps all of it. Deflate cannot shrink
    // random bytes, and the finished file comes out larger than planned.
    options.MaxBytes = SnapshotSize() + LogBudgetPlanner::Reserve + LogBudgetPlanner::Estimate(2'500'000);
    const DiagnosticBundleResult result = Service()->Create(options);

    EXPECT_TRUE(result.BundleTooLarge);
    EXPECT_TRUE(result.WasTruncated);
    EXPECT_GT(result.SizeBytes, options.MaxBytes);
    EXPECT_EQ(result.OmittedReasons, std::vector<std::string>{"bundle still over budget after truncation"});
    const auto entries = ReadZip(Destination);
    EXPECT_EQ(Entry(entries, "logs/audit-20250304.log").Data.size(), noise.size()) << "a complete bundle all the same";
    const auto json = ManifestJson(entries);
    // The manifest is inside the archive and was written before the final size was known, so it
    // cannot carry this reason; the result is the one place that does.
    EXPECT_TRUE(json["truncation"]["omitted_reasons"].empty());
    EXPECT_EQ(json["truncation"]["was_truncated"], false);
}

TEST_F(DiagnosticBundleServiceTest, TheSameDestinationTwiceAtOnceFailsTheSecondCall) {
    std::promise<void> entered;
    std::promise<void> release;
    // Shared, because the hook keeps its own copy of the future inside a function object that may
    // be copied.
    auto released = release.get_future().share();
    std::atomic<bool> held{false};
    Machine->OnRead = [&, released] {
        // exchange gives back the old value: false for the first caller, which goes on to wait,
        // and true for all later ones, which return at once.
        if (held.exchange(true)) return;  // only the first call waits
        entered.set_value();
        released.wait();
    };
    auto service = Service();
    auto first = std::async(std::launch::async, [&] { return service->Create(Options()); });
    // Waits until the first call is inside the manifest step, so the second one certainly overlaps
    // with it.
    entered.get_future().wait();

    // An EXPECT and not an ASSERT: leaving the test here would destroy the future of the first
    // call, which waits for that call, while the call waits for a release that never comes.
    EXPECT_THROW(service->Create(Options()), Norv::Base::IOException);
    // Another destination is not held up.
    DiagnosticBundleCreateOptions other = Options();
    other.DestinationZipPath = (Root / "out" / "other.zip").string();
    // A database and two manifests; the fixture has no logs unless a test writes them.
    EXPECT_EQ(service->Create(other).FileCount, 3);

    release.set_value();
    const DiagnosticBundleResult result = first.get();
    EXPECT_EQ(result.FileCount, 3);
    EXPECT_EQ(Names(ReadZip(Destination)),
              (std::vector<std::string>{"state-snapshot/state.db", "manifest.json", "manifest.txt"}));
    // Free again once the first call is done.
    EXPECT_NO_THROW(service->Create(Options()));
}

TEST_F(DiagnosticBundleServiceTest, CancellingTheCopyRemovesItAndCreatesNoBundle) {
    std::stop_source cancel;
    Db->CancelInside = &cancel;
    EXPECT_THROW(Service()->Create(Options(), cancel.get_token()), Norv::Base::OperationCanceledException);
    // Shows that the cancellation came from inside the copy and not from a check before it.
    EXPECT_EQ(Db->Calls, 1) << "the copy had begun";
    EXPECT_EQ(FilesIn(TempFolder), 0U);
    EXPECT_FALSE(fs::exists(Destination));
    EXPECT_TRUE(Log->ByEventId(StateBackupFailedId).empty()) << "a cancellation is no failure";

    std::stop_source early;
    early.request_stop();
    // Back to a working database, so the stopped token alone must end this call.
    Db->CancelInside = nullptr;
    EXPECT_THROW(Service()->Create(Options(), early.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_FALSE(fs::exists(Destination));
}

TEST_F(DiagnosticBundleServiceTest, CancellingWhileTheManifestIsBuiltKeepsWhatWasWritten) {
    WriteLog("audit-20250304.log", "a\r\n", Instant::FromUtc(2025, 3, 4, 5));
    std::stop_source cancel;
    // Stops the run when the database and the log are already in the archive and the manifests are
    // not.
    Machine->OnRead = [&] { cancel.request_stop(); };
    EXPECT_THROW(Service()->Create(Options(), cancel.get_token()), Norv::Base::OperationCanceledException);
    // The archive is closed properly in spite of the exception: it can be read and holds the two
    // finished entries, without manifests.
    EXPECT_EQ(Names(ReadZip(Destination)),
              (std::vector<std::string>{"state-snapshot/state.db", "logs/audit-20250304.log"}));
    EXPECT_EQ(FilesIn(TempFolder), 0U);
}

TEST_F(DiagnosticBundleServiceTest, AFailureAfterTheCopyStillRemovesIt) {
    DiagnosticBundleCreateOptions options = Options();
    // A plain file where the destination needs a folder, so the archive cannot be created. That
    // shows up only after the database copy was made, as the call count below confirms.
    Write(Root / "out" / "a-file", "x");
    options.DestinationZipPath = (Root / "out" / "a-file" / "bundle.zip").string();
    EXPECT_THROW(Service()->Create(options), Norv::Base::IOException);
    EXPECT_EQ(Db->Calls, 1);
    EXPECT_EQ(FilesIn(TempFolder), 0U);
}

TEST_F(DiagnosticBundleServiceTest, ABlankDestinationIsRefusedBeforeAnythingIsTouched) {
    for (const std::string blank : {"", "   "}) {
        DiagnosticBundleCreateOptions options = Options();
        options.DestinationZipPath = blank;
        try {
            Service()->Create(options);
            ADD_FAILURE() << "no error for '" << blank << "'";
        } catch (const Norv::Base::ArgumentException& e) {
            // Names the field inside the options, not the options argument as a whole.
            EXPECT_EQ(e.ParamName(), "options.DestinationZipPath");
        }
    }
    EXPECT_EQ(Db->Calls, 0);
    // The check comes before any work: no database call, and not even the temporary folder.
    EXPECT_FALSE(fs::exists(TempFolder));
}

TEST_F(DiagnosticBundleServiceTest, BackupsComeFromTheDatabaseFolderWhenWanted) {
    // Four files for the choice: the plain backup and the failed one are taken, the note does not
    // end in ".bak", and the backup in the data root lies in the wrong folder.
    Write(DbFolder / "state.db.bak", "backup bytes");
    Write(DbFolder / "state.db.failed.20250301T101010.bak", "failed bytes");
    Write(DbFolder / "state.db.failed.note.txt", "not a backup");
    Write(DataRoot / "state.db.bak", "some other folder's file");

    DiagnosticBundleCreateOptions options = Options();
    options.IncludeStateBackups = true;
    const DiagnosticBundleResult result = Service()->Create(options);
    const auto entries = ReadZip(Destination);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"state-snapshot/state.db", "state-snapshot/state.db.bak",
                                                        "state-snapshot/state.db.failed.20250301T101010.bak",
                                                        "manifest.json", "manifest.txt"}));
    // The content tells the two files of the same name apart: this one comes from the database
    // folder.
    EXPECT_EQ(Entry(entries, "state-snapshot/state.db.bak").Data, "backup bytes");
    EXPECT_EQ(result.FileCount, 5);
    // One fewer than the seven of a normal bundle, since backups are no longer among the things
    // left out.
    EXPECT_EQ(ManifestJson(entries)["excluded"].size(), 6U);

    // None there: nothing added, nothing said.
    fs::remove(DbFolder / "state.db.bak");
    fs::remove(DbFolder / "state.db.failed.20250301T101010.bak");
    const DiagnosticBundleResult none = Service()->Create(options);
    // Back to the database and two manifests; having no backups is not a reason worth listing.
    EXPECT_EQ(none.FileCount, 3);
    EXPECT_TRUE(none.OmittedReasons.empty());
}

TEST_F(DiagnosticBundleServiceTest, NoLogsFolderGivesNoLogEntriesAndNoReason) {
    const DiagnosticBundleResult result = Service()->Create(Options());
    EXPECT_EQ(Names(ReadZip(Destination)),
              (std::vector<std::string>{"state-snapshot/state.db", "manifest.json", "manifest.txt"}));
    // A program that has not logged yet is a normal state, so an absent folder is not reported as
    // a loss.
    EXPECT_TRUE(result.OmittedReasons.empty());
    const auto truncation = ManifestJson(ReadZip(Destination))["truncation"];
    EXPECT_EQ(truncation["kept_app_log_days"], 0);
    EXPECT_EQ(truncation["kept_audit_log_days"], 0);
}

TEST_F(DiagnosticBundleServiceTest, WithoutAnOverrideTheLogsComeFromTheDefaultDataRoot) {
    const fs::path xdg = Root / "xdg";
    Write(xdg / "Norv" / "vorerev" / "logs" / "app-20250304.log", "default root\r\n");
    std::optional<std::string> old;
    // Copied into a string before the change, since the pointer from getenv may not outlive it.
    if (const char* value = std::getenv("XDG_DATA_HOME")) old = value;
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);

    auto service = Service();
    DiagnosticBundleCreateOptions empty = Options();
    // An empty override counts as none, so the logs come from the default root.
    empty.OverrideDataRoot = "";
    const auto viaEmpty = service->Create(empty);
    // The short form sets no override at all and must end up at the same logs.
    const auto viaDefaults = DiagnosticBundleServiceExtensions::Create(*service, (Root / "out" / "d.zip").string());
    // The old environment is restored before the checks, so a failed check cannot leave the
    // changed one to later tests.
    if (old) {
        ::setenv("XDG_DATA_HOME", old->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(Entry(ReadZip(Destination), "logs/app-20250304.log").Data, "default root\r\n");
    EXPECT_EQ(Entry(ReadZip(viaDefaults.Path), "logs/app-20250304.log").Data, "default root\r\n");
    EXPECT_EQ(viaEmpty.FileCount, 4);
}

TEST(DiagnosticBundleSensitiveKeyTest, MatchesTheFragmentsInAnyCase) {
    // A fragment counts anywhere in the text and in any mix of cases: "MyPassWord1" matches by the
    // "password" inside it.
    for (const char* text : {"password", "MyPassWord1", "client_SECRET", "ToKeN", "the vault"}) {
        EXPECT_TRUE(DiagnosticBundleService::IsSensitiveKey(text)) << text;
    }
    // An empty text matches nothing, and neither does a fragment broken by a space.
    for (const char* text : {"", "Gold A", "Broker-Live", "pass word", "tok en"}) {
        EXPECT_FALSE(DiagnosticBundleService::IsSensitiveKey(text)) << text;
    }
}

} // namespace
