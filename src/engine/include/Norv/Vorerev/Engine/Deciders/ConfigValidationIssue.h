#pragma once

#include "Norv/Vorerev/Engine/Deciders/ConfigValidationSeverity.h"

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

// One failed rule. Args, when present, feed a translated message; the array compares by identity.
struct ConfigValidationIssue {
    std::string Code;     // stable rule identifier
    std::string Message;  // English explanation
    ConfigValidationSeverity Severity = ConfigValidationSeverity::Error;
    std::shared_ptr<const std::vector<std::string>> Args;

    static constexpr std::string_view TypeName = "ConfigValidationIssue";
    static constexpr std::string_view MemberNames[] = {"Code", "Message", "Severity", "Args"};
    auto Tie() const noexcept { return std::tie(Code, Message, Severity, Args); }

    bool operator==(const ConfigValidationIssue&) const = default;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine::Deciders
