#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Core {

// The connection form of one broker account, as the bind-account dialog builds it.
// Equality compares the texts ordinally and the address list by identity (the same list object).
struct AccountConfig {
    std::string Name{};
    std::string Platform{};
    std::string Server{};
    std::string Login{};
    std::optional<std::string> AccountName{};
    std::optional<std::string> ServerAddress{};
    std::string CompanyName{};
    std::shared_ptr<const std::vector<std::string>> ServerAddresses{};

    std::string ToString() const;

    friend bool operator==(const AccountConfig&, const AccountConfig&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountConfig& config) {
        return out << config.ToString();
    }
};

} // namespace Norv::Vorerev::Core
