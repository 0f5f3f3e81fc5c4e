#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/Credentials/IDataProtector.h"
#include "Norv/Vorerev/Credentials/IProtectionKeyStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Norv::Vorerev::Credentials {

// What the protector takes besides its key file; empty members mean the key file alone.
struct AesGcmDataProtectorEnvironment {
    // Where the key lives when it answers (the desktop's Secret Service); the key file is then
    // the fallback for a run in which it does not.
    std::shared_ptr<IProtectionKeyStore> KeyStore;
    // True while data protected under the existing key is kept (the vault holds secrets): a key
    // that cannot be found is then an error, never a reason to make a new one.
    std::function<bool()> HoldsProtectedData;
    std::shared_ptr<Norv::Base::ILogger> Logger;
};

// The per-user data protection of this platform: AES-256-GCM under a random 256-bit key.
//
// Without a key store the key lives in a key file readable only by its owner (0600, folder
// created 0700). The key file is made on first use; two processes racing to make it agree on
// one key, because the file only ever appears under its name complete and is never replaced.
// There is no built-in key.
//
// With a key store, the first Protect or Unprotect finds the key once for the run, on the
// calling thread (never the UI thread: the store may be another process):
// - in the store: used; a key file holding the same key is removed (a move that was cut short),
//   one holding another key stays in use and both are kept, with a warning;
// - in the key file while the store answers without a key: stored there, read back, and only
//   when it reads back equal is the key file removed; otherwise the file, with a warning;
// - nowhere: a new key, kept in the store when it takes it, else in a new key file with a
//   warning; never while the vault holds secrets, and never while the keyring is locked (it
//   may hold a key it does not show);
// - the store locked or refusing: the key file for this run with a warning, else no key;
// - no store answering: the key file with a warning, as on a machine without one.
// A damaged key file (of the wrong length) holds no key: when the store holds one, that key is
// used and the file is set aside ("vault.key.damaged-<random>") with a warning; otherwise there
// is no key, and the file stays as it is for the user to restore.
// "No key" is ProtectionKeyUnavailableException from Protect and Unprotect, logged once as an
// error; the next call tries again, so unlocking the keyring is enough.
// The key is never logged and never part of an exception's message.
//
// Protected form: version byte (1) | 12-byte nonce | ciphertext | 16-byte tag; the version
// byte is authenticated too. A new random nonce per call.
class AesGcmDataProtector final : public IDataProtector {
public:
    static constexpr const char* KeyFileName = "vault.key";
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t NonceSize = 12;
    static constexpr std::size_t TagSize = 16;
    static constexpr std::uint8_t FormatVersion = 1;
    static constexpr std::size_t Overhead = 1 + NonceSize + TagSize;

    // The key file at keyFilePath; nothing is touched before the first Protect or Unprotect.
    explicit AesGcmDataProtector(std::string keyFilePath, AesGcmDataProtectorEnvironment environment = {});
    ~AesGcmDataProtector() override;

    AesGcmDataProtector(const AesGcmDataProtector&) = delete;
    AesGcmDataProtector& operator=(const AesGcmDataProtector&) = delete;

    // The local application-data folder + "vault.key" (beside the vault, never inside it).
    static std::string DefaultKeyFilePath();

    const std::string& KeyFilePath() const noexcept { return m_keyFilePath; }

    // Key file failures: IOException (cannot be read or created); ProtectionKeyUnavailableException
    // when no key can be had without making one that would orphan protected data, a damaged key
    // file (of the wrong length) included: it is left untouched unless the store holds the key.
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plaintext) override;
    // CryptographicException for a short or altered value, or one protected under another key.
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> protectedData) override;

private:
    using KeyBytes = std::array<std::uint8_t, KeySize>;

    const KeyBytes& Key();
    void ResolveWithKeyStore();
    void UseKeyFile(bool mayCreate, const std::string& unavailableReason);
    void Adopt(const std::uint8_t* key);
    void RemoveKeyFile();
    void RefuseNewKeyWhileDataIsKept(const std::string& reason);
    [[noreturn]] void Unavailable(const std::string& message);
    [[noreturn]] void DamagedKeyUnavailable(std::size_t length);
    void SetAsideDamagedKeyFile(std::size_t length, const std::string& store);
    void WarnKeyFileInUse(const std::string& reason);

    const std::string m_keyFilePath;
    const std::shared_ptr<IProtectionKeyStore> m_keyStore;
    const std::function<bool()> m_holdsProtectedData;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::mutex m_mutex;
    std::array<std::uint8_t, KeySize> m_key{};
    bool m_haveKey = false;
    bool m_unavailableLogged = false;
};

} // namespace Norv::Vorerev::Credentials
