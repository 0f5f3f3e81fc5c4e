/*
 * Decides whether text is an absolute URI without building a parsed form. IsAbsoluteUri trims the
 * text, takes the scheme up to the first colon and rejects a remainder that is empty or holds
 * spaces or control characters. For the schemes listed in NeedsHost it also requires two slashes
 * and a valid authority; for other schemes the remainder is accepted as it stands.
 */
#include "Norv/Base/AbsoluteUri.h"

#include "Norv/Base/Text.h"

#include <array>
#include <cctype>

namespace Norv::Base {

namespace {

bool IsAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool NeedsHost(std::string_view scheme) noexcept {
    constexpr std::array<std::string_view, 5> schemes{"http", "https", "ws", "wss", "ftp"};
    for (auto s : schemes) {
        if (EqualsIgnoreCase(scheme, s)) {
            return true;
        }
    }
    return false;
}

bool ValidAuthority(std::string_view authority) noexcept {
    // User information ends at the last @ and is skipped unchecked.
    const std::size_t at = authority.rfind('@');
    std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::string_view host = hostPort;
    std::string_view port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        // A closing bracket at position 1 means empty brackets. What stands between them is not
        // examined; in [::1]:80 the host is [::1] and the port is 80.
        if (close == std::string_view::npos || close == 1) {
            return false;
        }
        host = hostPort.substr(0, close + 1);
        std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return false;
            }
            port = after.substr(1);
            if (port.empty()) {
                return false;
            }
        }
    } else {
        // Splitting at the last colon leaves earlier colons in the host, where the character check
        // rejects them, so a:b:80 fails.
        const std::size_t colon = hostPort.rfind(':');
        if (colon != std::string_view::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
            if (port.empty()) {
                return false;
            }
        }
        for (char c : host) {
            if (!(IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '%' ||
                  static_cast<unsigned char>(c) >= 0x80)) {
                return false;
            }
        }
    }
    if (host.empty()) {
        return false;
    }
    if (!port.empty()) {
        // At most five digits means value cannot exceed 99999, so the sum cannot overflow before
        // the range check.
        if (port.size() > 5) {
            return false;
        }
        unsigned value = 0;
        for (char c : port) {
            if (!IsDigit(c)) {
                return false;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 65535) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsAbsoluteUri(std::string_view text) noexcept {
    const std::string_view uri = Trim(text);
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(uri[0])) {
        return false;
    }
    const std::string_view scheme = uri.substr(0, colon);
    for (char c : scheme) {
        if (!(IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) {
            return false;
        }
    }
    const std::string_view rest = uri.substr(colon + 1);
    if (rest.empty()) {
        return false;
    }
    for (char c : rest) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    if (NeedsHost(scheme)) {
        if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/') {
            return false;
        }
        const std::string_view afterSlashes = rest.substr(2);
        // With no path, query or fragment, end is npos and substr takes all that is left.
        const std::size_t end = afterSlashes.find_first_of("/?#");
        return ValidAuthority(afterSlashes.substr(0, end));
    }
    return true;
}

} // namespace Norv::Base
