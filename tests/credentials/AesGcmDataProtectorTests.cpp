/*
 * Checks the protector that encrypts values with AES-GCM under a key kept in a file. Creating a
 * protector touches no file; the first use creates the key or loads it. The tests fall into two
 * groups: what Protect and Unprotect promise about the bytes, and how the key file is created,
 * shared, narrowed or refused. Two failures must stay distinct: CryptographicException speaks of
 * the value, ProtectionKeyUnavailableException of the key. Each test works in its own temporary
 * folder, so key files do not mix.
 */
#include "CredentialsTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/ProtectionKeyUnavailableException.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Norv::Testing::TempDir;
using Norv::Vorerev::Credentials::AesGcmDataProtector;
using Norv::Vorerev::Credentials::CryptographicException;
using Norv::Vorerev::Credentials::ProtectionKeyUnavailableException;
using namespace Norv::Vorerev::Credentials::Testing;

// Copies byte for byte, so a zero byte inside a value survives the comparison.
std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(AesGcmDataProtector, RoundTripsValuesOfEveryShape) {
    TempDir dir;
    AesGcmDataProtector protector((dir / "vault.key").string());
    // The value with an inner zero byte is built with an explicit length of 3; from a plain
    // literal it would end after "a".
    const std::vector<std::string> values = {
        "", "x", "hunter2", "\xE5\xAF\x86\xE7\xA0\x81 mot de passe", std::string("a\0b", 3), std::string(5000, 'z')};
    for (const auto& value : values) {
        SCOPED_TRACE(value.size());
        auto cipher = protector.Protect(Bytes(value));
        EXPECT_EQ(cipher.size(), value.size() + AesGcmDataProtector::Overhead);
        EXPECT_EQ(cipher[0], AesGcmDataProtector::FormatVersion);
        // A very short value could turn up in the encrypted bytes by chance, so the search starts
        // at four bytes.
        if (value.size() >= 4) {
            EXPECT_EQ(AsText(cipher).find(value), std::string::npos) << "plaintext visible";
        }
        EXPECT_EQ(AsText(protector.Unprotect(cipher)), value);
    }
}

TEST(AesGcmDataProtector, EachProtectUsesAFreshNonce) {
    TempDir dir;
    AesGcmDataProtector protector((dir / "vault.key").string());
    auto first = protector.Protect(Bytes("same secret"));
    auto second = protector.Protect(Bytes("same secret"));
    // GCM loses its protection when a nonce repeats under one key, so equal inputs must give
    // different outputs.
    EXPECT_NE(first, second);
    EXPECT_EQ(AsText(protector.Unprotect(second)), "same secret");
}

TEST(AesGcmDataProtector, KeyFileIsCreatedOnFirstUseOwnerOnlyAndOutsideTheData) {
    TempDir dir;
    const fs::path folder = dir / "a" / "b";
    const fs::path keyFile = folder / "vault.key";
    AesGcmDataProtector protector(keyFile.string());
    EXPECT_FALSE(fs::exists(folder)) << "nothing is touched before the first use";

    auto cipher = protector.Protect(Bytes("value"));
    ASSERT_TRUE(fs::exists(keyFile));
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    // Both folder levels were missing, so the outer one must be created with the narrow mode too,
    // not just the one holding the key.
    EXPECT_EQ(ModeOf(dir / "a"), 0700u);
    const std::string key = ReadAllBytes(keyFile);
    EXPECT_EQ(key.size(), AesGcmDataProtector::KeySize);
    // Protected data must not carry the key that opens it.
    EXPECT_EQ(AsText(cipher).find(key), std::string::npos);
    // No temporary file is left beside the key.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AesGcmDataProtector, ASecondInstanceReadsTheSameKey) {
    TempDir dir;
    const std::string keyFile = (dir / "vault.key").string();
    auto cipher = AesGcmDataProtector(keyFile).Protect(Bytes("kept across restarts"));
    // The first protector is gone by now, so this one can get the key from the file alone.
    AesGcmDataProtector later(keyFile);
    EXPECT_EQ(AsText(later.Unprotect(cipher)), "kept across restarts");
}

TEST(AesGcmDataProtector, AValueProtectedUnderOneKeyFileFailsUnderAnother) {
    TempDir dir;
    AesGcmDataProtector one((dir / "one.key").string());
    AesGcmDataProtector other((dir / "other.key").string());
    auto cipher = one.Protect(Bytes("broker password"));
    // A wrong key must end in an error from the tag check, not in garbled text returned as if it
    // were the value.
    EXPECT_THROW(other.Unprotect(cipher), CryptographicException);
}

TEST(AesGcmDataProtector, EveryAlteredByteIsDetected) {
    TempDir dir;
    AesGcmDataProtector protector((dir / "vault.key").string());
    const auto cipher = protector.Protect(Bytes("secret"));
    // Version byte, nonce, ciphertext and tag alike.
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        SCOPED_TRACE(i);
        auto altered = cipher;
        // Flipping the lowest bit changes the byte whatever it held, so no position passes by
        // luck.
        altered[i] ^= 0x01;
        EXPECT_THROW(protector.Unprotect(altered), CryptographicException);
    }
}

TEST(AesGcmDataProtector, MalformedInputsFailAsCryptographicErrors) {
    TempDir dir;
    AesGcmDataProtector protector((dir / "vault.key").string());
    const auto good = protector.Protect(Bytes("abc"));
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Data;
    };
    // One byte short and one byte long: the length has to match exactly, as a reader that ignored
    // surplus bytes would accept the second.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> extended = good;
    extended.push_back(0);
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the overhead", std::vector<std::uint8_t>(AesGcmDataProtector::Overhead - 1, 1)},
        {"truncated tag", truncated},
        {"extra byte", extended},
        {"plain text", Bytes("this was never protected at all")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(protector.Unprotect(c.Data), CryptographicException);
    }
}

TEST(AesGcmDataProtector, ADamagedKeyFileIsAnUnavailableKeyAndLeftInPlace) {
    TempDir dir;
    // None of the lengths 0, 31 and 33 makes a key; the last two sit one byte either side of 32,
    // so neither padding nor cutting is allowed.
    for (const std::string& content : {std::string(), std::string(31, 'k'), std::string(33, 'k')}) {
        SCOPED_TRACE(content.size());
        const fs::path keyFile = dir / "vault.key";
        WriteAllBytes(keyFile, content);
        // Gives the file the mode of a proper key file, so that the content alone can cause the
        // refusal.
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
        AesGcmDataProtector protector(keyFile.string());
        // Never a value that cannot be read: that would let a caller throw the value away.
        EXPECT_THROW(protector.Protect(Bytes("x")), ProtectionKeyUnavailableException);
        // One byte more than the overhead, so the input is not turned away as too short before the
        // key is needed.
        EXPECT_THROW(protector.Unprotect(std::vector<std::uint8_t>(AesGcmDataProtector::Overhead + 1, 1)),
                     ProtectionKeyUnavailableException);
        // Replacing a damaged key with a new one would make the values protected earlier
        // unreadable for good, so the file must stay as found.
        EXPECT_EQ(ReadAllBytes(keyFile), content);
    }
}

TEST(AesGcmDataProtector, AKeyFileReadableByOthersIsNarrowedToTheOwner) {
    TempDir dir;
    const fs::path keyFile = dir / "vault.key";
    auto cipher = AesGcmDataProtector(keyFile.string()).Protect(Bytes("v"));
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    // A new instance has no key in memory yet and must open the file with its widened mode.
    AesGcmDataProtector protector(keyFile.string());
    EXPECT_EQ(AsText(protector.Unprotect(cipher)), "v");
    EXPECT_EQ(ModeOf(keyFile), 0600u);
}

TEST(AesGcmDataProtector, ASymbolicLinkInPlaceOfTheKeyFileIsRefused) {
    TempDir dir;
    const fs::path target = dir / "elsewhere.key";
    // Leaves a valid key at the target, so the refusal below comes from the link and not from what
    // it points to.
    AesGcmDataProtector(target.string()).Protect(Bytes("v"));
    fs::create_symlink(target, dir / "vault.key");
    AesGcmDataProtector protector((dir / "vault.key").string());
    EXPECT_THROW(protector.Protect(Bytes("v")), Norv::Base::IOException);
}

TEST(AesGcmDataProtector, ConcurrentFirstUsesAgreeOnOneKey) {
    // Separate instances stand for separate processes: each may create the key file, and all
    // must end up using the one that won.
    Norv::Testing::RunWithDeadline([] {
        // Runs under a deadline, so threads that block each other fail the test instead of hanging
        // the run.
        TempDir dir;
        const std::string keyFile = (dir / "vault.key").string();
        constexpr int Count = 8;
        std::vector<std::vector<std::uint8_t>> ciphers(Count);
        std::latch start(Count);
        std::vector<std::thread> threads;
        for (int i = 0; i < Count; ++i) {
            threads.emplace_back([&, i] {
                AesGcmDataProtector protector(keyFile);
                // The protectors exist but have not been used, so the threads leave the latch
                // together and race to create the key.
                start.arrive_and_wait();
                // Each thread writes its own element of a vector that is not resized, so no lock
                // is needed; the joins come before the reads.
                ciphers[static_cast<std::size_t>(i)] = protector.Protect(Bytes("value " + std::to_string(i)));
            });
        }
        for (auto& thread : threads) thread.join();
        // A single key must open all eight values. Had one thread kept a key that lost the race,
        // its value would fail here.
        AesGcmDataProtector reader(keyFile);
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(AsText(reader.Unprotect(ciphers[static_cast<std::size_t>(i)])), "value " + std::to_string(i));
        // Just the key file may remain, so the threads that lost the race must have removed what
        // they wrote.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    });
}

TEST(AesGcmDataProtector, AnEmptyKeyFilePathIsRefused) {
    // The path is checked at construction, ahead of any use of a key.
    EXPECT_THROW(AesGcmDataProtector(""), Norv::Base::ArgumentException);
}

} // namespace
