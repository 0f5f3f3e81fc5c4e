#pragma once

#include "Norv/Vorerev/Engine/Deciders/ConfigValidationIssue.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

// Outcome of a validation: Ok (nothing failed) or HasIssues with the issues in rule order.
class ConfigValidationResult {
public:
    struct Ok {
        bool operator==(const Ok&) const = default;
        std::string ToString() const { return "Ok { }"; }
    };

    struct HasIssues {
        std::shared_ptr<const std::vector<ConfigValidationIssue>> Issues;  // compared by identity

        // At least one issue has severity Error; warnings alone let a start proceed.
        bool HasErrors() const noexcept;
        bool operator==(const HasIssues&) const = default;
        std::string ToString() const;
    };

    using Value = std::variant<Ok, HasIssues>;

    ConfigValidationResult(Ok ok = {}) noexcept : m_value(ok) {}
    ConfigValidationResult(HasIssues issues) noexcept : m_value(std::move(issues)) {}

    const Value& Get() const noexcept { return m_value; }
    bool IsOk() const noexcept { return std::holds_alternative<Ok>(m_value); }
    bool HasErrors() const noexcept;
    // The issues in the order the rules ran; empty for Ok.
    const std::vector<ConfigValidationIssue>& Issues() const noexcept;

    bool operator==(const ConfigValidationResult&) const = default;
    std::string ToString() const;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::Engine::Deciders
