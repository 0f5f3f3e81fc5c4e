/*
 * Splits endpoint text into host and port at the last colon. Text without a usable port comes back
 * whole as the host, with HasPort false and port 0, so parsing reports no error.
 */
#include "Norv/Vorerev/Platforms/Mt4/Mt4Endpoint.h"

#include <cstdint>
#include <limits>

namespace Norv::Vorerev::Platforms::Mt4 {

namespace {

// Plain digits only: no sign, no blanks, no separators; nothing beyond 32 bits.
bool TryParsePort(std::string_view text, std::int32_t& port) noexcept {
    if (text.empty()) {
        return false;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
    }
    port = static_cast<std::int32_t>(value);
    return true;
}

} // namespace

Mt4Endpoint Mt4Endpoint::Parse(std::string_view text) {
    // Searching from the end turns "a:b:443" into host "a:b" and port 443.
    const auto colon = text.rfind(':');
    if (colon != std::string_view::npos && colon > 0 && colon + 1 < text.size()) {
        std::int32_t port = 0;
        if (TryParsePort(text.substr(colon + 1), port)) {
            return Mt4Endpoint{std::string(text.substr(0, colon)), true, port};
        }
    }
    return Mt4Endpoint{std::string(text), false, 0};
}

} // namespace Norv::Vorerev::Platforms::Mt4
