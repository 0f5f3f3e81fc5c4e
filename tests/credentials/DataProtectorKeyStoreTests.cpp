/*
 * Exercises how AesGcmDataProtector settles on its key when a key store, a key file, both or
 * neither can supply one. FakeKeyStore plays the store with answers set by flags, and two tables
 * of cases combine it with intact, absent or damaged key files. Each case makes a protector, uses
 * it, and then compares the key in use, the file, the store's content and the log with what the
 * row expects. Further tests follow one situation over time, such as a second run on the same
 * store or a store that is unlocked later.
 */
#include "KeyStoreTestSupport.h"

#include "Norv/Base/LogLevel.h"
#include "Norv/Vorerev/Credentials/CryptographicException.h"
#include "Norv/Vorerev/Credentials/DataProtectorLogEvents.h"
#include "Norv/Vorerev/Credentials/ProtectionKeyUnavailableException.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace fs = std::filesystem;
using Norv::Base::LogLevel;
using Norv::Testing::CapturingLogger;
using Norv::Testing::TempDir;
using namespace Norv::Vorerev::Credentials;
using namespace Norv::Vorerev::Credentials::Testing;

const std::vector<std::uint8_t> KeyA(32, 0x11);
const std::vector<std::uint8_t> KeyB(32, 0x22);
// Five bytes instead of 32, for a store that answers with something unusable as a key.
const std::vector<std::uint8_t> ShortKey(5, 0x33);

// A key store whose answers the test sets.
class FakeKeyStore : public IProtectionKeyStore {
public:
    // Empty means that the store holds no key. The value outlives a single protector, so a test
    // can pass the same store to a second one to play the next run.
    std::optional<std::vector<std::uint8_t>> Held;
    bool Absent = false;
    bool Locked = false;
    bool RefuseReads = false;
    bool RefuseWrites = false;
    // Makes Write report success although it stored a different key, which only a read back can
    // reveal.
    bool MangleWrites = false;
    int Reads = 0;
    int Writes = 0;

    // The order of these checks matters. A missing key is reported before the lock, so a locked
    // store without a key answers NotFound here and shows its lock only when Write is called. With
    // a key held, the same lock already shows on Read.
    KeyStoreResult Read() override {
        ++Reads;
        if (Absent) return {KeyStoreOutcome::Unavailable, "no store answers"};
        if (RefuseReads) return {KeyStoreOutcome::Refused, "the store refused the search"};
        if (!Held) return {KeyStoreOutcome::NotFound, "the store holds no key"};
        if (Locked) return {KeyStoreOutcome::Locked, "the store is locked"};
        KeyStoreResult result(KeyStoreOutcome::Found, "found");
        result.Key = *Held;
        return result;
    }
    // RefuseReads has no effect here. Writes counts attempts, including those that fail and leave
    // Held alone.
    KeyStoreResult Write(std::span<const std::uint8_t> key) override {
        ++Writes;
        if (Absent) return {KeyStoreOutcome::Unavailable, "no store answers"};
        if (Locked) return {KeyStoreOutcome::Locked, "the store is locked"};
        if (RefuseWrites) return {KeyStoreOutcome::Refused, "the store refused the write"};
        Held = std::vector<std::uint8_t>(key.begin(), key.end());
        // Flips all bits of the first byte, so KeyA's 0x11 is held as 0xEE while the answer is
        // still Stored. The key must not be empty.
        if (MangleWrites) (*Held)[0] ^= 0xFF;
        return {KeyStoreOutcome::Stored, "stored"};
    }
    std::string Name() const override { return "the test store"; }
};

// Where the key in use is expected to come from. The two NewKey values stand for a key that is not
// known beforehand, so the test reads it from the place named. Refused means that Protect throws
// and no key is made.
enum class Uses { FileKey, StoreKey, NewKeyInStore, NewKeyInFile, Refused };

// One starting situation and its expected end. File and Store are the keys present beforehand,
// with nullopt for none, and DataKept is what the protector hears when it asks whether protected
// data exists. FileRemains and Warnings are not read for Refused rows, where the test expects no
// file and no warning in every case.
struct Case {
    const char* Name;
    std::optional<std::vector<std::uint8_t>> File;
    std::optional<std::vector<std::uint8_t>> Store;
    void (*Setup)(FakeKeyStore&);
    bool DataKept;
    Uses Expect;
    bool FileRemains;
    int Warnings;
};

// Plain functions rather than capturing lambdas, so that the tables can hold them as function
// pointers. Plain leaves the store working normally.
void Plain(FakeKeyStore&) {}
void Absent(FakeKeyStore& s) { s.Absent = true; }
void Locked(FakeKeyStore& s) { s.Locked = true; }
void RefuseReads(FakeKeyStore& s) { s.RefuseReads = true; }
void RefuseWrites(FakeKeyStore& s) { s.RefuseWrites = true; }
void MangleWrites(FakeKeyStore& s) { s.MangleWrites = true; }

// An intact key file stays the key in use even against a different key in the store, and it goes
// away only once the store holds an equal one. A new key needs DataKept to be false, but that is
// not enough. With no key anywhere, a store that refuses the write leads to a new key file, while
// a locked store or one that refuses the search leads to Refused. A store that does not answer at
// all also allows a new key file.
const Case Cases[] = {
    {"key in the store", std::nullopt, KeyA, Plain, true, Uses::StoreKey, false, 0},
    {"store and an equal key file: the cut-short move is finished", KeyA, KeyA, Plain, true, Uses::StoreKey, false, 0},
    {"store and a different key file: the file stays in use, both kept", KeyB, KeyA, Plain, true, Uses::FileKey, true, 1},
    {"key file moved into an empty store", KeyA, std::nullopt, Plain, true, Uses::FileKey, false, 0},
    {"store that does not read back equal: the file stays", KeyA, std::nullopt, MangleWrites, true, Uses::FileKey, true, 1},
    {"store that refuses the write: the file stays", KeyA, std::nullopt, RefuseWrites, true, Uses::FileKey, true, 1},
    {"locked store without the key: the file stays", KeyA, std::nullopt, Locked, true, Uses::FileKey, true, 1},
    {"locked store without the key and no key file", std::nullopt, std::nullopt, Locked, false, Uses::Refused, false, 0},
    {"nothing anywhere: a new key in the store", std::nullopt, std::nullopt, Plain, false, Uses::NewKeyInStore, false, 0},
    {"nothing anywhere while the vault holds secrets", std::nullopt, std::nullopt, Plain, true, Uses::Refused, false, 0},
    {"nothing anywhere, the store refuses: a new key file", std::nullopt, std::nullopt, RefuseWrites, false, Uses::NewKeyInFile, true, 1},
    {"locked store with the key and a key file", KeyA, KeyA, Locked, true, Uses::FileKey, true, 1},
    {"locked store with the key and no key file", std::nullopt, KeyA, Locked, false, Uses::Refused, false, 0},
    {"store refusing the search, key file", KeyA, std::nullopt, RefuseReads, true, Uses::FileKey, true, 1},
    {"store refusing the search, no key file", std::nullopt, std::nullopt, RefuseReads, false, Uses::Refused, false, 0},
    {"no store, key file", KeyA, std::nullopt, Absent, true, Uses::FileKey, true, 1},
    {"no store, no key file, nothing kept: a new key file", std::nullopt, std::nullopt, Absent, false, Uses::NewKeyInFile, true, 1},
    {"no store, no key file, the vault holds secrets", std::nullopt, std::nullopt, Absent, true, Uses::Refused, false, 0},
    {"store holding no usable key, key file", KeyA, ShortKey, Plain, true, Uses::FileKey, true, 1},
    {"store holding no usable key, no key file", std::nullopt, ShortKey, Plain, false, Uses::Refused, false, 0},
};

TEST(DataProtectorKeyStore, FindsTheKeyOnceAndNeverMakesOneThatOrphansData) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const fs::path keyFile = dir / "vorerev" / "vault.key";
        // WriteAllBytes does not create folders, so the parent has to exist before the key file is
        // written.
        fs::create_directories(keyFile.parent_path());
        if (c.File) WriteAllBytes(keyFile, std::string(c.File->begin(), c.File->end()));
        auto store = std::make_shared<FakeKeyStore>();
        store->Held = c.Store;
        c.Setup(*store);
        auto logger = std::make_shared<CapturingLogger>("Norv.Vorerev.Credentials.AesGcmDataProtector");
        AesGcmDataProtectorEnvironment environment;
        environment.KeyStore = store;
        environment.HoldsProtectedData = [kept = c.DataKept] { return kept; };
        environment.Logger = logger;
        AesGcmDataProtector protector(keyFile.string(), environment);

        std::vector<std::string> thrown;
        if (c.Expect == Uses::Refused) {
            // Two attempts show that a failure is not remembered: the store is read again each
            // time, while the KeyUnavailable event is logged just once.
            for (int attempt = 0; attempt < 2; ++attempt) {
                // CryptographicException is caught first on purpose. If
                // ProtectionKeyUnavailableException were ever derived from it, the error would
                // land in that handler and fail the test. Callers can thus tell a missing key from
                // a value that cannot be opened.
                try {
                    protector.Protect(Bytes("v"));
                    ADD_FAILURE() << "a key was made or used";
                } catch (const CryptographicException&) {
                    ADD_FAILURE() << "would read as a value that cannot be opened";
                } catch (const ProtectionKeyUnavailableException& e) {
                    thrown.emplace_back(e.what());
                }
            }
            EXPECT_FALSE(fs::exists(keyFile)) << "no new key file";
            // Compares the content rather than Writes, because an attempt that the locked store
            // turns down still counts as a write.
            EXPECT_EQ(store->Held, c.Store) << "the store is not written";
            EXPECT_EQ(store->Reads, 2) << "each call tries again";
            EXPECT_EQ(logger->ByEventId(DataProtectorLogEvents::KeyUnavailable().Id).size(), 1u);
            EXPECT_TRUE(logger->ByLevel(LogLevel::Warning).empty());
        } else {
            // Has to come before expected is worked out, since this call is what creates the key
            // in the two NewKey cases.
            const auto first = protector.Protect(Bytes("first use"));
            std::vector<std::uint8_t> expected;
            switch (c.Expect) {
            case Uses::FileKey: expected = *c.File; break;
            case Uses::StoreKey: expected = *c.Store; break;
            case Uses::NewKeyInStore:
                // An empty optional must not be dereferenced below. ASSERT leaves the whole test,
                // so the remaining cases do not run either.
                ASSERT_TRUE(store->Held);
                expected = *store->Held;
                break;
            case Uses::NewKeyInFile: expected = FileBytes(keyFile); break;
            case Uses::Refused: break;
            }
            // The round trip below would succeed under any key, so the protector is first held
            // against the very key that the case names.
            EXPECT_TRUE(ProtectsUnder(protector, expected));
            EXPECT_EQ(protector.Unprotect(first), Bytes("first use")) << "the same key for the rest of the run";
            EXPECT_EQ(fs::exists(keyFile), c.FileRemains);
            if (c.FileRemains) {
                // For FileKey rows, expected is the key written before the run, so this proves the
                // file is unchanged. For NewKeyInFile it was read from this same file and adds
                // nothing.
                EXPECT_EQ(FileBytes(keyFile), expected) << "the key file is never rewritten";
            }
            EXPECT_EQ(logger->ByLevel(LogLevel::Warning).size(), static_cast<std::size_t>(c.Warnings));
            for (const auto& warning : logger->ByLevel(LogLevel::Warning)) {
                EXPECT_EQ(warning.EventId, DataProtectorLogEvents::KeyFileInUse());
                EXPECT_NE(warning.Message.find(keyFile.string()), std::string::npos) << warning.Message;
            }
            // No warning means that the key ended up in the store, either found, moved or newly
            // made there, and that is logged exactly once.
            if (c.Warnings == 0) {
                EXPECT_EQ(logger->ByEventId(DataProtectorLogEvents::KeyInKeyStore().Id).size(), 1u);
            }
            EXPECT_TRUE(logger->ByLevel(LogLevel::Error).empty());
            if (c.Expect == Uses::NewKeyInStore) {
                EXPECT_FALSE(fs::exists(keyFile));
            }
            if (c.Expect == Uses::NewKeyInFile) {
                // Checked only for a file the protector made itself. In the other cases the test
                // wrote the file, with whatever mode the process gives new files.
                EXPECT_EQ(ModeOf(keyFile), 0600u);
            }
            // Covers generated keys too, which the loop over KeyA and KeyB at the end cannot know.
            EXPECT_TRUE(KeyNowhereIn(expected, logger->Entries()));
        }
        // Taken as a baseline instead of assuming 1, because the first use may read more than
        // once, for example to compare a key after writing it.
        const int readsAfterFirstUse = store->Reads;
        if (c.Expect != Uses::Refused) {
            protector.Unprotect(protector.Protect(Bytes("again")));
            EXPECT_EQ(store->Reads, readsAfterFirstUse) << "the key is found once per run";
        }
        // Exception texts are searched along with the log. The list is filled only in Refused
        // cases and is empty otherwise.
        for (const auto& key : {KeyA, KeyB}) EXPECT_TRUE(KeyNowhereIn(key, logger->Entries(), thrown));
    }
}

// Plays two runs on one store that spoils what it is given. The first run writes KeyA, reads back
// a key with 0xEE in front and keeps the file. The second finds that spoiled key in the store and
// must still prefer the file.
TEST(DataProtectorKeyStore, AKeyFileMovesOnlyAfterTheStoreReadsItBackEqual) {
    TempDir dir;
    const fs::path keyFile = dir / "vault.key";
    WriteAllBytes(keyFile, std::string(KeyA.begin(), KeyA.end()));
    auto store = std::make_shared<FakeKeyStore>();
    store->MangleWrites = true;
    auto logger = std::make_shared<CapturingLogger>();
    {
        AesGcmDataProtector protector(keyFile.string(), {store, nullptr, logger});
        auto cipher = protector.Protect(Bytes("kept"));
        EXPECT_TRUE(fs::exists(keyFile));
        // One attempt only: a failed read back is not followed by another write.
        EXPECT_EQ(store->Writes, 1);

        // The next run: the store now holds a key that differs from the file; the file wins.
        AesGcmDataProtector later(keyFile.string(), {store, nullptr, logger});
        // The cipher was made under the file's key, so opening it proves that the second protector
        // did not take the key from the store.
        EXPECT_EQ(later.Unprotect(cipher), Bytes("kept"));
        EXPECT_TRUE(fs::exists(keyFile));
        EXPECT_EQ(store->Writes, 1) << "a key in the store is never overwritten";
    }
    // Asserted, not just expected, because the next lines index both entries. They come in the
    // order of the runs.
    ASSERT_EQ(logger->ByLevel(LogLevel::Warning).size(), 2u);
    EXPECT_NE(logger->ByLevel(LogLevel::Warning)[0].Message.find("did not read back equal"), std::string::npos);
    EXPECT_NE(logger->ByLevel(LogLevel::Warning)[1].Message.find("holds a different key"), std::string::npos);
}

TEST(DataProtectorKeyStore, ADamagedKeyFileGivesWayToTheStoresKeyAndIsOtherwiseAnUnavailableKey) {
    // KeyA without its last byte: 31 bytes, which matches the count in the message checked further
    // down.
    const std::vector<std::uint8_t> cutShort(KeyA.begin(), KeyA.end() - 1);
    struct DamagedCase {
        const char* Name;
        std::optional<std::vector<std::uint8_t>> Store;
        void (*Setup)(FakeKeyStore&);
        bool DataKept;
        bool UsesStoreKey;
    };
    // A damaged file loses to any usable key in the store, KeyB included, whereas an intact file
    // would win over it. Without such a key the protector refuses, even when nothing is kept and
    // the store is empty. That is stricter than with no key file at all, where the same empty
    // store would receive a new key.
    const DamagedCase cases[] = {
        {"the store holds the key", KeyA, Plain, true, true},
        {"the store holds another key", KeyB, Plain, true, true},
        {"an empty store, nothing kept: no new key over a damaged one", std::nullopt, Plain, false, false},
        {"an empty store while the vault holds secrets", std::nullopt, Plain, true, false},
        {"a locked store", KeyA, Locked, true, false},
        {"a store refusing the search", std::nullopt, RefuseReads, true, false},
        {"no store answering", std::nullopt, Absent, false, false},
        {"a store holding no usable key", ShortKey, Plain, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const fs::path keyFile = dir / "vault.key";
        WriteAllBytes(keyFile, std::string(cutShort.begin(), cutShort.end()));
        auto store = std::make_shared<FakeKeyStore>();
        store->Held = c.Store;
        c.Setup(*store);
        auto logger = std::make_shared<CapturingLogger>();
        AesGcmDataProtector protector(keyFile.string(), {store, [kept = c.DataKept] { return kept; }, logger});
        if (c.UsesStoreKey) {
            // Dereferencing is fine here, as both rows with UsesStoreKey set give a store key.
            EXPECT_TRUE(ProtectsUnder(protector, *c.Store));
            EXPECT_FALSE(fs::exists(keyFile));
            // Set aside, not deleted: its bytes stay with the user.
            std::vector<fs::path> aside;
            for (const auto& entry : fs::directory_iterator(dir.Path())) {
                // Matched by prefix, since the rest of the name after the dash is not fixed by the
                // test.
                if (entry.path().filename().string().starts_with("vault.key.damaged-")) aside.push_back(entry.path());
            }
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(FileBytes(aside[0]), cutShort);
            const auto warnings = logger->ByEventId(DataProtectorLogEvents::KeyFileDamaged().Id);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].Level, LogLevel::Warning);
        } else {
            // As in the table above, the second attempt must fail in the same way without logging
            // KeyUnavailable again.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    protector.Protect(Bytes("v"));
                    ADD_FAILURE() << "a key was made or used";
                } catch (const CryptographicException&) {
                    ADD_FAILURE() << "would read as a value that cannot be opened";
                } catch (const ProtectionKeyUnavailableException& e) {
                    EXPECT_NE(std::string(e.what()).find("is damaged (31 bytes instead of 32)"), std::string::npos)
                        << e.what();
                }
            }
            EXPECT_EQ(FileBytes(keyFile), cutShort) << "left for the user to restore";
            EXPECT_EQ(store->Held, c.Store) << "the store is not written";
            // Stricter than comparing Held: with a damaged file present, a write is not even
            // attempted.
            EXPECT_EQ(store->Writes, 0);
            EXPECT_EQ(logger->ByEventId(DataProtectorLogEvents::KeyUnavailable().Id).size(), 1u);
        }
        for (const auto& key : {KeyA, KeyB}) EXPECT_TRUE(KeyNowhereIn(key, logger->Entries()));
    }
}

// The same protector is used before and after the unlock, so an early failure must not stick. The
// callback reports kept data throughout, which rules out a new key and leaves KeyA as the only way
// to succeed. It also runs without a logger.
TEST(DataProtectorKeyStore, ALockedStoreAnswersAgainOnceUnlocked) {
    TempDir dir;
    auto store = std::make_shared<FakeKeyStore>();
    store->Held = KeyA;
    store->Locked = true;
    AesGcmDataProtector protector((dir / "vault.key").string(), {store, [] { return true; }, nullptr});
    EXPECT_THROW(protector.Protect(Bytes("v")), ProtectionKeyUnavailableException);
    store->Locked = false;
    EXPECT_TRUE(ProtectsUnder(protector, KeyA));
    EXPECT_FALSE(fs::exists(dir / "vault.key"));
}

TEST(DataProtectorKeyStore, WithoutAStoreAMissingKeyFileIsRefusedWhileTheVaultHoldsSecrets) {
    TempDir dir;
    bool kept = true;
    // The flag is captured by reference, so changing it below alters the answer this same
    // protector gets on its next call.
    AesGcmDataProtector protector((dir / "vault.key").string(), {nullptr, [&kept] { return kept; }, nullptr});
    EXPECT_THROW(protector.Protect(Bytes("v")), ProtectionKeyUnavailableException);
    EXPECT_FALSE(fs::exists(dir / "vault.key"));
    // With nothing left to orphan, the call that was refused before now creates the key file.
    kept = false;
    protector.Protect(Bytes("v"));
    EXPECT_TRUE(fs::exists(dir / "vault.key"));
}

} // namespace
