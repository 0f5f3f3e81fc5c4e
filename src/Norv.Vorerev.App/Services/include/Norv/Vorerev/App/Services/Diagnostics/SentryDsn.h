#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

// A data source name "scheme://public_key[:secret]@host[:port][/path]/project_id". Only https is
// accepted, and http only to a loopback host (127.0.0.1, ::1 or localhost).
struct SentryDsn {
    std::string Scheme;
    std::string PublicKey;
    std::optional<std::string> SecretKey;
    std::string Host;
    int Port = -1;  // -1: the scheme's own
    std::string Path;  // prefix before the project id, without slashes at its ends
    std::string ProjectId;

    // "<scheme>://<host>[:port]/[<path>/]api/<project>/envelope/".
    std::string EnvelopeUrl() const;

    // The parsed name, or none with the reason in `refusal`.
    static std::optional<SentryDsn> Parse(std::string_view dsn, std::string* refusal = nullptr);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
