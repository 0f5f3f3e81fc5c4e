/*
 * Holds the client's addresses, name and version as a plain record that is complete without any
 * configuration.
 */
#pragma once

#include "Norv/Vorerev/Core/AbsoluteUri.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Core::Configuration {

// The "VorerevClient" configuration section, with its defaults. The shell overwrites members
// from configuration; only ClientName and CurrentVersion are read by anyone.
struct VorerevClientOptions {
    static constexpr const char* SectionName = "VorerevClient";
    static constexpr const char* DefaultClientName = "NORV Vorerev Desktop";
    static constexpr const char* DefaultCurrentVersion = "0.1.0";

    // AbsoluteUri has no default constructor, so each address needs an initialiser. Parse runs for
    // each default-built object and throws FormatException on a text that is not absolute.
    AbsoluteUri AuthBaseUri = AbsoluteUri::Parse("http://127.0.0.1:8082/");
    AbsoluteUri WebSocketUri = AbsoluteUri::Parse("ws://127.0.0.1:8082/ws/desktop");
    AbsoluteUri DeviceAuthUri = AbsoluteUri::Parse("http://127.0.0.1:3000/device/auth");
    AbsoluteUri BrowserCallbackUri = AbsoluteUri::Parse("norv-trading://auth-result");
    std::string ClientName = DefaultClientName;
    std::string CurrentVersion = DefaultCurrentVersion;

    std::string ToString() const;

    // Addresses that differ only in the case of their scheme still compare equal.
    friend bool operator==(const VorerevClientOptions&, const VorerevClientOptions&) = default;
    friend std::ostream& operator<<(std::ostream& out, const VorerevClientOptions& options) {
        return out << options.ToString();
    }
};

} // namespace Norv::Vorerev::Core::Configuration
