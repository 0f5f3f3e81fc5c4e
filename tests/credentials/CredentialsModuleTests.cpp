/*
 * Checks what AddCredentialsModule puts into a service collection, by building a container from it
 * and using what it resolves. The first two tests store a secret through the resolved vault and
 * then look at the files it leaves on disk, so a DataHomeScope has to redirect the data folder
 * before the vault is resolved. One test takes the defaults, the next registers its own protector
 * and clock beforehand and expects them to survive. The last resolves the options alone and needs
 * no redirected folder.
 */
#include "CredentialsTestSupport.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"
#include "Norv/Vorerev/Credentials/CredentialsModule.h"

#include <gtest/gtest.h>


namespace {

namespace fs = std::filesystem;
using Norv::Base::Configuration;
using Norv::Base::ITimeProvider;
using Norv::Base::ServiceCollection;
using Norv::Testing::TempDir;
using namespace Norv::Vorerev::Credentials;
using namespace Norv::Vorerev::Credentials::Testing;

// Points the per-user data folder at a temporary one for the test's duration, and the session
// bus at nothing, so that no desktop keyring of the machine is touched.
class DataHomeScope {
public:
    // Must match the subfolder the module uses below XDG_DATA_HOME, since the tests look for
    // vault.db and vault.key here.
    fs::path Folder() const { return m_dir / "Norv" / "vorerev"; }

private:
    // Stays the first member: the two below read its path while they are initialized, and
    // destruction in reverse order restores the environment before the folder object goes.
    TempDir m_dir;
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", m_dir.Path().string()};
    // Names a socket that nothing creates, so a connection to the session bus fails and the key
    // ends up in vault.key, which the first test checks.
    ScopedEnvironment m_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_dir / "no-bus").string()};
};

TEST(CredentialsModule, RegistersTheVaultOverTheRealProtectorInTheUserFolder) {
    DataHomeScope home;
    ServiceCollection services;
    AddCredentialsModule(services, Configuration());
    EXPECT_TRUE(services.Contains<const CredentialsOptions>());
    EXPECT_TRUE(services.Contains<ITimeProvider>());
    EXPECT_TRUE(services.Contains<IDataProtector>());
    EXPECT_TRUE(services.Contains<ICredentialVault>());

    auto provider = services.BuildServiceProvider();
    auto vault = provider->GetRequiredService<ICredentialVault>();
    // Compares the two shared pointers, so it holds only if both calls return the same object.
    EXPECT_EQ(vault, provider->GetRequiredService<ICredentialVault>()) << "a singleton";
    EXPECT_NE(std::dynamic_pointer_cast<AesGcmDataProtector>(provider->GetRequiredService<IDataProtector>()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Norv::Base::SystemTimeProvider>(provider->GetRequiredService<ITimeProvider>()),
              nullptr);

    vault->Set("auth.tokens", "passphrase");
    EXPECT_EQ(vault->Get("auth.tokens"), std::optional<std::string>("passphrase"));
    EXPECT_EQ(ModeOf(home.Folder() / "vault.db"), 0600u);
    EXPECT_EQ(ModeOf(home.Folder() / "vault.key"), 0600u);
    EXPECT_EQ(ModeOf(home.Folder()), 0700u);

    // The container disposes the vault.
    provider->Dispose();
    // The test's own pointer keeps the object alive, so a use after disposal shows up as this
    // exception.
    EXPECT_THROW(vault->Get("auth.tokens"), Norv::Base::ObjectDisposedException);
}

TEST(CredentialsModule, KeepsWhatTheApplicationRegisteredFirst) {
    DataHomeScope home;
    ServiceCollection services;
    auto protector = std::make_shared<PassThroughDataProtector>();
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(SampleStart());
    services.AddSingletonInstance<IDataProtector>(protector);
    services.AddSingletonInstance<ITimeProvider>(clock);
    AddCredentialsModule(services, Configuration());
    AddCredentialsModule(services, Configuration());
    // The two registrations above plus the options and the vault; the second call to the module
    // adds nothing.
    EXPECT_EQ(services.Count(), 4u);

    auto provider = services.BuildServiceProvider();
    provider->GetRequiredService<ICredentialVault>()->Set("k", "v");
    EXPECT_EQ(protector->ProtectCalls.load(), 1);
    // The pass-through protector needs no key, so a key file here would mean that the real one had
    // run.
    EXPECT_FALSE(fs::exists(home.Folder() / "vault.key"));
    auto row = ReadRow(home.Folder() / "vault.db", "k");
    ASSERT_TRUE(row);
    // The manual clock stands at SampleStart, and the stored text keeps all seven decimals and the
    // UTC offset.
    EXPECT_EQ(row->CreatedAt, "2025-01-02T03:04:05.1234567+00:00");
}

TEST(CredentialsModule, OptionsComeFromTheCredentialsSection) {
    ServiceCollection services;
    AddCredentialsModule(services, Configuration::FromValues({{"Credentials:Unused", "1"}}));
    auto provider = services.BuildServiceProvider();
    auto options = provider->GetRequiredService<const CredentialsOptions>();
    EXPECT_EQ(*options, CredentialsOptions{});
    EXPECT_EQ(options->ToString(), "CredentialsOptions { }");
}

} // namespace
