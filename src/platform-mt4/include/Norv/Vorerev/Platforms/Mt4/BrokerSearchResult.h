#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// One known broker server. Access addresses are a host, or a host, a colon and a port.
struct BrokerSearchResult {
    std::string Name;
    std::string Server;
    std::optional<std::string> Address{};
    std::optional<std::vector<std::string>> Addresses{};

    std::string ToString() const;

    friend bool operator==(const BrokerSearchResult&, const BrokerSearchResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BrokerSearchResult& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Mt4
