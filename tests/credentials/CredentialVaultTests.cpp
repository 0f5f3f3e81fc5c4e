/*
 * Checks the vault that keeps secrets by key in an SQLite file, passing each value through a data
 * protector on its way in and out. Opening is put off until the first operation, and several tests
 * rely on that to prepare the file, the folder or the protector beforehand. A file that SQLite
 * cannot use is moved aside and replaced by an empty one; if that fails too, the vault goes on in
 * memory. A value that cannot be decrypted reads as absent with a warning, while other failures
 * reach the caller. Rows are also read directly, round the vault, to see what was really stored.
 */
#include "CredentialsTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Testing::TempDir;
using Norv::Vorerev::Credentials::AesGcmDataProtector;
using Norv::Vorerev::Credentials::CredentialsOptions;
using Norv::Vorerev::Credentials::CredentialVault;
using Norv::Vorerev::Credentials::IDataProtector;
using namespace Norv::Vorerev::Credentials::Testing;

// The manual clock's start time in UTC, cut to milliseconds, as it appears in the name of an
// isolated file.
constexpr const char* StampOfSampleStart = "20250102T030405123Z";

// Holds a vault with the parts it depends on. The member order matters: dir comes first because
// the second constructor uses it to initialize protector, and vault comes last so that it is
// destroyed before the folder holding its file.
struct VaultFixture {
    VaultFixture() = default;
    // The real protector with a key file in the fixture's folder.
    explicit VaultFixture(const std::string& keyFileName)
        : protector(std::make_shared<AesGcmDataProtector>((dir / keyFileName).string())) {}

    CredentialVault& Vault() {
        // Built on the first call, so a test can replace the protector or plant a file before
        // then. Replacing protector later has no effect on the vault already made. The check is
        // not synchronized, so threads must not make the first call together.
        if (!vault) vault = std::make_unique<CredentialVault>(DbPath().string(), protector, clock, logger);
        return *vault;
    }
    fs::path DbPath() const { return dir / "vorerev" / "vault.db"; }

    TempDir dir;
    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>(SampleStart());
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>("Norv.Vorerev.Credentials.CredentialVault");
    std::shared_ptr<IDataProtector> protector = std::make_shared<PassThroughDataProtector>();
    std::unique_ptr<CredentialVault> vault;
};

std::string Garbage() {
    std::string text;
    while (text.size() < 4096) text += "this file is not a database, whatever its name says. ";
    return text;
}

// A real vault file whose first b-tree page is overwritten: a valid header over broken pages.
std::string DamagedDatabase(const fs::path& scratch) {
    {
        // The inner block closes the connection before the file is read back, so the bytes are
        // those of a finished database.
        Norv::Sqlite::Connection connection(scratch.string());
        connection.Execute("CREATE TABLE secrets (key TEXT PRIMARY KEY, cipher BLOB NOT NULL, "
                           "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                           "INSERT INTO secrets VALUES ('a', x'00', 't', 't');");
    }
    std::string bytes = ReadAllBytes(scratch);
    // The first 100 bytes of an SQLite file are its header and stay intact, so the file still
    // passes as a database. The overwritten range starts at the b-tree header of page 1, which
    // SQLite needs to read the schema.
    for (std::size_t i = 100; i < 400 && i < bytes.size(); ++i) bytes[i] = '\xFF';
    fs::remove(scratch);
    return bytes;
}

TEST(CredentialVault, StoresReadsReplacesAndDeletesSecrets) {
    VaultFixture f;
    auto& vault = f.Vault();
    EXPECT_EQ(vault.Get("broker.never.password"), std::nullopt);

    // The empty password must come back as an empty text, not as absent, since a caller treats the
    // two differently.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"auth.tokens", "K3y+material/base64=="},
        {"broker.A-1.password", "p@ss w0rd"},
        {"broker.A-2.password", ""},
        {"unicode", "\xE5\xAF\x86\xE7\xA0\x81\xF0\x9F\x94\x91"},
        {"long", std::string(20000, 'q')},
    };
    for (const auto& [key, value] : entries) vault.Set(key, value);
    for (const auto& [key, value] : entries) {
        SCOPED_TRACE(key);
        EXPECT_EQ(vault.Get(key), std::optional<std::string>(value));
    }

    vault.Set("broker.A-1.password", "changed");
    EXPECT_EQ(vault.Get("broker.A-1.password"), std::optional<std::string>("changed"));

    vault.Delete("broker.A-1.password");
    EXPECT_EQ(vault.Get("broker.A-1.password"), std::nullopt);
    // Deleting is repeatable: a key that is already gone, or was never stored, is no error.
    EXPECT_NO_THROW(vault.Delete("broker.A-1.password"));
    EXPECT_NO_THROW(vault.Delete("was.never.there"));
    EXPECT_EQ(vault.Get("auth.tokens"), std::optional<std::string>("K3y+material/base64=="));
    EXPECT_FALSE(vault.IsInMemory());
    // Missing keys are ordinary, so neither the reads nor the deletes above may log.
    EXPECT_EQ(f.logger->Count(), 0u);
}

TEST(CredentialVault, SettingTwiceKeepsTheFirstCreationTime) {
    VaultFixture f;
    f.Vault().Set("broker.X.password", "first");
    // The extra tick is 100 nanoseconds: 03:04:05.1234567 becomes 04:34:05.1234568, which shows
    // that times are stored at full precision.
    f.clock->Advance(TimeSpan::FromMinutes(90) + TimeSpan::FromTicks(1));
    f.Vault().Set("broker.X.password", "second");

    EXPECT_EQ(RowCount(f.DbPath()), 1);
    auto row = ReadRow(f.DbPath(), "broker.X.password");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->CreatedAt, "2025-01-02T03:04:05.1234567+00:00");
    EXPECT_EQ(row->UpdatedAt, "2025-01-02T04:34:05.1234568+00:00");
    // The pass-through protector leaves the bytes alone, so the stored cipher can be compared with
    // the text itself.
    EXPECT_EQ(row->Cipher, Bytes("second"));
    EXPECT_EQ(f.Vault().Get("broker.X.password"), std::optional<std::string>("second"));
}

TEST(CredentialVault, ABlankKeyIsRefusedBeforeAnyDatabaseWork) {
    VaultFixture f;
    // The last two are UTF-8 for a no-break space and an ideographic space, so the blank test has
    // to look at characters, not at single bytes.
    const std::vector<std::string> blanks = {"", " ", "\t\r\n", "\xC2\xA0", "\xE3\x80\x80 "};
    for (const auto& key : blanks) {
        SCOPED_TRACE(testing::PrintToString(key));
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"get", [&] { f.Vault().Get(key); }},
            {"set", [&] { f.Vault().Set(key, "value"); }},
            {"delete", [&] { f.Vault().Delete(key); }},
        };
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            try {
                operation();
                ADD_FAILURE() << "no error";
            } catch (const Norv::Base::ArgumentException& error) {
                EXPECT_EQ(error.Message(), "Credential key is required.");
                EXPECT_EQ(error.ParamName(), "key");
            }
        }
    }
    // The cast holds because the default fixture was used; with a key file name the protector
    // would be of another type.
    auto* passThrough = static_cast<PassThroughDataProtector*>(f.protector.get());
    EXPECT_EQ(passThrough->ProtectCalls.load(), 0);
    // Not even the folder exists, so the key was refused ahead of opening the database.
    EXPECT_FALSE(fs::exists(f.DbPath().parent_path()));
}

TEST(CredentialVault, KeyNamespaceIsThePartBeforeTheFirstDot) {
    // A dot in first place would leave nothing in front of it, so ".x" and ".." are returned
    // whole, while "a." gives "a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"broker.X.password", "broker"}, {"auth.tokens", "auth"}, {".x", ".x"},
        {"plain", "plain"},               {"a.", "a"},              {"..", ".."},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(CredentialVault::KeyNamespace(key), expected) << key;
}

TEST(CredentialVault, SecretsAreNeverWrittenInTheClear) {
    VaultFixture f("vault.key");
    f.Vault().Set("broker.X.password", "correct-horse-battery-staple");
    // Closes the vault first, so the raw file is searched when no connection is still writing to
    // it.
    f.Vault().Dispose();
    EXPECT_EQ(ReadAllBytes(f.DbPath()).find("correct-horse-battery-staple"), std::string::npos);
    auto row = ReadRow(f.DbPath(), "broker.X.password");
    ASSERT_TRUE(row);
    // 28 characters plus the protector's overhead: the row holds the protector's output whole and
    // nothing more.
    EXPECT_EQ(row->Cipher.size(), std::string("correct-horse-battery-staple").size() + AesGcmDataProtector::Overhead);

    // A later vault on the same files reads it back.
    CredentialVault later(f.DbPath().string(), std::make_shared<AesGcmDataProtector>((f.dir / "vault.key").string()),
                          f.clock, f.logger);
    EXPECT_EQ(later.Get("broker.X.password"), std::optional<std::string>("correct-horse-battery-staple"));
}

TEST(CredentialVault, AValueWrittenUnderAnotherKeyFileReadsAsAbsentWithTheNamespaceWarning) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"broker.X.password", "broker"}, {"auth.tokens", "auth"}, {".x", ".x"}, {"single", "single"}};
    VaultFixture writer("one.key");
    for (const auto& [key, ns] : cases) writer.Vault().Set(key, "secret of " + key);
    writer.Vault().Dispose();

    // Same database, different key file: the rows are found, but their values cannot be decrypted.
    CredentialVault reader(writer.DbPath().string(),
                           std::make_shared<AesGcmDataProtector>((writer.dir / "other.key").string()), writer.clock,
                           writer.logger);
    for (const auto& [key, ns] : cases) {
        SCOPED_TRACE(key);
        // Clearing for each key lets the count below prove one warning per read.
        writer.logger->Clear();
        EXPECT_EQ(reader.Get(key), std::nullopt);
        ASSERT_EQ(writer.logger->Count(), 1u);
        const auto entry = writer.logger->Entries().front();
        EXPECT_EQ(entry.Level, LogLevel::Warning);
        EXPECT_EQ(entry.EventId.Id, 0);
        EXPECT_EQ(entry.Message, "Credential unprotect failed for key namespace '" + ns + "'.");
        EXPECT_TRUE(entry.Exception);
        // Neither the full key nor the value reaches the log.
        if (ns != key) {
            EXPECT_EQ(entry.Message.find(key), std::string::npos);
        }
        // Deleting the row would lose a secret that the right key file could still open.
        EXPECT_TRUE(ReadRow(writer.DbPath(), key)) << "the row stays";
    }
}

TEST(CredentialVault, AFlippedByteInAStoredValueIsDetected) {
    VaultFixture f("vault.key");
    f.Vault().Set("broker.X.password", "secret");
    auto row = ReadRow(f.DbPath(), "broker.X.password");
    ASSERT_TRUE(row);
    // From the version byte at 0 to the last byte, so damage is noticed at both ends and in
    // between.
    for (std::size_t position : {std::size_t{0}, std::size_t{5}, std::size_t{14}, row->Cipher.size() - 1}) {
        SCOPED_TRACE(position);
        auto altered = row->Cipher;
        altered[position] ^= 0x80;
        // Changes the row behind the vault's back. Get must go to the database again, as a
        // remembered value would hide the damage.
        WriteCipher(f.DbPath(), "broker.X.password", altered);
        f.logger->Clear();
        EXPECT_EQ(f.Vault().Get("broker.X.password"), std::nullopt);
        EXPECT_TRUE(f.logger->HasMessage(LogLevel::Warning, "Credential unprotect failed for key namespace 'broker'."));
    }
    // With the original bytes back the secret reads again, so the failed reads changed nothing in
    // the row.
    WriteCipher(f.DbPath(), "broker.X.password", row->Cipher);
    EXPECT_EQ(f.Vault().Get("broker.X.password"), std::optional<std::string>("secret"));
}

TEST(CredentialVault, FailuresOtherThanCryptographicOnesPassOn) {
    VaultFixture f;
    // Has to come before the first Vault() call, which hands the protector over.
    f.protector = std::make_shared<FailingUnprotectDataProtector<Norv::Base::IOException>>();
    f.Vault().Set("k", "v");
    // An I/O failure says nothing about the stored value. Reporting it as absent could lead a
    // caller to ask for the secret again or overwrite it.
    EXPECT_THROW(f.Vault().Get("k"), Norv::Base::IOException);
    EXPECT_EQ(f.logger->Count(), 0u);
}

// Runs the same recovery test for each way in which a file can be unusable.
class UnusableVaultFile : public testing::TestWithParam<std::string> {};

TEST_P(UnusableVaultFile, IsIsolatedAndRebuiltEmpty) {
    VaultFixture f;
    fs::create_directories(f.DbPath().parent_path());
    // Two routes into recovery: text that is no database at all, and a database whose header is
    // good but whose pages are broken. The bytes are kept to compare with the isolated copy.
    const std::string content = GetParam() == "garbage" ? Garbage() : DamagedDatabase(f.dir / "scratch.db");
    WriteAllBytes(f.DbPath(), content);

    // This one read opens the file, fails, moves it aside, builds an empty store and then answers
    // from it.
    EXPECT_EQ(f.Vault().Get("broker.X.password"), std::nullopt);

    const fs::path isolated = f.DbPath().string() + ".corrupt-" + StampOfSampleStart;
    ASSERT_TRUE(fs::exists(isolated));
    EXPECT_EQ(ReadAllBytes(isolated), content);
    auto warning = f.logger->Single(1);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->Level, LogLevel::Warning);
    EXPECT_EQ(warning->EventId.Name, "LogVaultUnusable");
    EXPECT_EQ(warning->Message, "Credential vault at '" + f.DbPath().string() +
                                    "' is not a usable SQLite database; isolating it and rebuilding an empty store. "
                                    "Stored secrets must be re-entered.");
    // The logger holds the error as an exception pointer, so it is thrown again here to learn its
    // type and code.
    try {
        std::rethrow_exception(warning->Exception);
    } catch (const Norv::Sqlite::SqliteException& error) {
        // 26: not a database; 11: a database with damaged pages.
        EXPECT_EQ(error.ResultCode(), GetParam() == "garbage" ? 26 : 11);
    } catch (...) {
        ADD_FAILURE() << "the warning carries another kind of error";
    }
    EXPECT_EQ(f.logger->Count(), 1u);

    // The new file is a working, persistent vault.
    EXPECT_FALSE(f.Vault().IsInMemory());
    f.Vault().Set("broker.X.password", "again");
    EXPECT_EQ(RowCount(f.DbPath()), 1);
    // The rebuilt file must be narrowed to the owner just like a first one.
    EXPECT_EQ(ModeOf(f.DbPath()), 0600u);
}

// The test compares with "garbage" alone, so another value added here would take the damaged
// route.
INSTANTIATE_TEST_SUITE_P(Kinds, UnusableVaultFile, testing::Values("garbage", "damaged"));

TEST(CredentialVault, ACompanionJournalOfAnUnusableVaultTravelsWithIt) {
    // SQLite removes a -wal, -shm or non-empty -journal itself while it tries the file; an empty
    // journal it leaves alone, so that one shows the vault moving companions.
    VaultFixture f;
    fs::create_directories(f.DbPath().parent_path());
    WriteAllBytes(f.DbPath(), Garbage());
    WriteAllBytes(f.DbPath().string() + "-journal", "");

    EXPECT_EQ(f.Vault().Get("k"), std::nullopt);

    const std::string isolated = f.DbPath().string() + ".corrupt-" + StampOfSampleStart;
    EXPECT_EQ(ReadAllBytes(isolated), Garbage());
    // The suffix goes after the new name, because SQLite finds a journal by adding "-journal" to
    // the name of its database.
    EXPECT_TRUE(fs::exists(isolated + "-journal"));
    EXPECT_FALSE(f.Vault().IsInMemory());
}

TEST(CredentialVault, AFailedRebuildFallsBackToMemoryAndSaysSo) {
    VaultFixture f;
    fs::create_directories(f.DbPath().parent_path());
    WriteAllBytes(f.DbPath(), Garbage());
    // The isolation target is taken, so the file cannot be moved and the rebuild meets it again.
    const fs::path taken = f.DbPath().string() + ".corrupt-" + StampOfSampleStart;
    WriteAllBytes(taken, "earlier copy");

    // Opening fails, moving the file fails, and the second opening meets the same garbage, so the
    // secret ends up in memory and the call still succeeds.
    f.Vault().Set("broker.X.password", "volatile");
    EXPECT_TRUE(f.Vault().IsInMemory());
    EXPECT_EQ(f.Vault().Get("broker.X.password"), std::optional<std::string>("volatile"));

    EXPECT_EQ(ReadAllBytes(f.DbPath()), Garbage()) << "left in place";
    EXPECT_EQ(ReadAllBytes(taken), "earlier copy") << "never overwritten";
    const auto entries = f.logger->Entries();
    // The entries come in the order of events, not of their ids: 1 for the unusable file, 3 for
    // the failed move, 2 for the failed rebuild.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].EventId.Id, 1);
    EXPECT_EQ(entries[1].EventId.Id, 3);
    EXPECT_EQ(entries[1].EventId.Name, "LogVaultIsolateFailed");
    EXPECT_EQ(entries[1].Level, LogLevel::Warning);
    EXPECT_EQ(entries[1].Message, "Could not isolate unusable credential vault file '" + f.DbPath().string() +
                                      "'; leaving it in place.");
    EXPECT_TRUE(entries[1].Exception);
    EXPECT_EQ(entries[2].EventId.Id, 2);
    EXPECT_EQ(entries[2].EventId.Name, "LogVaultRebuildFailed");
    EXPECT_EQ(entries[2].Level, LogLevel::Error);
    EXPECT_EQ(entries[2].Message, "Credential vault rebuild failed after isolation; falling back to a volatile "
                                  "in-memory store for this session.");
    EXPECT_TRUE(entries[2].Exception);

    // The session stays in memory: no second recovery, no more log lines.
    f.Vault().Delete("broker.X.password");
    EXPECT_EQ(f.Vault().Get("broker.X.password"), std::nullopt);
    EXPECT_EQ(f.logger->Count(), 3u);
}

TEST(CredentialVault, OtherOpeningFailuresPassOnAndTheNextOperationTriesAgain) {
    VaultFixture f;
    fs::create_directories(f.DbPath());   // a folder where the file should be
    try {
        f.Vault().Set("k", "v");
        ADD_FAILURE() << "no error";
    } catch (const Norv::Sqlite::SqliteException& error) {
        // 11 and 26 are the codes that start a recovery. Another failure may pass by itself, and
        // isolating the file then would cost the user a good vault.
        EXPECT_NE(error.ResultCode(), 11);
        EXPECT_NE(error.ResultCode(), 26);
    }
    EXPECT_EQ(f.logger->Count(), 0u);
    EXPECT_TRUE(fs::is_directory(f.DbPath())) << "not isolated";

    // The same vault object is used again and now succeeds, so a failed opening is not remembered.
    fs::remove(f.DbPath());
    f.Vault().Set("k", "v");
    EXPECT_EQ(f.Vault().Get("k"), std::optional<std::string>("v"));
    EXPECT_FALSE(f.Vault().IsInMemory());
}

TEST(CredentialVault, CreatesItsFolderAndFileForTheOwnerOnly) {
    VaultFixture f;
    const fs::path db = f.dir / "new" / "nested" / "vault.db";
    // Separate from the fixture's own vault, whose folder has one new level; here two levels must
    // be created and narrowed.
    CredentialVault vault(db.string(), f.protector, f.clock, f.logger);
    EXPECT_FALSE(fs::exists(db.parent_path())) << "nothing happens before the first operation";
    vault.Set("k", "v");
    EXPECT_EQ(ModeOf(db), 0600u);
    EXPECT_EQ(ModeOf(db.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(f.dir / "new"), 0700u);
}

TEST(CredentialVault, TheMemoryPathKeepsNothingOnDisk) {
    for (const char* path : {":memory:", ":MEMORY:", ":Memory:"}) {
        SCOPED_TRACE(path);
        TempDir cwd;
        const fs::path previous = fs::current_path();
        // Moves into an empty folder, so a path wrongly taken for a file name would leave a
        // visible file there.
        fs::current_path(cwd.Path());
        {
            // No logger is given, and the vault is already in memory before its first operation.
            // The inner block destroys it before the folder is inspected.
            CredentialVault vault(path, std::make_shared<PassThroughDataProtector>(),
                                  std::make_shared<ManualTimeProvider>(), nullptr);
            EXPECT_TRUE(vault.IsInMemory());
            vault.Set("k", "v");
            EXPECT_EQ(vault.Get("k"), std::optional<std::string>("v"));
        }
        EXPECT_TRUE(fs::is_empty(cwd.Path()));
        // The working directory belongs to the whole process, so it is put back before the
        // temporary folder goes away.
        fs::current_path(previous);
    }
}

TEST(CredentialVault, AStoppedTokenCancelsBeforeAnythingIsWritten) {
    VaultFixture f;
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(f.Vault().Set("k", "v", stopped.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_THROW(f.Vault().Get("k", stopped.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_THROW(f.Vault().Delete("k", stopped.get_token()), Norv::Base::OperationCanceledException);
    // Read without a token: the key is absent, so the cancelled Set stored nothing and the vault
    // is still usable.
    EXPECT_EQ(f.Vault().Get("k"), std::nullopt);
}

TEST(CredentialVault, DisposeClosesTheVaultForGood) {
    VaultFixture f;
    f.Vault().Set("k", "v");
    f.Vault().Dispose();
    // A second Dispose is harmless, so owners need not track whether it was already called.
    EXPECT_NO_THROW(f.Vault().Dispose());
    EXPECT_THROW(f.Vault().Get("k"), Norv::Base::ObjectDisposedException);
    EXPECT_THROW(f.Vault().Set("k", "w"), Norv::Base::ObjectDisposedException);
    EXPECT_THROW(f.Vault().Delete("k"), Norv::Base::ObjectDisposedException);
    // Read directly, since the vault no longer answers: the refused Set and Delete left the first
    // value in place.
    EXPECT_EQ(ReadRow(f.DbPath(), "k")->Cipher, Bytes("v"));
}

TEST(CredentialVault, ConcurrentOperationsFromManyThreadsStayConsistent) {
    Norv::Testing::RunWithDeadline([] {
        VaultFixture f("vault.key");
        // Creates the vault before the threads start, because the fixture's lazy creation is not
        // guarded.
        auto& vault = f.Vault();
        constexpr int Threads = 8;
        constexpr int Rounds = 40;
        std::latch start(Threads);
        std::vector<std::thread> threads;
        // The threads only count mismatches; the checks are made on the test's own thread after
        // the joins.
        std::atomic<int> mismatches{0};
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // One key per thread, so what a thread has just written must be what it reads. The
                // key "shared" is where they collide.
                const std::string key = "broker." + std::to_string(t) + ".password";
                for (int i = 0; i < Rounds; ++i) {
                    const std::string value = "v" + std::to_string(t) + "-" + std::to_string(i);
                    vault.Set(key, value);
                    if (vault.Get(key) != std::optional<std::string>(value)) ++mismatches;
                    vault.Set("shared", value);
                    // Runs in rounds 0, 5 and so on up to 35, so the Set that follows has to
                    // insert a row again and not just update one.
                    if (i % 5 == 0) vault.Delete(key);
                }
                vault.Set(key, "final-" + std::to_string(t));
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(mismatches.load(), 0);
        for (int t = 0; t < Threads; ++t)
            EXPECT_EQ(vault.Get("broker." + std::to_string(t) + ".password"),
                      std::optional<std::string>("final-" + std::to_string(t)));
        // Which thread wrote last is not fixed, so the test asks for a value and not for a certain
        // one.
        EXPECT_TRUE(vault.Get("shared").has_value());
        // Eight thread keys and "shared" make nine rows, so colliding writes left no duplicates.
        EXPECT_EQ(RowCount(f.DbPath()), Threads + 1);
        EXPECT_EQ(f.logger->Count(), 0u);
    });
}

TEST(CredentialVault, ConstructionChecksItsArguments) {
    auto protector = std::make_shared<PassThroughDataProtector>();
    auto clock = std::make_shared<ManualTimeProvider>();
    // Each case has one null argument and is named after the parameter that the error must report.
    // The typed null pointer in the first selects the constructor that takes options.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"options", [&] { CredentialVault(std::shared_ptr<const CredentialsOptions>(), protector, clock, nullptr); }},
        {"protector", [&] { CredentialVault(":memory:", nullptr, clock, nullptr); }},
        {"clock", [&] { CredentialVault(":memory:", protector, nullptr, nullptr); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        try {
            make();
            ADD_FAILURE() << "no error";
        } catch (const Norv::Base::ArgumentNullException& error) {
            EXPECT_EQ(error.ParamName(), name);
        }
    }
    // The logger alone may be null.
    EXPECT_NO_THROW(CredentialVault(":memory:", protector, clock, nullptr).Set("k", "v"));
}

TEST(CredentialVault, TheDefaultFileLivesInTheLocalApplicationDataFolder) {
    TempDir data;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. The optional keeps an unset
    // variable apart from an empty one.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    const fs::path expected = data / "Norv" / "vorerev";
    EXPECT_EQ(CredentialVault::DefaultDirectory(), expected.string());
    // The options are left at their defaults, so the path must come from the default folder, which
    // is read from the environment while the variable is changed.
    CredentialVault vault(std::make_shared<const CredentialsOptions>(), std::make_shared<PassThroughDataProtector>(),
                          std::make_shared<ManualTimeProvider>(), nullptr);
    EXPECT_EQ(vault.Path(), (expected / "vault.db").string());
    // The environment is shared by the whole process, so later tests must find the variable as it
    // was, or unset if it was unset.
    if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}
} // namespace
