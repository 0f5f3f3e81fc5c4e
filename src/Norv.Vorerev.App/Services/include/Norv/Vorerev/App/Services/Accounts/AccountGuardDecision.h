#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// Whether the session may remove or disconnect an account; a refusal names the language-table
// key of the text shown to the user.
struct AccountGuardDecision {
    bool Allowed = true;
    // Empty when allowed.
    std::optional<std::string> ReasonKey;

    // The one allowed decision every evaluation returns.
    static const AccountGuardDecision& AllowedDecision() noexcept;
    static AccountGuardDecision Refused(std::string reasonKey) { return {false, std::move(reasonKey)}; }

    std::string ToString() const;
    friend bool operator==(const AccountGuardDecision&, const AccountGuardDecision&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountGuardDecision& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::App::Services
