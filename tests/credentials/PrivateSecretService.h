#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace Norv::Vorerev::Credentials::Testing {

// A D-Bus session of the test's own, with a real gnome-keyring-daemon on it when asked for:
// nothing of the machine's own session is touched. The bus activates nothing, so without the
// keyring daemon there is no Secret Service at all. Every wait is bounded: a daemon that does
// not come up fails the test instead of hanging it.
class PrivateSecretService {
public:
    // The login keyring's collection, unlocked by StartKeyring's password.
    static constexpr const char* LoginCollection = "/org/freedesktop/secrets/collection/login";

    // Names the programs that are not installed, for a skip message; nullopt when all are.
    static std::optional<std::string> MissingPrograms(bool needKeyring);

    explicit PrivateSecretService(std::filesystem::path root);
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    ::testing::AssertionResult StartBus();
    // unlock: the daemon gets the login password, so the login keyring is open (and made on
    // the first start); otherwise it starts with its keyrings locked.
    ::testing::AssertionResult StartKeyring(bool unlock = true);
    ::testing::AssertionResult StopKeyring();
    // Locks the login keyring through the service, as a screen lock or the user would.
    ::testing::AssertionResult LockLogin();

    const std::string& Address() const noexcept { return m_address; }

private:
    std::filesystem::path m_root;
    std::string m_address;
    pid_t m_bus = -1;
    pid_t m_keyring = -1;
};

} // namespace Norv::Vorerev::Credentials::Testing
