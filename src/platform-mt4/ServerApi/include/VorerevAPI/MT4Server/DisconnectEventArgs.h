#pragma once

#include <string>

namespace VorerevAPI::MT4Server {

// Raised when the link to the server is lost (not after the caller's own Disconnect).
struct DisconnectEventArgs {
    // The default text form: the type's full name.
    std::string ToString() const { return "VorerevAPI::MT4Server::DisconnectEventArgs"; }
};

} // namespace VorerevAPI::MT4Server
