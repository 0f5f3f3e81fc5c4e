/*
 * Tests the sealing of token blobs, the JSON and text forms of a token set, and the SQLite-backed
 * store that keeps one sealed set on disk with its passphrase in a vault. The store tests share a
 * fixture whose clock, vault and logger outlive any single store, so building a second store on
 * the same path stands for a restart of the program. A test drives the store through blocking
 * helpers, then checks the result from outside: by its own database connection, the raw file
 * bytes, the vault's content and call counts, and the captured log. Damage is planted the same
 * way, behind the store's back.
 */
#include "BackendTestSupport.h"
#include "TokenTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LogLevel.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/State/SqliteTokenStore.h"
#include "Norv/Vorerev/Auth/State/TokenBlobCipher.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"
#include "Norv/Vorerev/Credentials/CryptographicException.h"
#include "Norv/Vorerev/Credentials/ProtectionKeyUnavailableException.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace Norv::Vorerev::Auth::State {
namespace {

using Identity::TokenSet;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Credentials::CryptographicException;
namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Gives back the text of the exception the action throws. An action that does not throw yields the
// marker text, so a comparison with an expected message fails and shows why.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<no failure>";
}

TEST(TokenBlobCipher, SealsWithAFreshNonceAndOpensOnlyWithThePassphrase) {
    const std::string passphrase = TokenBlobCipher::NewPassphrase();
    // 32 bytes fill eleven Base64 groups, the last one padded, and 11 * 4 = 44 characters. The
    // check is fatal because the decode below reads exactly 44 characters.
    ASSERT_EQ(passphrase.size(), 44U);
    // EVP_DecodeBlock writes three bytes for every four characters and does not drop the padding,
    // so 44 characters need 44 / 4 * 3 = 33 bytes here; a 32-byte array would be overrun.
    std::array<unsigned char, 33> decoded{};
    EXPECT_EQ(EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(passphrase.data()), 44), 33)
        << "Base64 of 32 bytes (the decoder counts the padding)";
    EXPECT_NE(TokenBlobCipher::NewPassphrase(), passphrase);

    const auto plaintext = Bytes(R"({"accessToken":"secret"})");
    const auto first = TokenBlobCipher::Encrypt(plaintext, passphrase);
    const auto second = TokenBlobCipher::Encrypt(plaintext, passphrase);
    // Fatal: the bytes flipped below must exist.
    ASSERT_EQ(first.size(), 28 + plaintext.size());
    // Same plaintext and same passphrase, so only the nonce can make the two envelopes differ.
    // Both must still open, which shows that the nonce travels inside the envelope.
    EXPECT_NE(first, second);
    EXPECT_EQ(TokenBlobCipher::Decrypt(first, passphrase), plaintext);
    EXPECT_EQ(TokenBlobCipher::Decrypt(second, passphrase), plaintext);
    // An empty plaintext is legal: it seals to the bare 28 bytes of nonce and tag and opens to an
    // empty vector, not to an error.
    EXPECT_EQ(TokenBlobCipher::Decrypt(TokenBlobCipher::Encrypt({}, passphrase), passphrase),
              std::vector<std::uint8_t>{});

    // A ciphertext byte by its offset after the 12-byte nonce and 16-byte tag: through back()
    // g++ 12 at -O2 cannot see that the copy is not empty and warns of a write before it.
    auto altered = first;
    // One flipped bit is enough. Offset 28 is the first ciphertext byte, and offset 12 below is
    // the first byte of the tag, so the two copies cover damage to the data and damage to the seal
    // separately.
    altered[28] ^= 0x01;
    auto alteredTag = first;
    alteredTag[12] ^= 0x80;
    EXPECT_THROW(TokenBlobCipher::Decrypt(altered, passphrase), CryptographicException);
    EXPECT_THROW(TokenBlobCipher::Decrypt(alteredTag, passphrase), CryptographicException);
    EXPECT_THROW(TokenBlobCipher::Decrypt(first, TokenBlobCipher::NewPassphrase()), CryptographicException);
    // 27 bytes is one short of nonce plus tag, so this must stop at the length check, which has
    // its own message, before any decryption is tried.
    EXPECT_EQ(MessageOf([&] { TokenBlobCipher::Decrypt(std::vector<std::uint8_t>(27), passphrase); }),
              "Token envelope is too short to be valid.");
    // 28 bytes is a valid length (empty plaintext) but not a valid seal.
    EXPECT_THROW(TokenBlobCipher::Decrypt(std::vector<std::uint8_t>(28), passphrase), CryptographicException);

    // Fixed input, fixed bytes: the derivation has to give the same key in every run, or a
    // passphrase kept in the vault would no longer open the blob it sealed.
    const auto key = TokenBlobCipher::DeriveKey("abc");
    EXPECT_EQ(key[0], 0xba);
    EXPECT_EQ(key[31], 0xad);
}

// Compares the whole JSON text, so a renamed, reordered or added member fails here. The expiries
// follow from the sample's offsets: 10:00 plus 15 minutes is 10:15, and January 1 plus 30 days is
// January 31.
TEST(TokenSetForm, JsonHasTheSevenMembersInOrderAndTheTextFormHidesTheTokens) {
    const auto tokens = Testing::SampleTokens(Instant::FromUtc(2024, 1, 1, 10));
    const std::string json = AuthJsonContext::Serialize(tokens);
    EXPECT_EQ(json, R"({"accessToken":"at_1","accessExpiresAt":"2024-01-01T10:15:00+00:00","refreshToken":"rt_1",)"
                    R"("refreshExpiresAt":"2024-01-31T10:00:00+00:00","sessionSubjectId":"session-1",)"
                    R"("userSubjectId":"user-1","deviceSubjectId":"device-1"})");
    EXPECT_EQ(AuthJsonContext::DeserializeText<TokenSet>(json), tokens);
    const std::string text = tokens.ToString();
    // The text form may end up in logs, so neither token may occur in it, while the ids and
    // expiries stay readable for diagnosis.
    EXPECT_EQ(text.find("at_1"), std::string::npos) << text;
    EXPECT_EQ(text.find("rt_1"), std::string::npos) << text;
    EXPECT_NE(text.find("SessionSubjectId = session-1"), std::string::npos) << text;
    EXPECT_NE(text.find("AccessExpiresAt = 2024-01-01T10:15:00"), std::string::npos) << text;
}

class TokenStoreTest : public ::testing::Test {
protected:
    // Time moves only when a test advances it. The 42 milliseconds are there to show up in the
    // expected updated_at values and in the name given to a file that is moved aside.
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2026, 3, 14, 9, 53, 1, 42));
    // Held by the fixture and handed to every store it makes, so a passphrase saved through one
    // store is found by the next.
    std::shared_ptr<Testing::FakeVault> Vault = std::make_shared<Testing::FakeVault>();
    std::shared_ptr<Norv::Testing::CapturingLogger> Logger = std::make_shared<Norv::Testing::CapturingLogger>();
    // Must stay above DbPath, whose initialiser uses it; members are initialised in the order they
    // are declared.
    Norv::Testing::TempDir Temp{"norv-tokens"};
    // The parent directories are left for the store to create. Tests that plant a file at this
    // path before the store opens it create them first.
    std::string DbPath = (Temp / "data" / "vorerev" / "tokens.db").string();

    // Building a store does not yet touch the file; the first load or save does. A path given here
    // replaces DbPath, which the in-memory test uses.
    std::unique_ptr<SqliteTokenStore> MakeStore(std::optional<std::string> path = std::nullopt) {
        return std::make_unique<SqliteTokenStore>(Vault, Clock, path.value_or(DbPath), "auth.tokens", Logger);
    }

    static std::optional<TokenSet> Load(SqliteTokenStore& store) { return Testing::Await(store.LoadAsync({})); }
    static void Save(SqliteTokenStore& store, const TokenSet& tokens) { Testing::Await(store.SaveAsync(tokens, {})); }
    static void Clear(SqliteTokenStore& store) { Testing::Await(store.ClearAsync({})); }

    // Rows as another reader of the file sees them: (blob size, updated_at).
    std::vector<std::pair<std::size_t, std::string>> Rows() const {
        // A separate connection sees what the store has really committed, not what it may hold in
        // memory.
        Norv::Sqlite::Connection connection(DbPath);
        auto statement = connection.Prepare("SELECT id, blob, updated_at FROM auth_tokens ORDER BY id;");
        std::vector<std::pair<std::size_t, std::string>> rows;
        while (statement.Step()) {
            // The table is meant to hold a single row under id 1, so a second save has to replace
            // the row instead of adding one.
            EXPECT_EQ(statement.GetInt64(0), 1);
            rows.emplace_back(statement.GetBlob(1).size(), statement.GetString(2));
        }
        return rows;
    }

    // Reads the raw file. A file that does not exist gives an empty string and no error, which the
    // test of the moved companions relies on.
    std::string FileBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(TokenStoreTest, AFirstLoadCreatesAnEmptyPrivateDatabaseAndLeavesTheVaultAlone) {
    auto store = MakeStore();
    EXPECT_FALSE(Load(*store));
    EXPECT_TRUE(fs::exists(DbPath));
    struct stat info {};
    ASSERT_EQ(::stat(DbPath.c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_TRUE(Rows().empty());
    // A load has nothing to seal, so it must not create a passphrase; that happens on the first
    // save.
    EXPECT_EQ(Vault->Sets.load(), 0);
    EXPECT_FALSE(Vault->Peek("auth.tokens"));
}

TEST_F(TokenStoreTest, SaveThenLoadRoundTripsAndTwoSavesLeaveOneSealedRow) {
    auto store = MakeStore();
    const auto first = Testing::SampleTokens(Clock->GetUtcNow(), "1");
    Save(*store, first);
    const auto passphrase = Vault->Peek("auth.tokens");
    ASSERT_TRUE(passphrase);
    EXPECT_EQ(passphrase->size(), 44U);
    EXPECT_EQ(Load(*store), first);

    // Moves the clock from 09:53:01.042 to 09:53:06.042, so the updated_at checked below can only
    // come from the second save.
    Clock->Advance(TimeSpan::FromSeconds(5));
    const auto second = Testing::SampleTokens(Clock->GetUtcNow(), "2");
    Save(*store, second);
    EXPECT_EQ(Load(*store), second);
    EXPECT_EQ(Vault->Peek("auth.tokens"), passphrase) << "the passphrase is made once and reused";
    EXPECT_EQ(Vault->Sets.load(), 1);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1U);
    // The time is written with seven fractional digits, so 42 milliseconds appear as .0420000.
    EXPECT_EQ(rows[0].second, "2026-03-14T09:53:06.0420000+00:00");
    // Neither the tokens nor the passphrase are in the file.
    const std::string file = FileBytes(DbPath);
    for (const std::string& secret : std::vector<std::string>{"at_2", "rt_2", "session-2", *passphrase}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }

    // The same set saved again seals to a different blob (a fresh nonce every time).
    const auto blobOf = [this] {
        // Opened anew on each call and closed on return, so the read sees the latest commit and
        // holds no lock while the store saves again.
        Norv::Sqlite::Connection connection(DbPath);
        auto statement = connection.Prepare("SELECT blob FROM auth_tokens WHERE id = 1;");
        EXPECT_TRUE(statement.Step());
        return statement.GetBlob(0);
    };
    const auto sealedOnce = blobOf();
    Save(*store, second);
    EXPECT_NE(blobOf(), sealedOnce);
    EXPECT_EQ(Load(*store), second);

    // Another store on the same file and vault reads the same set.
    store->Dispose();
    // The first store is disposed, so the set can only come from the file, opened with the
    // passphrase in the shared vault.
    auto reopened = MakeStore();
    EXPECT_EQ(Load(*reopened), second);
}

TEST_F(TokenStoreTest, ARowWithoutItsVaultKeyIsClearedOnLoad) {
    {
        // The inner scope ends this store before the key is deleted; the next store starts with
        // nothing in memory and has to rely on the row and the vault.
        auto store = MakeStore();
        Save(*store, Testing::SampleTokens(Clock->GetUtcNow()));
    }
    Vault->Delete("auth.tokens");
    auto store = MakeStore();
    EXPECT_FALSE(Load(*store));
    const auto warnings = Logger->Containing("credential-vault key 'auth.tokens' missing");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].Level, LogLevel::Warning);
    EXPECT_EQ(warnings[0].Message, "Token blob present but credential-vault key 'auth.tokens' missing — clearing.");
    EXPECT_TRUE(Rows().empty());
    // The first load removed the row, so this one finds an empty table, and the warning count
    // below stays at one.
    EXPECT_FALSE(Load(*store));
    EXPECT_EQ(Logger->Containing("missing").size(), 1U);
}

// Uses the real vault and its key file to keep two cases apart: a vault entry that is gone, where
// the row is worthless and is cleared, and a key that cannot be used at present, where clearing
// would throw away a sign-in that can still be recovered.
TEST_F(TokenStoreTest, ACutShortKeyFileLeavesTheSignInInPlaceUntilTheKeyIsBack) {
    using namespace Norv::Vorerev::Credentials;
    const std::string keyPath = (Temp / "data" / "vorerev" / "vault.key").string();
    // Builds protector, vault and store afresh each time, so the key file as it is now decides the
    // outcome and nothing held by an earlier protector can stand in for it.
    const auto open = [&] {
        auto protector = std::make_shared<AesGcmDataProtector>(keyPath);
        auto vault = std::make_shared<CredentialVault>((Temp / "data" / "vorerev" / "vault.db").string(), protector,
                                                       Clock, Logger);
        return std::make_pair(vault, std::make_unique<SqliteTokenStore>(vault, Clock, DbPath, "auth.tokens", Logger));
    };
    const auto tokens = Testing::SampleTokens(Clock->GetUtcNow());
    {
        auto [vault, store] = open();
        Save(*store, tokens);
    }
    const std::string key = FileBytes(keyPath);
    ASSERT_EQ(key.size(), AesGcmDataProtector::KeySize);
    const auto writeKey = [&](const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the next line opens the vault.
        std::ofstream(keyPath, std::ios::binary | std::ios::trunc) << bytes;
    };

    // One byte short is enough to make the key unusable while the file still exists.
    writeKey(key.substr(0, key.size() - 1));
    {
        auto [vault, store] = open();
        EXPECT_THROW(Load(*store), ProtectionKeyUnavailableException);
        // The second try must fail in the same way. Had the first load cleared the row or replaced
        // the key, this one would return nothing instead of throwing.
        EXPECT_THROW(Load(*store), ProtectionKeyUnavailableException);
        EXPECT_TRUE(Logger->Containing("missing").empty()) << "not taken for a lost vault entry";
        EXPECT_TRUE(Logger->Containing("unprotect failed").empty());
    }
    EXPECT_EQ(Rows().size(), 1U);
    EXPECT_EQ(FileBytes(keyPath), key.substr(0, key.size() - 1)) << "the damaged file is left for the user";

    // With the full key back, the untouched row opens again and gives the original set.
    writeKey(key);
    auto [vault, store] = open();
    EXPECT_EQ(Load(*store), tokens);
}

TEST_F(TokenStoreTest, ClearRemovesRowAndKeyAndAFirstClearLeavesTheRowForTheNextLoad) {
    {
        auto store = MakeStore();
        Save(*store, Testing::SampleTokens(Clock->GetUtcNow()));
        Clear(*store);
        EXPECT_TRUE(Rows().empty());
        EXPECT_FALSE(Vault->Peek("auth.tokens"));
        EXPECT_FALSE(Load(*store));
        // The clear above removed the passphrase, so this save makes a new one and leaves a row
        // and a key for the second half of the test.
        Save(*store, Testing::SampleTokens(Clock->GetUtcNow(), "again"));
    }
    // A clear before anything opened the file removes only the key; the row is worthless then.
    auto store = MakeStore();
    // This store has not opened the database yet, so the clear reaches only the vault and one row
    // remains.
    Clear(*store);
    EXPECT_FALSE(Vault->Peek("auth.tokens"));
    EXPECT_EQ(Rows().size(), 1U);
    // The leftover row has no key now, so the load takes the lost-key path, warns once and removes
    // it. The earlier load after a clear found no row and logged nothing.
    EXPECT_FALSE(Load(*store));
    EXPECT_EQ(Logger->Containing("missing — clearing").size(), 1U);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(TokenStoreTest, AFailingVaultDeleteStillClears) {
    auto store = MakeStore();
    Save(*store, Testing::SampleTokens(Clock->GetUtcNow()));
    // Makes the fake vault throw before it erases anything. The row must go all the same, and the
    // failure is reported as a warning that carries the exception.
    Vault->ThrowOnDelete = true;
    EXPECT_NO_THROW(Clear(*store));
    EXPECT_TRUE(Rows().empty());
    const auto warnings = Logger->Containing("Best-effort vault key delete failed for 'auth.tokens'.");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].Level, LogLevel::Warning);
    EXPECT_TRUE(warnings[0].Exception);
}

TEST_F(TokenStoreTest, AnEmptyBlobIsNothingAndStays) {
    auto store = MakeStore();
    // This load creates the table that the insert below needs.
    EXPECT_FALSE(Load(*store));
    {
        Norv::Sqlite::Connection connection(DbPath);
        connection.Execute("INSERT INTO auth_tokens (id, blob, updated_at) VALUES (1, x'', 'now');");
    }
    // No save has run, so the vault has no passphrase either. That the row stays and nothing is
    // logged shows that an empty blob is not treated as a lost key.
    EXPECT_FALSE(Load(*store));
    EXPECT_EQ(Rows().size(), 1U);
    EXPECT_TRUE(Logger->Entries().empty());
}

TEST_F(TokenStoreTest, ADamagedBlobFailsTheLoadAndStays) {
    auto store = MakeStore();
    Save(*store, Testing::SampleTokens(Clock->GetUtcNow()));
    {
        Norv::Sqlite::Connection connection(DbPath);
        // Five bytes are below the 28-byte minimum, so the load fails on length.
        connection.Execute("UPDATE auth_tokens SET blob = x'0102030405';");
    }
    EXPECT_EQ(MessageOf([&] { Load(*store); }), "Token envelope is too short to be valid.");
    {
        Norv::Sqlite::Connection connection(DbPath);
        // 80 random bytes pass the length check and fail on the seal instead. In both cases the
        // error reaches the caller, and row and key are kept.
        connection.Execute("UPDATE auth_tokens SET blob = randomblob(80);");
    }
    EXPECT_THROW(Load(*store), CryptographicException);
    EXPECT_EQ(Rows().size(), 1U);
    EXPECT_TRUE(Vault->Peek("auth.tokens"));
}

TEST_F(TokenStoreTest, AGarbageFileIsMovedAsideWithItsCompanionsAndRebuilt) {
    fs::create_directories(fs::path(DbPath).parent_path());
    // The content lacks the header every SQLite database starts with, so SQLite cannot read it as
    // one.
    const std::string garbage(4096, '\x5a');
    std::ofstream(DbPath, std::ios::binary) << garbage;
    std::ofstream(DbPath + "-wal", std::ios::binary) << "wal";
    std::ofstream(DbPath + "-journal", std::ios::binary) << "journal";

    auto store = MakeStore();
    EXPECT_FALSE(Load(*store));
    // Fatal, because the lines below dereference the entry.
    ASSERT_TRUE(Logger->Single(1));
    EXPECT_EQ(Logger->Single(1)->Level, LogLevel::Warning);
    EXPECT_EQ(Logger->Single(1)->EventId.Name, "LogVaultUnusable");
    EXPECT_TRUE(Logger->HasEvent(1, "Token vault at '" + DbPath +
                                        "' is not a usable SQLite database; isolating it and rebuilding an empty "
                                        "store. The user will need to sign in again."));
    // The suffix is the clock's time, 2026-03-14 09:53:01.042, in compact UTC form; the manual
    // clock makes the name predictable.
    const std::string moved = DbPath + ".corrupt-20260314T095301042Z";
    EXPECT_EQ(FileBytes(moved), garbage);
    // SQLite itself may discard stale companions of a file it cannot read; either way none is
    // left beside the new database with the old content.
    for (const std::string suffix : {"-wal", "-journal"}) {
        // Each companion was planted with its own suffix as content, less the dash: "-wal" holds
        // "wal". An absent file reads as empty and passes too.
        EXPECT_NE(FileBytes(DbPath + suffix), suffix.substr(1)) << suffix;
        if (fs::exists(moved + suffix)) {
            EXPECT_EQ(FileBytes(moved + suffix), suffix.substr(1)) << suffix;
        }
    }
    EXPECT_TRUE(Rows().empty());
    // The rebuilt store is on disk again; the memory fallback is only for a rebuild that fails.
    EXPECT_FALSE(store->IsVolatile());

    const auto tokens = Testing::SampleTokens(Clock->GetUtcNow());
    Save(*store, tokens);
    EXPECT_EQ(Load(*store), tokens);
    EXPECT_EQ(Rows().size(), 1U);
}

TEST_F(TokenStoreTest, WhenTheDamagedFileCannotBeMovedTheStoreRunsInMemory) {
    fs::create_directories(fs::path(DbPath).parent_path());
    const std::string garbage(4096, '\x5a');
    std::ofstream(DbPath, std::ios::binary) << garbage;
    // The isolation name is taken, so the move (which never overwrites) fails.
    const std::string moved = DbPath + ".corrupt-20260314T095301042Z";
    std::ofstream(moved, std::ios::binary) << "earlier";

    auto store = MakeStore();
    EXPECT_FALSE(Load(*store));
    EXPECT_TRUE(Logger->Single(1));
    // Event 3 is the failed move and event 2 the fallback that follows from it, logged as an error
    // because the sign-in will not outlast this store.
    ASSERT_TRUE(Logger->Single(3));
    EXPECT_TRUE(Logger->HasEvent(3, "Could not isolate unusable token vault file '" + DbPath +
                                        "'; leaving it in place."));
    ASSERT_TRUE(Logger->Single(2));
    EXPECT_EQ(Logger->Single(2)->Level, LogLevel::Error);
    EXPECT_TRUE(Logger->HasEvent(2, "Token vault rebuild failed after isolation; falling back to a volatile "
                                    "in-memory store for this session."));
    EXPECT_TRUE(store->IsVolatile());

    const auto tokens = Testing::SampleTokens(Clock->GetUtcNow());
    Save(*store, tokens);
    EXPECT_EQ(Load(*store), tokens);
    // Neither the damaged file nor the one holding the isolation name may be changed, even after a
    // save has gone through.
    EXPECT_EQ(FileBytes(DbPath), garbage);
    EXPECT_EQ(FileBytes(moved), "earlier");
}

TEST_F(TokenStoreTest, InMemoryPathsCreateNoFile) {
    // Two spellings in two letter cases: the bare name, and the URI form with any tail after
    // "file::memory:".
    for (const std::string path : {":memory:", ":MEMORY:", "file::memory:?cache=shared", "FILE::Memory:x"}) {
        SCOPED_TRACE(path);
        const auto before = fs::current_path();
        auto store = MakeStore(path);
        EXPECT_TRUE(store->IsInMemory());
        EXPECT_FALSE(Load(*store));
        const auto tokens = Testing::SampleTokens(Clock->GetUtcNow());
        Save(*store, tokens);
        EXPECT_EQ(Load(*store), tokens);
        // A path wrongly taken for a file name would be relative and so appear in the current
        // directory.
        EXPECT_FALSE(fs::exists(before / path));
    }
    EXPECT_FALSE(SqliteTokenStore::IsInMemoryPath("memory.db"));
    // One colon after "file" instead of two, so this is not the in-memory URI form.
    EXPECT_FALSE(SqliteTokenStore::IsInMemoryPath("file:memory:"));
}

TEST_F(TokenStoreTest, SavingNothingIsAnArgumentErrorThatChangesNothing) {
    auto store = MakeStore();
    try {
        Testing::Await(store->SaveAsync(std::nullopt, {}));
        FAIL() << "no failure";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "tokens");
    }
    // The argument is refused before the vault is asked and before the database file is created.
    EXPECT_EQ(Vault->Gets.load(), 0);
    EXPECT_FALSE(fs::exists(DbPath));
}

TEST_F(TokenStoreTest, ASetWhoseSaveFailedIsServedForTheRestOfTheRun) {
    auto store = MakeStore();
    const auto stored = Testing::SampleTokens(Clock->GetUtcNow(), "old");
    Save(*store, stored);
    // Makes the very next vault read throw, whatever the count is by now. The switch stays on
    // until it is set back to 0.
    Vault->ThrowOnGetFrom = Vault->Gets.load() + 1;
    const auto rotated = Testing::SampleTokens(Clock->GetUtcNow(), "new");
    EXPECT_THROW(Save(*store, rotated), Norv::Base::IOException);
    // The row still holds the old set and the vault still throws, so this set can only come from
    // memory. Serving the old one would hand out tokens that have since been replaced.
    EXPECT_EQ(Load(*store), rotated);

    // A later successful save ends it, and so does a clear.
    Vault->ThrowOnGetFrom = 0;
    const auto later = Testing::SampleTokens(Clock->GetUtcNow(), "later");
    Save(*store, later);
    EXPECT_EQ(Load(*store), later);
    Vault->ThrowOnGetFrom = Vault->Gets.load() + 1;
    EXPECT_THROW(Save(*store, rotated), Norv::Base::IOException);
    Vault->ThrowOnGetFrom = 0;
    // The clear must drop the set held in memory as well as the row, or the load below would bring
    // back a sign-in that was ended.
    Clear(*store);
    EXPECT_FALSE(Load(*store));
}

TEST_F(TokenStoreTest, ConcurrentOperationsAreSerialised) {
    auto store = MakeStore();
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 8; ++i) {
        // QCoro tasks start running when the call is made, so the eight saves and eight loads are
        // under way before the first one is awaited.
        saves.push_back(store->SaveAsync(Testing::SampleTokens(Clock->GetUtcNow(), std::to_string(i)), {}));
    }
    std::vector<QCoro::Task<std::optional<TokenSet>>> loads;
    for (int i = 0; i < 8; ++i) {
        loads.push_back(store->LoadAsync({}));
    }
    for (auto& save : saves) Testing::Await(save);
    for (auto& load : loads) {
        const auto tokens = Testing::Await(load);
        // Which set a load sees depends on its turn, and it may see none; a set that does come
        // back must be a whole one from a save.
        if (tokens) {
            EXPECT_EQ(tokens->AccessToken.rfind("at_", 0), 0U);
        }
    }
    EXPECT_EQ(Rows().size(), 1U);
    // Two saves that both found the vault empty would each store a passphrase, and the later one
    // would make the other's blob unreadable.
    EXPECT_EQ(Vault->Sets.load(), 1) << "one passphrase for all";
}

TEST_F(TokenStoreTest, ADisposedStoreRefusesWork) {
    auto store = MakeStore();
    Save(*store, Testing::SampleTokens(Clock->GetUtcNow()));
    store->Dispose();
    // Disposing twice has to be harmless; only work asked for afterwards is refused.
    store->Dispose();
    EXPECT_THROW(Load(*store), Norv::Base::ObjectDisposedException);
}

} // namespace
} // namespace Norv::Vorerev::Auth::State
