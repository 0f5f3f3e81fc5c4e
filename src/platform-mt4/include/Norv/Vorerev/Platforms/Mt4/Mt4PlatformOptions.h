#pragma once

#include "Norv/Base/TimeSpan.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Base {
class Configuration;
}

namespace Norv::Vorerev::Platforms::Mt4 {

// Module-wide settings of every MetaTrader 4 account (section "Platforms:Mt4").
struct Mt4PlatformOptions {
    static constexpr const char* SectionName = "Platforms:Mt4";

    // Per access-address attempt.
    Base::TimeSpan ConnectTimeout = Base::TimeSpan::FromSeconds(15);
    // Order placement, change and close.
    std::int32_t OrderTimeoutMs = 5000;
    // Carried only: symbols are reloaded on connect, reconnect and request, never by age.
    Base::TimeSpan SymbolsCacheTtl = Base::TimeSpan::FromHours(24);

    // The defaults with the section's keys applied; absent keys keep their default.
    static Mt4PlatformOptions Bind(const Base::Configuration& section);

    std::string ToString() const;

    friend bool operator==(const Mt4PlatformOptions&, const Mt4PlatformOptions&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4PlatformOptions& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Mt4
