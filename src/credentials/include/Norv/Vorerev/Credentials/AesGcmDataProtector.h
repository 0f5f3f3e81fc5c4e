#pragma once

#include "Norv/Vorerev/Credentials/IDataProtector.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace Norv::Vorerev::Credentials {

// The per-user data protection of this platform: AES-256-GCM under a random 256-bit key that
// lives in a key file readable only by its owner (0600, folder created 0700). The key file is
// made on first use; two processes racing to make it agree on one key, because the file only
// ever appears under its name complete and is never replaced. There is no built-in key.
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
    explicit AesGcmDataProtector(std::string keyFilePath);
    ~AesGcmDataProtector() override;

    AesGcmDataProtector(const AesGcmDataProtector&) = delete;
    AesGcmDataProtector& operator=(const AesGcmDataProtector&) = delete;

    // The local application-data folder + "vault.key" (beside the vault, never inside it).
    static std::string DefaultKeyFilePath();

    const std::string& KeyFilePath() const noexcept { return m_keyFilePath; }

    // Key file failures: IOException (cannot be read or created) or CryptographicException
    // (it exists but holds no usable key; it is left untouched).
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plaintext) override;
    // CryptographicException for a short or altered value, or one protected under another key.
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> protectedData) override;

private:
    const std::array<std::uint8_t, KeySize>& Key();

    const std::string m_keyFilePath;
    std::mutex m_mutex;
    std::array<std::uint8_t, KeySize> m_key{};
    bool m_haveKey = false;
};

} // namespace Norv::Vorerev::Credentials
