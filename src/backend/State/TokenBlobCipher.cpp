/*
 * Seals token bytes into an AES-256-GCM envelope and opens them again, with the SHA-256 digest of
 * the passphrase as the key. The envelope carries nonce, tag and ciphertext in that order, so
 * Decrypt needs only the blob and the same passphrase. Each encryption draws a fresh random nonce,
 * because GCM must not see one nonce twice under the same key. Failures surface as
 * CryptographicException.
 */
#include "Norv/Vorerev/Auth/State/TokenBlobCipher.h"

#include "Norv/Vorerev/Credentials/CryptographicException.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace Norv::Vorerev::Auth::State {

namespace {

using Norv::Vorerev::Credentials::CryptographicException;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext NewContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw CryptographicException("Could not create a cipher context.");
    }
    return context;
}

// Clears the key on every way out.
struct KeyScope {
    std::array<std::uint8_t, 32> Key;
    ~KeyScope() { OPENSSL_cleanse(Key.data(), Key.size()); }
};

} // namespace

std::string TokenBlobCipher::NewPassphrase() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw CryptographicException("The random generator failed.");
    }
    std::array<unsigned char, 45> text{};  // 44 characters and the terminator
    // Base64 turns each group of three bytes into four characters: 32 bytes make 11 groups, the
    // last one padded, so 44 characters. The returned length leaves out the terminator.
    const int length = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    std::string passphrase(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
    // Both temporary buffers are cleared here; clearing the returned string is up to the caller,
    // as Save does with its guard.
    OPENSSL_cleanse(text.data(), text.size());
    return passphrase;
}

std::array<std::uint8_t, 32> TokenBlobCipher::DeriveKey(std::string_view passphrase) {
    // The bytes of the view are the UTF-8 text; nothing is copied that would need clearing.
    std::array<std::uint8_t, 32> key{};
    unsigned int length = 0;
    // No salt goes in, so the same passphrase gives the same key at each call, which lets Decrypt
    // rebuild it. The digest is 32 bytes long and fills the key exactly.
    if (EVP_Digest(passphrase.data(), passphrase.size(), key.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != key.size()) {
        throw CryptographicException("Could not derive the token key.");
    }
    return key;
}

std::vector<std::uint8_t> TokenBlobCipher::Encrypt(const std::vector<std::uint8_t>& plaintext,
                                                   std::string_view passphrase) {
    KeyScope scope{DeriveKey(passphrase)};
    // GCM does not pad, so the body is as long as the plaintext; an empty plaintext gives a blob
    // of just HeaderSize bytes.
    std::vector<std::uint8_t> blob(HeaderSize + plaintext.size());
    std::uint8_t* nonce = blob.data();
    std::uint8_t* tag = blob.data() + NonceSize;
    std::uint8_t* body = blob.data() + HeaderSize;
    if (RAND_bytes(nonce, static_cast<int>(NonceSize)) != 1) {
        throw CryptographicException("The random generator failed.");
    }
    auto context = NewContext();
    int length = 0;
    // The chain stops at the first failing call, and its order matters: the nonce length is set
    // before the nonce is read, and the tag exists only after the final step. An empty plaintext
    // skips the update call.
    const bool ok =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, scope.Key.data(), nonce) == 1 &&
        (plaintext.empty() ||
         EVP_EncryptUpdate(context.get(), body, &length, plaintext.data(), static_cast<int>(plaintext.size())) == 1) &&
        EVP_EncryptFinal_ex(context.get(), body + plaintext.size(), &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize), tag) == 1;
    if (!ok) {
        OPENSSL_cleanse(blob.data(), blob.size());
        throw CryptographicException("Token encryption failed.");
    }
    return blob;
}

std::vector<std::uint8_t> TokenBlobCipher::Decrypt(const std::vector<std::uint8_t>& blob,
                                                   std::string_view passphrase) {
    // A blob of exactly HeaderSize passes, being the envelope of an empty plaintext. The check
    // also keeps the subtraction for bodySize from wrapping around.
    if (blob.size() < HeaderSize) {
        throw CryptographicException("Token envelope is too short to be valid.");
    }
    KeyScope scope{DeriveKey(passphrase)};
    const std::uint8_t* nonce = blob.data();
    const std::uint8_t* tag = blob.data() + NonceSize;
    const std::uint8_t* body = blob.data() + HeaderSize;
    const std::size_t bodySize = blob.size() - HeaderSize;
    std::vector<std::uint8_t> plaintext(bodySize);
    auto context = NewContext();
    int length = 0;
    // The expected tag has to be set before the final step, which compares it with the computed
    // one. Until that succeeds, the bytes in plaintext are unverified.
    const bool ok =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, scope.Key.data(), nonce) == 1 &&
        (bodySize == 0 ||
         EVP_DecryptUpdate(context.get(), plaintext.data(), &length, body, static_cast<int>(bodySize)) == 1) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize),
                            const_cast<std::uint8_t*>(tag)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plaintext.data() + bodySize, &length) == 1;
    if (!ok) {
        // Unverified bytes are cleared and not returned. A wrong passphrase and an altered nonce,
        // tag or body all end in this one exception, so callers can't tell them apart.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw CryptographicException(
            "The computed authentication tag did not match the input authentication tag.");
    }
    return plaintext;
}

} // namespace Norv::Vorerev::Auth::State
