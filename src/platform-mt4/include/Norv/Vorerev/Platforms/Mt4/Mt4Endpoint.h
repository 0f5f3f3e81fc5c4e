#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Platforms::Mt4 {

// An access-address text split into host and port.
struct Mt4Endpoint {
    std::string Host;
    bool HasPort = false;
    // 0 without a port.
    std::int32_t Port = 0;

    // A port is taken only after the last ':' when that colon is neither the first nor the last
    // character and the rest is plain digits that fit 32 bits (no range check); otherwise the
    // whole text is the host.
    static Mt4Endpoint Parse(std::string_view text);

    std::string ToString() const;

    friend bool operator==(const Mt4Endpoint&, const Mt4Endpoint&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4Endpoint& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Mt4
