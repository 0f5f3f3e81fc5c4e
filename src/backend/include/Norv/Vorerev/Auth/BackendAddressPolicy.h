#pragma once

#include <string_view>

namespace Norv::Vorerev::Auth {

// Where bearer tokens may travel: only over TLS, except to this machine.
class BackendAddressPolicy {
public:
    // "https://host/..." or "http://<loopback>/...": absolute, with a host.
    static bool IsAllowedHttpAddress(std::string_view address);
    // "wss://host/..." or "ws://<loopback>/...".
    static bool IsAllowedWebSocketAddress(std::string_view address);
    // "localhost", 127.0.0.0/8 or ::1 (brackets allowed).
    static bool IsLoopbackHost(std::string_view host);
};

} // namespace Norv::Vorerev::Auth
