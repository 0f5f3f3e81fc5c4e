#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// A private copy of secret characters (a typed broker password) that is overwritten with
// zeros, in a way the compiler may not drop, when it is cleared or destroyed. Never turned
// into a std::string by this type; View() lends the characters for as long as the buffer
// lives. Move-only.
class SecretBuffer {
public:
    SecretBuffer() noexcept = default;
    explicit SecretBuffer(std::string_view characters);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    std::string_view View() const noexcept { return {m_data.get(), m_size}; }
    std::size_t Size() const noexcept { return m_size; }
    bool Empty() const noexcept { return m_size == 0; }

    // Zeros the characters and releases them; the buffer is empty afterwards.
    void Clear() noexcept;

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

} // namespace Norv::Vorerev::App::Services
