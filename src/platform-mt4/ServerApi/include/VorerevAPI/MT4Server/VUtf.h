#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VorerevAPI::MT4Server {

struct VUtf {
    // The UTF-8 text from offset up to the first NUL (or the end). An offset past the end gives "".
    static std::string ToString(const std::vector<std::uint8_t>& bytes, int offset);
    // The text's bytes, NUL-padded to at least minLength and always NUL-terminated.
    static std::vector<std::uint8_t> ToBytes(std::string_view text, std::size_t minLength = 12);
};

} // namespace VorerevAPI::MT4Server
