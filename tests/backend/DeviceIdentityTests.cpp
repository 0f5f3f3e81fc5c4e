/*
 * Pins how a device identity is derived, stored and cached. A machine seed is hashed together with
 * its source into a fingerprint and a version 5 id; without a seed the provider reads a stored
 * fallback file, or creates a version 4 id and writes it. The derivation tests call static
 * functions with known values, while the fixture tests run a provider in a temporary directory
 * with a counting seed reader and a fixed clock. A second provider on the same path tells stored
 * data from cached data.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Identity/DeviceIdentityProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <filesystem>
#include <future>
#include <regex>
#include <vector>

#include <sys/stat.h>

namespace Norv::Vorerev::Auth::Identity {
namespace {

using Norv::Base::Instant;
namespace fs = std::filesystem;

// Accepts lower case only. The version and variant digits are left open here; tests check them
// separately at positions 14 and 19.
const std::regex CanonicalId("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

class DeviceIdentityTest : public ::testing::Test {
protected:
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2024, 3, 14, 9, 53, 1));
    Norv::Testing::TempDir Temp{"norv-identity"};
    // The app directory does not exist at first, so a provider that writes here has to create it
    // too.
    std::string FilePath = (Temp / "app" / "device-identity.json").string();
    // Atomic because the seed reader runs on another thread than the test that reads the count.
    std::atomic<int> SeedReads{0};

    // Counts every read, also one that yields no seed, so tests can tell a cached identity from a
    // new computation. An absent value sends the provider to the fallback file.
    DeviceIdentityProvider::SeedReader Seed(std::optional<std::string> value) {
        return [this, value](std::stop_token) -> std::optional<MachineIdentitySeed> {
            ++SeedReads;
            if (!value) return std::nullopt;
            return MachineIdentitySeed{DeviceIdentityProvider::MachineIdSource, *value};
        };
    }

    DeviceIdentity GetFrom(DeviceIdentityProvider& provider) { return Testing::Await(provider.GetAsync({})); }

    std::string ReadFile() const {
        std::ifstream in(FilePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteFile(const std::string& content) const {
        fs::create_directories(fs::path(FilePath).parent_path());
        std::ofstream(FilePath, std::ios::binary) << content;
    }

    // A directory_iterator gives no fixed order, so comparing the result with a list works only
    // while a single file is expected.
    std::vector<std::string> FilesInDirectory() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(FilePath).parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST(DeviceIdentityDerivation, DigestsMatchKnownValues) {
    // The id is the first 16 bytes of the SHA-256 digest with the version and variant bits
    // overwritten. For abc the digest starts ba7816bf 8f01 cfea 4141 40de5dae2223: cfea becomes
    // 5fea for version 5, and 4141 becomes 8141 because its top two bits are set to 10.
    EXPECT_EQ(DeviceIdentityProvider::CreateDeterministicGuid("abc"), "ba7816bf-8f01-5fea-8141-40de5dae2223");
    EXPECT_EQ(DeviceIdentityProvider::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DeviceIdentityProvider::DerivationLabel.size(), 34U);
}

TEST(DeviceIdentityDerivation, AKnownSeedGivesAFixedIdentity) {
    // Pinned: a change of label or scheme would change every installed identity.
    const auto identity =
        DeviceIdentityProvider::CreateFromSeed({"linux-machine-id", "0123456789abcdef0123456789abcdef"});
    EXPECT_EQ(identity.DeviceId, "b7b2f473-5902-5b57-9979-9af51500e28d");
    EXPECT_EQ(identity.Fingerprint, "b7b2f4735902fb5759799af51500e28d22686e4093da70184e472c376cb22464");
    EXPECT_EQ(identity.Source, "linux-machine-id");
}

TEST(DeviceIdentityDerivation, SeedsAreTrimmedAndLowerCasedAndIdsAreVersion5) {
    const auto reference =
        DeviceIdentityProvider::CreateFromSeed({"linux-machine-id", "0123456789abcdef0123456789abcdef"});
    // ReadMachineIdSeed hands over the file text with its case and line end, so the clean-up has
    // to happen in CreateFromSeed. Without it, a changed line end would give the machine a new
    // identity.
    for (const std::string variant : {"0123456789ABCDEF0123456789ABCDEF", "  0123456789abcdef0123456789abcdef\n",
                                      "\t0123456789AbCdEf0123456789aBcDeF \r\n"}) {
        SCOPED_TRACE(variant);
        EXPECT_EQ(DeviceIdentityProvider::CreateFromSeed({"linux-machine-id", variant}), reference);
    }
    const std::string seeds[] = {"a", "b", "machine-1", "machine-2", "ffffffffffffffffffffffffffffffff"};
    std::set<std::string> ids;
    std::set<std::string> fingerprints;
    for (const auto& seed : seeds) {
        const auto identity = DeviceIdentityProvider::CreateFromSeed({"linux-machine-id", seed});
        EXPECT_TRUE(std::regex_match(identity.DeviceId, CanonicalId)) << identity.DeviceId;
        // Index 14 is the first digit of the third group, 8 + 1 + 4 + 1, and holds the version.
        // Index 19 starts the fourth group, where 8, 9, a or b means that the top two bits are 10.
        EXPECT_EQ(identity.DeviceId[14], '5');
        EXPECT_NE(std::string("89ab").find(identity.DeviceId[19]), std::string::npos) << identity.DeviceId;
        ids.insert(identity.DeviceId);
        fingerprints.insert(identity.Fingerprint);
    }
    EXPECT_EQ(ids.size(), std::size(seeds));
    EXPECT_EQ(fingerprints.size(), std::size(seeds));
    // The source is part of the hashed text.
    EXPECT_NE(DeviceIdentityProvider::CreateFromSeed({"other-source", "a"}).DeviceId,
              DeviceIdentityProvider::CreateFromSeed({"linux-machine-id", "a"}).DeviceId);
}

TEST(DeviceIdentityDerivation, CanonicalUuidAcceptsTheUsualFormsOnly) {
    const std::string canonical = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Blanks around the id are trimmed, and braces, parentheses or missing hyphens are accepted,
    // but the brackets must match and no other text may follow. The case with a line break inside
    // yields no value rather than a shortened one.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", canonical},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", canonical},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", canonical},
        {"(0F8FAD5B-D9CB-469F-A165-70867728950E)", canonical},
        {"0f8fad5bd9cb469fa16570867728950e", canonical},
        {"  0f8fad5b-d9cb-469f-a165-70867728950e ", canonical},
        {"0f8fad5b-d9cb-469f-a165-70867728950e\r\nX-Evil: 1", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165-70867728950", std::nullopt},
        {"0f8fad5b_d9cb_469f_a165_70867728950e", std::nullopt},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e)", std::nullopt},
        {"zf8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DeviceIdentityProvider::CanonicalUuid(text), expected);
    }
}

TEST_F(DeviceIdentityTest, AMachineSeedIsUsedAndAnExistingFileIsLeftAlone) {
    const std::string existing =
        R"({"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e","fingerprint":"abc","source":"fallback"})";
    // The file holds a valid identity with another id, so getting the seed's id shows that a
    // machine seed goes before the file.
    WriteFile(existing);
    DeviceIdentityProvider provider(FilePath, Seed("0123456789abcdef0123456789abcdef"), Clock);
    const auto identity = GetFrom(provider);
    EXPECT_EQ(identity.DeviceId, "b7b2f473-5902-5b57-9979-9af51500e28d");
    EXPECT_EQ(identity.Source, "linux-machine-id");
    EXPECT_EQ(ReadFile(), existing);
    // Cached: the seed is read once per provider, and every later call sees the same identity.
    EXPECT_EQ(GetFrom(provider), identity);
    EXPECT_EQ(GetFrom(provider), identity);
    EXPECT_EQ(SeedReads.load(), 1);
}

TEST_F(DeviceIdentityTest, WithoutASeedAFallbackFileIsWrittenAndReadBack) {
    DeviceIdentityProvider first(FilePath, Seed(std::nullopt), Clock);
    const auto created = GetFrom(first);
    EXPECT_EQ(created.Source, "fallback");
    EXPECT_TRUE(std::regex_match(created.DeviceId, CanonicalId));
    EXPECT_EQ(created.DeviceId[14], '4');
    // The fingerprint is not random in itself: it hashes the label, the source and the new id,
    // joined by line breaks.
    EXPECT_EQ(created.Fingerprint,
              DeviceIdentityProvider::Sha256Hex(std::string(DeviceIdentityProvider::DerivationLabel) + "\nfallback\n" +
                                                created.DeviceId));

    // Owner-only, complete, and no temporary file left behind.
    struct stat info {};
    ASSERT_EQ(::stat(FilePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(FilesInDirectory(), std::vector<std::string>{"device-identity.json"});
    const auto json = AuthJsonContext::Parse(ReadFile());
    EXPECT_EQ(json.dump(), AuthJsonContext::Parse(
        R"({"deviceId":")" + created.DeviceId + R"(","fingerprint":")" + created.Fingerprint +
        R"(","source":"fallback","createdAt":"2024-03-14T09:53:01+00:00"})").dump());

    // A new provider has nothing cached, so an equal identity must come from the file.
    DeviceIdentityProvider second(FilePath, Seed(std::nullopt), Clock);
    EXPECT_EQ(GetFrom(second), created);
}

TEST_F(DeviceIdentityTest, StoredFilesAreReadByTheRules) {
    struct Case {
        std::string Content;
        // Absent: the file is not accepted and a new random identity replaces it.
        std::optional<DeviceIdentity> Expected;
    };
    // An accepted file needs a valid id and a fingerprint that is not blank. Both come out in
    // lower case, an empty source becomes fallback, another source such as migrated is kept, and
    // property names may start with a capital. Truncated JSON, an array, null and an empty file
    // count as no stored identity rather than as an error.
    const Case cases[] = {
        {R"({"deviceId":"0F8FAD5B-D9CB-469F-A165-70867728950E","fingerprint":"ABCDEF","source":"fallback"})",
         DeviceIdentity{"0f8fad5b-d9cb-469f-a165-70867728950e", "abcdef", "fallback"}},
        // Braces are accepted; the id still comes out canonical, since it becomes a header value.
        {R"({"deviceId":"{0f8fad5b-d9cb-469f-a165-70867728950e}","fingerprint":"ff","source":"fallback"})",
         DeviceIdentity{"0f8fad5b-d9cb-469f-a165-70867728950e", "ff", "fallback"}},
        {R"({"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e","fingerprint":"ff","source":""})",
         DeviceIdentity{"0f8fad5b-d9cb-469f-a165-70867728950e", "ff", "fallback"}},
        {R"({"DeviceId":"0f8fad5b-d9cb-469f-a165-70867728950e","Fingerprint":"ff","Source":"migrated"})",
         DeviceIdentity{"0f8fad5b-d9cb-469f-a165-70867728950e", "ff", "migrated"}},
        {R"({"deviceId":"not-a-uuid","fingerprint":"ff","source":"fallback"})", std::nullopt},
        {R"({"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e\r\nX: y","fingerprint":"ff"})", std::nullopt},
        {R"({"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e","fingerprint":"  "})", std::nullopt},
        {R"({"fingerprint":"ff"})", std::nullopt},
        {R"({"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e",)", std::nullopt},
        {R"([1,2,3])", std::nullopt},
        {R"(null)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Content);
        WriteFile(c.Content);
        DeviceIdentityProvider provider(FilePath, Seed(std::nullopt), Clock);
        const auto identity = GetFrom(provider);
        if (c.Expected) {
            EXPECT_EQ(identity, *c.Expected);
            EXPECT_EQ(ReadFile(), c.Content) << "an accepted file is not rewritten";
        } else {
            EXPECT_EQ(identity.Source, "fallback");
            EXPECT_TRUE(std::regex_match(identity.DeviceId, CanonicalId));
            EXPECT_NE(ReadFile(), c.Content) << "a rejected file is replaced";
            DeviceIdentityProvider again(FilePath, Seed(std::nullopt), Clock);
            EXPECT_EQ(GetFrom(again), identity);
        }
    }
}

TEST_F(DeviceIdentityTest, AFailedWriteCachesNothingAndTheNextCallTriesAgain) {
    // A plain file where the directory should be makes the write fail.
    const auto blocked = Temp / "blocked";
    std::ofstream(blocked.string()) << "x";
    DeviceIdentityProvider provider((blocked / "device-identity.json").string(), Seed(std::nullopt), Clock);
    EXPECT_THROW(GetFrom(provider), Norv::Base::IOException);
    // Clears the way for the directory, so the same provider can succeed on its second call.
    fs::remove(blocked);
    const auto identity = GetFrom(provider);
    EXPECT_EQ(identity.Source, "fallback");
    // One read for the failed call and one for the retry, so the absent seed was not cached
    // either.
    EXPECT_EQ(SeedReads.load(), 2);
}

TEST_F(DeviceIdentityTest, ConcurrentFirstCallsComputeOnceAndAWaiterCanBeCancelled) {
    // Each waiter holds a worker thread while it waits for the first call; more of them than a
    // machine has cores must not keep a later, cancelled call from ending.
    for (const int waiterCount : {1, 16}) {
        SCOPED_TRACE(waiterCount);
        // SeedReads adds up over both rounds, so each round compares with the count at its start.
        const int readsBefore = SeedReads.load();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> entered{false};
        // Declared after the promise and the flag, so the provider is destroyed before the objects
        // its reader refers to.
        DeviceIdentityProvider provider(
            FilePath,
            [&, released](std::stop_token) -> std::optional<MachineIdentitySeed> {
                ++SeedReads;
                entered = true;
                released.wait();
                return MachineIdentitySeed{"linux-machine-id", "seed"};
            },
            Clock);

        auto first = provider.GetAsync({});
        // Once the reader has been entered, the first call is sure to be the one computing, and
        // the calls that follow find it unfinished.
        ASSERT_TRUE(Testing::PumpUntil([&] { return entered.load(); }));
        std::vector<QCoro::Task<DeviceIdentity>> waiters;
        for (int i = 0; i < waiterCount; ++i) {
            waiters.push_back(provider.GetAsync({}));
        }
        std::stop_source cancel;
        auto cancelled = provider.GetAsync(cancel.get_token());
        cancel.request_stop();
        // The reader is still blocked here, so the cancelled call must end by itself and not
        // through the result of the first.
        EXPECT_THROW(Testing::Await(cancelled), Norv::Base::OperationCanceledException);

        // Has to come before the awaits below, since the reader blocks until then and none of
        // those tasks could finish.
        release.set_value();
        const auto a = Testing::Await(first);
        for (auto& waiter : waiters) {
            EXPECT_EQ(Testing::Await(waiter), a);
        }
        EXPECT_EQ(a, DeviceIdentityProvider::CreateFromSeed({"linux-machine-id", "seed"}));
        EXPECT_EQ(GetFrom(provider), a);
        // With 16 waiters the provider gets 19 calls, namely the first, the waiters, the cancelled
        // one and the last GetFrom, and still reads the seed once.
        EXPECT_EQ(SeedReads.load() - readsBefore, 1);
    }
}

TEST_F(DeviceIdentityTest, TheMachineIdIsTheFirstNonBlankFile) {
    const auto empty = Temp.WriteFile("empty-id", " \n");
    const auto real = Temp.WriteFile("machine-id", "0123456789ABCDEF0123456789abcdef\n");
    const auto missing = (Temp / "missing").string();
    // A missing file and one with only white space are passed over in turn, and the value found
    // keeps its case and line end. If no file has content, there is no seed.
    const auto seed = DeviceIdentityProvider::ReadMachineIdSeed({missing, empty.string(), real.string()});
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->Source, "linux-machine-id");
    EXPECT_EQ(seed->Value, "0123456789ABCDEF0123456789abcdef\n");
    EXPECT_FALSE(DeviceIdentityProvider::ReadMachineIdSeed({missing, empty.string()}));
}

} // namespace
} // namespace Norv::Vorerev::Auth::Identity
