#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::State {

// Seals the stored token set: AES-256-GCM under SHA-256 of a passphrase, laid out as nonce (12
// bytes), tag (16 bytes), ciphertext. Failures are Norv::Vorerev::Credentials::CryptographicException.
class TokenBlobCipher {
public:
    static constexpr std::size_t NonceSize = 12;
    static constexpr std::size_t TagSize = 16;
    static constexpr std::size_t HeaderSize = NonceSize + TagSize;

    // Base64 of 32 random bytes (44 characters).
    static std::string NewPassphrase();
    // A fresh nonce every time, so the same plaintext never seals to the same blob.
    static std::vector<std::uint8_t> Encrypt(const std::vector<std::uint8_t>& plaintext, std::string_view passphrase);
    // "Token envelope is too short to be valid." below 28 bytes; an authentication failure for a
    // wrong passphrase or altered bytes.
    static std::vector<std::uint8_t> Decrypt(const std::vector<std::uint8_t>& blob, std::string_view passphrase);
    // SHA-256 of the passphrase's UTF-8 bytes. The caller clears it after use.
    static std::array<std::uint8_t, 32> DeriveKey(std::string_view passphrase);
};

} // namespace Norv::Vorerev::Auth::State
