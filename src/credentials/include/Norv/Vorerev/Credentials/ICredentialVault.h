#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Credentials {

// Small text secrets of the current user under dotted keys ("auth.tokens",
// "broker.<account id>.password"). A blank key throws ArgumentException
// "Credential key is required." (parameter "key"); store failures propagate.
class ICredentialVault {
public:
    virtual ~ICredentialVault() = default;

    // The secret, or nullopt when there is none or it cannot be unprotected.
    virtual std::optional<std::string> Get(std::string_view key, std::stop_token token = {}) = 0;
    // Stores or replaces the secret. The value is a view so that a caller can pass a buffer it
    // clears afterwards; the vault keeps no copy of the plaintext.
    virtual void Set(std::string_view key, std::string_view value, std::stop_token token = {}) = 0;
    // Removes the secret; a missing key is not an error.
    virtual void Delete(std::string_view key, std::stop_token token = {}) = 0;

    // True while values written now are lost at exit (an in-memory store), so that the caller
    // can warn the user instead of trusting a saved password.
    virtual bool IsInMemory() const noexcept = 0;
};

} // namespace Norv::Vorerev::Credentials
