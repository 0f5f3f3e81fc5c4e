#pragma once

#include <cstddef>
#include <string>

namespace Norv::Vorerev::Auth::Identity {

// The identity of this installation as the backend knows it. DeviceId is always a canonical
// lower-case 8-4-4-4-12 UUID (safe to send as a header value); Fingerprint is 64 lower-case
// hexadecimal digits; Source names where both came from ("linux-machine-id", "fallback", or the
// source recorded in the identity file).
struct DeviceIdentity {
    std::string DeviceId;
    std::string Fingerprint;
    std::string Source;

    // "DeviceIdentity { DeviceId = ..., Fingerprint = ..., Source = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceIdentity&) const = default;
};

} // namespace Norv::Vorerev::Auth::Identity
