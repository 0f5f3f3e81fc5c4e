/*
 * Holds characters in a heap block of its own and wipes them before the block is released;
 * destruction and move assignment both go through Clear. Empty input allocates nothing.
 */
#include "Norv/Vorerev/App/Services/Accounts/SecretBuffer.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace Norv::Vorerev::App::Services {

SecretBuffer::SecretBuffer(std::string_view characters) : m_size(characters.size()) {
    if (m_size > 0) {
        m_data = std::make_unique<char[]>(m_size);
        std::memcpy(m_data.get(), characters.data(), m_size);
    }
}

SecretBuffer::~SecretBuffer() { Clear(); }

// Zeroes the source's size along with its pointer, so a moved-from buffer is consistently empty.
SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretBuffer::Clear() noexcept {
    if (m_data) {
        // A plain memset just before the release could be optimized away as a dead store.
        OPENSSL_cleanse(m_data.get(), m_size);
        m_data.reset();
    }
    m_size = 0;
}

} // namespace Norv::Vorerev::App::Services
