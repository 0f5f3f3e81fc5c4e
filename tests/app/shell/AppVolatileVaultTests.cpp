// The program over a password store it cannot open or rebuild: the real vault falls back to
// memory, and the window warns once per sign-in that passwords will not be kept.
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"

#include "SignedInAppFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norv::Testing::AppE2e::PumpUntil;

// Sets or clears a file's immutable flag; false where the file system or the process may not.
bool SetImmutable(const std::filesystem::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class AppVolatileVaultTest : public Norv::Testing::AppE2e::SignedInAppTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SignedInAppTest::SetUp());
        // A password store that is no database, and that can be neither moved aside nor replaced:
        // what a damaged file on a read-only or foreign-owned folder leaves. The flag holds for
        // root too, where a folder's mode would not.
        std::filesystem::create_directories(DataFolder());
        std::ofstream(Vault(), std::ios::binary) << std::string(4096, '\x5a');
        if (!SetImmutable(Vault(), true)) {
            GTEST_SKIP() << "the file system or this process cannot make a file immutable";
        }
        m_immutable = true;
    }
    void TearDown() override {
        SignedInAppTest::TearDown();
        if (m_immutable) SetImmutable(Vault(), false);
    }

    std::filesystem::path DataFolder() const { return m_home / "data" / "Norv" / "vorerev"; }
    std::filesystem::path Vault() const { return DataFolder() / "vault.db"; }

    bool m_immutable = false;
};

TEST_F(AppVolatileVaultTest, AStoreThatCannotBeRebuiltRunsInMemoryAndEachSignInIsWarnedOnce) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const QString title = QStringLiteral("Passwords will not be kept");
    int warnings = 0;
    auto subscription = m_host->Services()->GetRequiredService<Norv::Vorerev::App::Services::IToastService>()
                            ->Messages()
                            .Subscribe([&](const Norv::Vorerev::App::Services::ToastMessage& message) {
                                if (message.Title == title) ++warnings;
                            });

    ASSERT_NO_FATAL_FAILURE(SignIn());
    const auto vault = m_host->Services()->GetRequiredService<Norv::Vorerev::Credentials::ICredentialVault>();
    EXPECT_TRUE(vault->IsInMemory()) << "the vault opened a file";
    ASSERT_TRUE(PumpUntil([&] { return ToastsShown(title) == 1; }, 60000)) << "no warning on screen";
    EXPECT_EQ(warnings, 1);
    // The damaged file is left as it was: nothing is deleted because it could not be read.
    std::ifstream kept(Vault(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::string(4096, '\x5a'));

    // The next sign-in of the same run hears it again, once.
    ASSERT_NO_FATAL_FAILURE(SignOut());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(PumpUntil([&] { return warnings == 2; }, 60000)) << "the second sign-in was not warned";
    EXPECT_EQ(warnings, 2);
    subscription.Dispose();
}

} // namespace
