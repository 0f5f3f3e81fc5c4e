#pragma once


#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <memory>
#include <vector>

namespace Norv::Vorerev::Platforms::Abstractions {

// One hit of a broker search. Addresses compares by identity (the same list object).
struct BrokerInfo {
    std::string Name{};
    std::string Server{};
    std::string Platform{};
    // The primary server address.
    std::string Address{};
    std::shared_ptr<const std::vector<std::string>> Addresses{};

    std::string ToString() const;

    friend bool operator==(const BrokerInfo&, const BrokerInfo&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BrokerInfo& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
