#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Norv::Vorerev::Credentials {

// Protection of small secrets for the current operating-system user. Callers own the arrays
// they get back and are expected to cleanse them after use.
class IDataProtector {
public:
    virtual ~IDataProtector() = default;

    virtual std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plaintext) = 0;
    // Throws CryptographicException when the bytes cannot be unprotected.
    virtual std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> protectedData) = 0;
};

} // namespace Norv::Vorerev::Credentials
