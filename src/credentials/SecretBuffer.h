#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <vector>

namespace Norv::Vorerev::Credentials::Detail {

// Cleanses a byte array when the scope ends, whatever the outcome.
class CleanseOnExit {
public:
    explicit CleanseOnExit(std::vector<std::uint8_t>& bytes) noexcept : m_bytes(&bytes) {}
    ~CleanseOnExit() { Cleanse(*m_bytes); }
    CleanseOnExit(const CleanseOnExit&) = delete;
    CleanseOnExit& operator=(const CleanseOnExit&) = delete;

    static void Cleanse(std::vector<std::uint8_t>& bytes) noexcept {
        // The whole capacity: a shrunk or reused array may hold secret bytes past its size.
        if (bytes.capacity() > 0) OPENSSL_cleanse(bytes.data(), bytes.capacity());
    }

private:
    std::vector<std::uint8_t>* m_bytes;
};

} // namespace Norv::Vorerev::Credentials::Detail
