#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/SemanticVersion.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateFeed.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Services::Updates {
namespace {

SemanticVersion V(const char* text) {
    const auto version = SemanticVersion::TryParse(text);
    if (!version) throw std::runtime_error(std::string("bad version in test: ") + text);
    return *version;
}

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each ranks below the next.
    const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_LT(V(chain[i]), V(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(V(chain[i + 1]), V(chain[i]));
    }
    EXPECT_EQ(V("1.4.0+build.7"), V("1.4.0"));
    EXPECT_EQ(V("1.4.0+build.7").ToString(), "1.4.0");
    EXPECT_EQ(V("2.0.0-rc.1+x").ToString(), "2.0.0-rc.1");
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "01.2.3", "1.2.3-", "1.2.3-01",
                             "1.2.3-a..b", "1.2.3+", "1.2.x", "1.2.3-é", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(SemanticVersion::TryParse(text).has_value()) << text;
    }
}

constexpr const char* Sha = "8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4";

std::string Release(const std::string& version, const std::string& incremental = "") {
    std::string json = R"({"version":")" + version + R"(","full":{"url":"https://updates.example.com/vorerev-)" +
                       version + R"(.zip","size":1000,"sha256":")" + Sha + R"("})";
    if (!incremental.empty()) json += R"(,"incremental":)" + incremental;
    return json + "}";
}

TEST(UpdateFeed, OffersTheNewestReleaseWithTheIncrementalPackagesLeadingToIt) {
    const std::string json = R"({"releases":[)" + Release("1.3.5") + "," +
                             Release("1.4.0", R"([{"version":"1.4.0","size":789},{"version":"1.3.0","size":1},
                                                  {"version":"1.3.1","size":456},{"version":"1.2.9","size":2}])") +
                             "," + Release("1.4.0-rc.1") + "]}";
    const auto release = UpdateFeed::Parse(json).NewestAbove(V("1.3.0"));
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->Version, "1.4.0");
    EXPECT_EQ(release->Full.Url, "https://updates.example.com/vorerev-1.4.0.zip");
    EXPECT_EQ(release->Full.Size, 1000u);
    EXPECT_EQ(release->Full.Sha256, Sha);
    ASSERT_EQ(release->IncrementalToTarget.size(), 2u);
    EXPECT_EQ(release->IncrementalToTarget[0], (IncrementalPackage{"1.3.1", 456}));
    EXPECT_EQ(release->IncrementalToTarget[1], (IncrementalPackage{"1.4.0", 789}));
    EXPECT_EQ(AppUpdateService::FormatReleaseNotes(*release), "- 1.3.1 (456 bytes)\r\n- 1.4.0 (789 bytes)");
}

TEST(UpdateFeed, NothingNewerIsNone) {
    const std::string json = R"({"releases":[)" + Release("1.3.0") + "," + Release("1.3.0-rc.2") + "]}";
    EXPECT_FALSE(UpdateFeed::Parse(json).NewestAbove(V("1.3.0")).has_value());
    EXPECT_FALSE(UpdateFeed::Parse(R"({"releases":[]})").NewestAbove(V("1.3.0")).has_value());
    // A pre-release of the running version's successor is newer than the running version.
    EXPECT_EQ(UpdateFeed::Parse(json).NewestAbove(V("1.3.0-rc.1"))->Version, "1.3.0");
}

TEST(UpdateFeed, NoIncrementalPackagesGiveEmptyNotes) {
    const auto release = UpdateFeed::Parse(R"({"releases":[)" + Release("1.4.0") + "]}").NewestAbove(V("1.3.0"));
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(AppUpdateService::FormatReleaseNotes(*release), "");
}

TEST(UpdateFeed, RefusesMalformedFeeds) {
    const std::string good = R"("full":{"url":"https://u.example.com/p.zip","size":10,"sha256":")" + std::string(Sha) + R"("})";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"no releases", "{}"},
        {"releases not a list", R"({"releases":{}})"},
        {"bad version", R"({"releases":[{"version":"1.4",)" + good + "}]}"},
        {"no full package", R"({"releases":[{"version":"1.4.0"}]})"},
        {"size zero", R"({"releases":[{"version":"1.4.0","full":{"url":"https://u.example.com/p.zip","size":0,"sha256":")" + std::string(Sha) + R"("}}]})"},
        {"size fraction", R"({"releases":[{"version":"1.4.0","full":{"url":"https://u.example.com/p.zip","size":1.5,"sha256":")" + std::string(Sha) + R"("}}]})"},
        {"size negative", R"({"releases":[{"version":"1.4.0","full":{"url":"https://u.example.com/p.zip","size":-3,"sha256":")" + std::string(Sha) + R"("}}]})"},
        {"short digest", R"({"releases":[{"version":"1.4.0","full":{"url":"https://u.example.com/p.zip","size":10,"sha256":"abc"}}]})"},
        {"plain http package", R"({"releases":[{"version":"1.4.0","full":{"url":"http://u.example.com/p.zip","size":10,"sha256":")" + std::string(Sha) + R"("}}]})"},
        {"relative package", R"({"releases":[{"version":"1.4.0","full":{"url":"/p.zip","size":10,"sha256":")" + std::string(Sha) + R"("}}]})"},
        {"bad incremental", R"({"releases":[{"version":"1.4.0",)" + good + R"(,"incremental":[{"version":"x","size":1}]}]})"},
        {"nested past the limit", R"({"releases":[{"version":"1.4.0",)" + good + R"(,"x":)" + std::string(100, '[') +
                                      std::string(100, ']') + "}]}"},
    };
    for (const auto& [name, json] : cases) {
        EXPECT_THROW(UpdateFeed::Parse(json), Norv::Base::FormatException) << name;
    }
}

TEST(UpdateFeed, DigestIsKeptInLowerCase) {
    std::string upper = Sha;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string json = R"({"releases":[{"version":"1.4.0","full":{"url":"http://127.0.0.1:1/p.zip","size":10,"sha256":")" +
                             upper + R"("}}]})";
    EXPECT_EQ(UpdateFeed::Parse(json).Releases.at(0).Full.Sha256, Sha);
}

} // namespace
} // namespace Norv::Vorerev::App::Services::Updates
