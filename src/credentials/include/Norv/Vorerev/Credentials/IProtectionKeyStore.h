#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Norv::Vorerev::Credentials {

// What a key store answered.
enum class KeyStoreOutcome {
    Unavailable, // no store answers (no session bus, or no service on it)
    Found,       // read: the key is in Key
    NotFound,    // read: the store answered and holds no key for this folder
    Locked,      // the store holds the key, or would take it, but is locked
    Refused,     // the store answered with an error, or holds something that is not a key
    Stored,      // write: the store took the key
};

// One answer of a key store. Detail says why, for the log; it never holds key material.
struct KeyStoreResult {
    KeyStoreOutcome Outcome = KeyStoreOutcome::Unavailable;
    std::string Detail;
    std::vector<std::uint8_t> Key;

    KeyStoreResult() = default;
    KeyStoreResult(KeyStoreOutcome outcome, std::string detail) : Outcome(outcome), Detail(std::move(detail)) {}
    KeyStoreResult(KeyStoreResult&&) noexcept = default;
    KeyStoreResult& operator=(KeyStoreResult&& other) noexcept {
        Cleanse();
        Outcome = other.Outcome;
        Detail = std::move(other.Detail);
        Key = std::move(other.Key);
        return *this;
    }
    KeyStoreResult(const KeyStoreResult&) = delete;
    KeyStoreResult& operator=(const KeyStoreResult&) = delete;
    ~KeyStoreResult() { Cleanse(); }

private:
    void Cleanse() noexcept {
        if (Key.capacity() > 0) OPENSSL_cleanse(Key.data(), Key.capacity());
    }
};

// Where the data protector's key lives when the desktop offers a place safer than a file.
// Both calls block and may talk to another process: never call them on the UI thread.
class IProtectionKeyStore {
public:
    virtual ~IProtectionKeyStore() = default;

    // Found, NotFound, Locked, Refused or Unavailable.
    virtual KeyStoreResult Read() = 0;
    // Stores the key in place of any other for this folder: Stored, Locked, Refused or Unavailable.
    virtual KeyStoreResult Write(std::span<const std::uint8_t> key) = 0;
    // How the log names the store: "the Secret Service".
    virtual std::string Name() const = 0;
};

} // namespace Norv::Vorerev::Credentials
