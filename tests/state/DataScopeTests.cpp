/*
 * Checks where state is kept on disk: how the root folder is derived from the environment, which
 * permissions its folders get, and how an identity key selects a subfolder. The root tests set
 * environment variables through ScopedEnv, the permission test works on real folders in a TempDir,
 * and most scope tests pass "/root" and only compare path strings. A scope starts at its root,
 * moves to an identity folder on SetIdentity and returns on ClearIdentity.
 */
#include "StateTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/State/LocalAppData.h"
#include "Norv/Vorerev/State/StateDataScope.h"

#include <gtest/gtest.h>

namespace {

using Norv::Vorerev::State::LocalAppData;
using Norv::Vorerev::State::StateDataScope;
using namespace Norv::Vorerev::State::Testing;

// Only an absolute XDG_DATA_HOME counts. The null, empty and relative cases all fall back to
// .local/share under HOME.
TEST(LocalAppData, RootFollowsTheXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* root;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg/Norv/vorerev"},
        {nullptr, "/home/u", "/home/u/.local/share/Norv/vorerev"},
        {"", "/home/u", "/home/u/.local/share/Norv/vorerev"},
        {"relative/path", "/home/u", "/home/u/.local/share/Norv/vorerev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(LocalAppData::Root(), c.root);
    }
}

TEST(LocalAppData, NewFoldersArePrivateAndAnExistingOneIsNarrowedButNotItsParents) {
    Norv::Testing::TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    std::filesystem::permissions(dir / "shared", std::filesystem::perms(0755));
    // Two levels are missing here, so the call must create both "a" and "b" with mode 0700 while
    // "shared", which already exists, stays at 0755.
    LocalAppData::EnsurePrivateDirectory(dir / "shared" / "a" / "b");
    EXPECT_EQ(Mode(dir / "shared"), 0755U);
    EXPECT_EQ(Mode(dir / "shared" / "a"), 0700U);
    EXPECT_EQ(Mode(dir / "shared" / "a" / "b"), 0700U);
    EXPECT_NO_THROW(LocalAppData::EnsurePrivateDirectory(dir / "shared" / "a" / "b"));

    // The folder itself, left wider by an older version, is narrowed; its parents are not.
    std::filesystem::permissions(dir / "shared" / "a" / "b", std::filesystem::perms(0755));
    LocalAppData::EnsurePrivateDirectory(dir / "shared" / "a" / "b");
    EXPECT_EQ(Mode(dir / "shared" / "a" / "b"), 0700U);
    LocalAppData::EnsurePrivateDirectory(dir / "shared");
    EXPECT_EQ(Mode(dir / "shared"), 0700U);
    // Widened again so that the next call, which names only the child "a", can show that the
    // parent keeps its mode.
    std::filesystem::permissions(dir / "shared", std::filesystem::perms(0755));
    LocalAppData::EnsurePrivateDirectory(dir / "shared" / "a");
    EXPECT_EQ(Mode(dir / "shared"), 0755U);

    // A regular file stands where a parent folder is needed, so creation cannot succeed and the
    // failure must arrive as an IOException.
    dir.WriteFile("file", "x");
    EXPECT_THROW(LocalAppData::EnsurePrivateDirectory(dir / "file" / "sub"), Norv::Base::IOException);
}

TEST(StateDataScope, IdentityFolderIsTheSha256OfTheTrimmedKey) {
    StateDataScope scope(std::string("/root"));
    EXPECT_EQ(scope.CurrentDirectory(), "/root");
    EXPECT_EQ(scope.IdentityKey(), std::nullopt);

    scope.SetIdentity("abc");
    // This is the published SHA-256 test value for "abc", so it checks the hash independently of
    // the code under test. The folder name is lower-case hex.
    EXPECT_EQ(scope.CurrentDirectory(), "/root/identities/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(scope.IdentityKey(), "abc");

    const std::string folder = scope.CurrentDirectory();
    scope.SetIdentity(" \t abc\u3000 ");   // Unicode white space is trimmed as well
    EXPECT_EQ(scope.CurrentDirectory(), folder);
    EXPECT_EQ(scope.IdentityKey(), "abc");

    // Keys are case-sensitive: nothing folds "ABC" to "abc" before hashing.
    scope.SetIdentity("ABC");
    EXPECT_NE(scope.CurrentDirectory(), folder);

    scope.ClearIdentity();
    EXPECT_EQ(scope.CurrentDirectory(), "/root");
    EXPECT_EQ(scope.IdentityKey(), std::nullopt);
}

TEST(StateDataScope, BlankKeysAreRefusedAndThePreviousIdentityStays) {
    StateDataScope scope(std::string("/root"));
    scope.SetIdentity("user-1");
    const std::string before = scope.CurrentDirectory();
    // The last entry is a no-break space, which counts as blank too. A refused key must leave both
    // the folder and the key of user-1 in place.
    for (const char* blank : {"", "   ", "\t\n", "\u00a0"}) {
        SCOPED_TRACE(testing::PrintToString(blank));
        try {
            scope.SetIdentity(blank);
            ADD_FAILURE() << "expected ArgumentException";
        } catch (const Norv::Base::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "identityKey");
        }
        EXPECT_EQ(scope.CurrentDirectory(), before);
        EXPECT_EQ(scope.IdentityKey(), "user-1");
    }
}

TEST(StateDataScope, ABlankRootMeansTheDefaultRoot) {
    // Fixes the default root to a known path, so the result does not depend on the machine's own
    // environment.
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    for (std::optional<std::string> root : {std::optional<std::string>{}, std::optional<std::string>(""),
                                            std::optional<std::string>("  ")}) {
        EXPECT_EQ(StateDataScope(root).CurrentDirectory(), "/xdg/Norv/vorerev");
    }
    EXPECT_EQ(StateDataScope().CurrentDirectory(), "/xdg/Norv/vorerev");
}

} // namespace
