#pragma once

#include "Norv/Vorerev/Core/AccountId.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Base {
class Configuration;
}

namespace Norv::Vorerev::Platforms::Mt4 {

// How to reach one account (section "Platforms:Mt4:Account"). The password is not here; it
// lives in the credential vault.
struct Mt4AccountOptions {
    static constexpr const char* SectionName = "Platforms:Mt4:Account";

    Core::AccountId AccountId{};
    // The broker server's name as the user knows it.
    std::string Server{};
    // One access address (host or host:port).
    std::optional<std::string> ServerAddress{};
    // Further access addresses, in the order to try them.
    std::vector<std::string> ServerAddresses{};
    // The account number at the broker.
    std::string Login{};

    // "AccountId:Value" gives the id; "ServerAddresses:0", ":1", ... the list in index order.
    static Mt4AccountOptions Bind(const Base::Configuration& section);

    std::string ToString() const;

    friend bool operator==(const Mt4AccountOptions&, const Mt4AccountOptions&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Mt4AccountOptions& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Platforms::Mt4
