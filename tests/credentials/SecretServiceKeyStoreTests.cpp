/*
 * Checks where the vault's encryption key lives, by running real vaults against a private keyring
 * daemon or without one. Each call to Folder::Vault stands for one run of the program, with a new
 * protector and store over the same files, while the folder's log gathers the entries of all its
 * runs. The fixture starts the bus, points the session address at it and then starts the keyring,
 * so stores created in a test reach that daemon. The tests follow the key from file to keyring,
 * through locked keyrings and through the module's own wiring, and search the logs for it in
 * several of them.
 */
#include "KeyStoreTestSupport.h"
#include "PrivateSecretService.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/LogLevel.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"
#include "Norv/Vorerev/Credentials/CredentialsModule.h"
#include "Norv/Vorerev/Credentials/DataProtectorLogEvents.h"
#include "Norv/Vorerev/Credentials/ProtectionKeyUnavailableException.h"
#include "Norv/Vorerev/Credentials/SecretServiceKeyStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Testing::CapturingLogger;
using Norv::Testing::TempDir;
using namespace Norv::Vorerev::Credentials;
using namespace Norv::Vorerev::Credentials::Testing;

// One data folder of the program: its key file, its vault, and a protector and vault over them
// that reach the Secret Service of the session bus the environment names.
class Folder {
public:
    explicit Folder(const fs::path& path) : m_path(path) { fs::create_directories(m_path); }

    fs::path KeyFile() const { return m_path / "vault.key"; }
    fs::path VaultFile() const { return m_path / "vault.db"; }
    // A new store for every call, so a read cannot be answered from an earlier object's state.
    std::shared_ptr<SecretServiceKeyStore> Store() const {
        return std::make_shared<SecretServiceKeyStore>(m_path.string());
    }

    // A run of the program: a protector with the Secret Service, or with the key file alone.
    std::unique_ptr<CredentialVault> Vault(bool withStore = true) {
        AesGcmDataProtectorEnvironment environment;
        // Left unset, the protector has only the key file to work with.
        if (withStore) environment.KeyStore = Store();
        const std::string vault = VaultFile().string();
        // Tells a new folder from one whose key is lost: when secrets exist, a missing key has to
        // be refused rather than replaced. The path is captured by value because this local ends
        // with the call.
        environment.HoldsProtectedData = [vault] { return CredentialVault::HoldsSecrets(vault); };
        environment.Logger = Log;
        return std::make_unique<CredentialVault>(
            vault, std::make_shared<AesGcmDataProtector>(KeyFile().string(), std::move(environment)), m_clock,
            Log);
    }

    std::vector<std::uint8_t> StoredKey() const {
        KeyStoreResult read = Store()->Read();
        // A failed expectation does not stop the test, so the caller still gets whatever key the
        // result holds.
        EXPECT_EQ(read.Outcome, KeyStoreOutcome::Found) << read.Detail;
        return read.Key;
    }

    // Shared by all runs of this folder, so event counts add up over them.
    std::shared_ptr<CapturingLogger> Log = std::make_shared<CapturingLogger>();

private:
    fs::path m_path;
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(SampleStart());
};

std::size_t Count(const CapturingLogger& log, Norv::Base::EventId id) { return log.ByEventId(id.Id).size(); }

class SecretServiceKeyStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips before anything is started; gtest does not run the test body after a skip or a
        // fatal failure in SetUp.
        if (auto missing = PrivateSecretService::MissingPrograms(true)) GTEST_SKIP() << *missing;
        ASSERT_TRUE(m_session.StartBus());
        // The address is known only once the bus runs, and it has to be in place before a test
        // makes its first store.
        m_bus = std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", m_session.Address());
        ASSERT_TRUE(m_session.StartKeyring());
    }

    Folder NewFolder(const std::string& name) { return Folder(m_dir / name / "Norv" / "vorerev"); }

    // The order of these members matters: the session's root lies inside this folder, and
    // destruction in reverse stops the daemons before the folder object goes.
    TempDir m_dir{"norv-keyring"};
    PrivateSecretService m_session{m_dir / "session"};
    std::unique_ptr<ScopedEnvironment> m_bus;
};

TEST_F(SecretServiceKeyStoreTests, StoresTheKeyInTheKeyringAndReadsItBack) {
    Folder folder = NewFolder("one");
    {
        // The scope ends the first run, so the later read has to fetch the key again.
        auto vault = folder.Vault();
        vault->Set("broker.1.password", "hunter2");
    }
    EXPECT_FALSE(fs::exists(folder.KeyFile())) << "no key file while the keyring takes the key";
    const auto key = folder.StoredKey();
    ASSERT_EQ(key.size(), AesGcmDataProtector::KeySize);

    // The next run reads it back from the keyring.
    EXPECT_EQ(folder.Vault()->Get("broker.1.password"), std::optional<std::string>("hunter2"));
    EXPECT_EQ(folder.StoredKey(), key);
    EXPECT_FALSE(fs::exists(folder.KeyFile()));

    // Each data folder has a key of its own.
    Folder other = NewFolder("two");
    // Both folders use the same keyring, so this shows that entries are kept apart by folder.
    EXPECT_EQ(other.Store()->Read().Outcome, KeyStoreOutcome::NotFound);
    other.Vault()->Set("k", "v");
    EXPECT_NE(other.StoredKey(), key);
    // Storing the second key must not have overwritten the first.
    EXPECT_EQ(folder.StoredKey(), key);

    EXPECT_TRUE(folder.Log->ByLevel(LogLevel::Warning).empty());
    // One run set the password and one read it. The direct store reads get no logger, and the
    // second folder writes to its own log.
    EXPECT_EQ(Count(*folder.Log, DataProtectorLogEvents::KeyInKeyStore()), 2u) << "once per run";
    EXPECT_TRUE(KeyNowhereIn(key, folder.Log->Entries()));
}

TEST_F(SecretServiceKeyStoreTests, AnExistingVaultStaysReadableAcrossTheMoveIntoTheKeyring) {
    Folder folder = NewFolder("one");
    {
        auto vault = folder.Vault(false); // as every run before the keyring was used
        vault->Set("broker.1.password", "hunter2");
        vault->Set("auth.tokens", "token passphrase");
    }
    // Copied now, because the next run removes the file.
    const auto fileKey = FileBytes(folder.KeyFile());
    ASSERT_EQ(fileKey.size(), AesGcmDataProtector::KeySize);
    // Kept to show later that moving the key leaves the row as it was.
    const auto cipherBefore = ReadRow(folder.VaultFile(), "broker.1.password")->Cipher;

    {
        // The first run with the keyring finds a key file and no keyring entry, so the file's key
        // has to move.
        auto vault = folder.Vault();
        EXPECT_EQ(vault->Get("broker.1.password"), std::optional<std::string>("hunter2"));
        EXPECT_EQ(vault->Get("auth.tokens"), std::optional<std::string>("token passphrase"));
    }
    EXPECT_FALSE(fs::exists(folder.KeyFile())) << "removed once the keyring read it back";
    EXPECT_EQ(folder.StoredKey(), fileKey) << "the same key, so nothing is re-encrypted";
    EXPECT_EQ(ReadRow(folder.VaultFile(), "broker.1.password")->Cipher, cipherBefore) << "the vault is untouched";
    EXPECT_EQ(Count(*folder.Log, DataProtectorLogEvents::KeyMovedToKeyStore()), 1u);

    {
        auto vault = folder.Vault();
        EXPECT_EQ(vault->Get("broker.1.password"), std::optional<std::string>("hunter2"));
        // A secret written after the move must work alongside the older ones under the same key.
        vault->Set("broker.2.password", "second");
        EXPECT_EQ(vault->Get("broker.2.password"), std::optional<std::string>("second"));
    }
    EXPECT_FALSE(fs::exists(folder.KeyFile()));
    // Still one after a further run, since with the file gone there is nothing left to move.
    EXPECT_EQ(Count(*folder.Log, DataProtectorLogEvents::KeyMovedToKeyStore()), 1u);
    // Covers the run without a store too: using the file alone by choice gives no warning.
    EXPECT_TRUE(folder.Log->ByLevel(LogLevel::Warning).empty());
    EXPECT_TRUE(KeyNowhereIn(fileKey, folder.Log->Entries()));
}

TEST_F(SecretServiceKeyStoreTests, ALockedKeyringFallsBackToTheFileAndNeverToANewKey) {
    // The key of this folder is in the keyring, that of the other in its key file.
    Folder inKeyring = NewFolder("in-keyring");
    inKeyring.Vault()->Set("broker.1.password", "hunter2");
    // Both keys are noted while they can be read, to be compared after the keyring is opened
    // again.
    const auto keyringKey = inKeyring.StoredKey();
    Folder inFile = NewFolder("in-file");
    inFile.Vault(false)->Set("broker.1.password", "swordfish");
    const auto fileKey = FileBytes(inFile.KeyFile());

    ASSERT_TRUE(m_session.LockLogin());

    std::vector<std::string> thrown;
    {
        auto vault = inKeyring.Vault();
        // A try block rather than EXPECT_THROW, because the message is needed for the reason and
        // for the later search for the key.
        try {
            vault->Get("broker.1.password");
            ADD_FAILURE() << "read without the key";
        } catch (const ProtectionKeyUnavailableException& e) {
            thrown.emplace_back(e.what());
            EXPECT_NE(thrown.back().find("locked"), std::string::npos) << thrown.back();
        }
        // Writing is refused as well; a new key here would leave the vault with secrets under two
        // different keys.
        EXPECT_THROW(vault->Set("broker.2.password", "x"), ProtectionKeyUnavailableException);
    }
    EXPECT_FALSE(fs::exists(inKeyring.KeyFile())) << "no new key";
    EXPECT_TRUE(ReadRow(inKeyring.VaultFile(), "broker.1.password")) << "the secret stays";
    // Two operations failed in that run, but the event is logged once.
    EXPECT_EQ(Count(*inKeyring.Log, DataProtectorLogEvents::KeyUnavailable()), 1u);

    {
        // This folder still has its key file, so a locked keyring costs it nothing but a warning.
        auto vault = inFile.Vault();
        EXPECT_EQ(vault->Get("broker.1.password"), std::optional<std::string>("swordfish"));
    }
    EXPECT_EQ(FileBytes(inFile.KeyFile()), fileKey) << "the key file stays while the keyring is locked";
    // The keyring was open earlier in this session, so the store can still tell that the folder
    // has no entry, unlike in the next test.
    EXPECT_EQ(inFile.Store()->Read().Outcome, KeyStoreOutcome::NotFound);
    const auto warnings = inFile.Log->ByLevel(LogLevel::Warning);
    // The earlier run without a store wrote to this log too and adds no warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].Message.find(inFile.KeyFile().string()), std::string::npos) << warnings[0].Message;
    EXPECT_NE(warnings[0].Message.find("locked"), std::string::npos) << warnings[0].Message;

    // The next session unlocks the keyring at login: both folders end with their own keys in it.
    ASSERT_TRUE(m_session.StopKeyring());
    // The new daemon uses the same data folder and password, so the entries stored before are
    // there again.
    ASSERT_TRUE(m_session.StartKeyring());
    EXPECT_EQ(inKeyring.Vault()->Get("broker.1.password"), std::optional<std::string>("hunter2"));
    EXPECT_EQ(inKeyring.StoredKey(), keyringKey);
    // This run makes the move that the locked keyring prevented, which the two checks below
    // confirm.
    EXPECT_EQ(inFile.Vault()->Get("broker.1.password"), std::optional<std::string>("swordfish"));
    EXPECT_EQ(inFile.StoredKey(), fileKey);
    EXPECT_FALSE(fs::exists(inFile.KeyFile()));

    EXPECT_TRUE(KeyNowhereIn(keyringKey, inKeyring.Log->Entries(), thrown));
    EXPECT_TRUE(KeyNowhereIn(fileKey, inFile.Log->Entries()));
}

// gnome-keyring shows nothing of a keyring that was never unlocked in its session, so the store
// cannot tell whether it holds the key: no new key is made either way.
TEST_F(SecretServiceKeyStoreTests, AKeyringStillLockedAtLoginNeverLeadsToANewKey) {
    Folder folder = NewFolder("one");
    folder.Vault()->Set("k", "v");
    const auto key = folder.StoredKey();
    ASSERT_TRUE(m_session.StopKeyring());
    // The daemon starts without the password, so the keyring has not been open at any time in this
    // session.
    ASSERT_TRUE(m_session.StartKeyring(false));

    const KeyStoreOutcome read = folder.Store()->Read().Outcome;
    EXPECT_TRUE(read == KeyStoreOutcome::Locked || read == KeyStoreOutcome::NotFound) << static_cast<int>(read);
    // The refused write is what tells a locked keyring from one that merely lacks the entry, since
    // the read above may report either.
    EXPECT_EQ(folder.Store()->Write(std::vector<std::uint8_t>(32, 1)).Outcome, KeyStoreOutcome::Locked);
    EXPECT_THROW(folder.Vault()->Get("k"), ProtectionKeyUnavailableException);
    Folder fresh = NewFolder("fresh");
    // This folder holds no secrets yet, and still no key is made, neither in the keyring nor in a
    // file.
    EXPECT_THROW(fresh.Vault()->Set("k", "v"), ProtectionKeyUnavailableException);
    EXPECT_FALSE(fs::exists(folder.KeyFile()));
    EXPECT_FALSE(fs::exists(fresh.KeyFile()));

    ASSERT_TRUE(m_session.StopKeyring());
    ASSERT_TRUE(m_session.StartKeyring());
    EXPECT_EQ(folder.Vault()->Get("k"), std::optional<std::string>("v"));
    // Equality with the key noted at the start shows that none of the attempts in between replaced
    // it.
    EXPECT_EQ(folder.StoredKey(), key) << "the key the locked keyring held all along";
}

// The module wires the session's Secret Service into the protector it registers.
TEST_F(SecretServiceKeyStoreTests, TheModuleKeepsTheKeyInTheSessionsSecretService) {
    // Set before the module is added, so that its data folder lands inside the test's own.
    ScopedEnvironment data("XDG_DATA_HOME", (m_dir / "home").string());

    Norv::Base::ServiceCollection services;
    AddCredentialsModule(services, Norv::Base::Configuration());
    auto provider = services.BuildServiceProvider();
    provider->GetRequiredService<ICredentialVault>()->Set("auth.tokens", "passphrase");
    // Ends the module's vault before the folder below opens the same files.
    provider->Dispose();

    Folder folder(m_dir / "home" / "Norv" / "vorerev");
    EXPECT_FALSE(fs::exists(folder.KeyFile()));
    // A vault built by hand over the same folder can read the secret only if the module used the
    // same vault file and keyring entry.
    EXPECT_EQ(folder.Vault()->Get("auth.tokens"), std::optional<std::string>("passphrase"));
}

// Without a Secret Service: the key file, with one warning that says so.
TEST(SecretServiceKeyStoreFallback, WithoutAServiceTheKeyFileServesAndAMissingOneIsRefused) {
    // Reason is the text each warning must contain, so the two causes have to be told apart.
    struct Setting {
        const char* Name;
        bool StartBus;
        const char* Reason;
    };
    for (const Setting& setting : {Setting{"no session bus", false, "the session bus cannot be reached"},
                                   Setting{"a bus without the service", true, "no Secret Service answers"}}) {
        SCOPED_TRACE(setting.Name);
        if (setting.StartBus) {
            // Only the second setting needs dbus-daemon. The skip leaves the whole test, but by
            // then the first setting has already been checked.
            if (auto missing = PrivateSecretService::MissingPrograms(false)) GTEST_SKIP() << *missing;
        }
        TempDir dir("norv-no-keyring");
        PrivateSecretService session(dir / "session");
        // The run folder exists, because the session's constructor makes it, but nothing listens
        // at this path, so connecting fails.
        std::string address = "unix:path=" + (dir / "session" / "run" / "no-bus").string();
        if (setting.StartBus) {
            ASSERT_TRUE(session.StartBus());
            address = session.Address();
        }
        ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", address);
        Folder folder(dir / "Norv" / "vorerev");

        // The first run makes the key and has to put it in the file; the second, below, reads it
        // back from there.
        folder.Vault()->Set("broker.1.password", "hunter2");
        ASSERT_TRUE(fs::exists(folder.KeyFile()));
        // The key lies there unencrypted, so only the owner may read or write it.
        EXPECT_EQ(ModeOf(folder.KeyFile()), 0600u);
        EXPECT_EQ(folder.Vault()->Get("broker.1.password"), std::optional<std::string>("hunter2"));
        const auto warnings = folder.Log->ByLevel(LogLevel::Warning);
        // Two calls to Vault so far, so two warnings.
        ASSERT_EQ(warnings.size(), 2u) << "one per run";
        for (const auto& warning : warnings) {
            EXPECT_EQ(warning.EventId, DataProtectorLogEvents::KeyFileInUse());
            EXPECT_NE(warning.Message.find(folder.KeyFile().string()), std::string::npos) << warning.Message;
            EXPECT_NE(warning.Message.find(setting.Reason), std::string::npos) << warning.Message;
        }
        // Read before the file is removed, for the search at the end.
        const auto key = FileBytes(folder.KeyFile());

        // The key file lost while the vault holds secrets: refused, never replaced.
        fs::remove(folder.KeyFile());
        std::vector<std::string> thrown;
        try {
            // A third run over a vault that holds a secret but has no key anywhere; a new key
            // could not open that secret.
            folder.Vault()->Get("broker.1.password");
            ADD_FAILURE() << "a new key was made";
        } catch (const ProtectionKeyUnavailableException& e) {
            thrown.emplace_back(e.what());
        }
        // The refusal must not leave a new key file behind either.
        EXPECT_FALSE(fs::exists(folder.KeyFile()));
        EXPECT_TRUE(KeyNowhereIn(key, folder.Log->Entries(), thrown));
    }
}

} // namespace
