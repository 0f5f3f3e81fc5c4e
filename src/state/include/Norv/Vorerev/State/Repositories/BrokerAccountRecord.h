#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// One row of broker_accounts. The two JSON texts are stored and returned unchanged.
struct BrokerAccountRecord {
    std::string Id;
    std::string DisplayName;
    std::string CompanyName;
    std::optional<std::string> CompanyMetadataJson;
    std::string Platform;
    std::string Server;
    std::optional<std::string> ServerAddress;
    std::string Login;
    bool Enabled = true;
    Norv::Base::Instant CreatedAt;
    Norv::Base::Instant UpdatedAt;
    // A JSON array of server addresses; the schema requires an array.
    std::string ServerAddressesJson = "[]";

    std::string ToString() const;

    friend bool operator==(const BrokerAccountRecord&, const BrokerAccountRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BrokerAccountRecord& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
