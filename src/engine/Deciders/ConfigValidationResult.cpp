/*
 * Answers questions about the outcome of a configuration check: whether it holds errors, which
 * issues it lists and how it reads as text. The outcome is a variant, so HasErrors and Issues look
 * for the HasIssues alternative first and otherwise give a neutral answer, false or an empty list.
 */
#include "Norv/Vorerev/Engine/Deciders/ConfigValidationResult.h"

#include "Hedging/RecordSupport.h"

#include <algorithm>

namespace Norv::Vorerev::Engine::Deciders {

namespace {

const std::vector<ConfigValidationIssue>& EmptyIssues() {
    // Static, because Issues() hands out a reference that must outlive the call.
    static const std::vector<ConfigValidationIssue> empty;
    return empty;
}

} // namespace

std::string ConfigValidationIssue::ToString() const { return Detail::RecordToString(*this); }

bool ConfigValidationResult::HasIssues::HasErrors() const noexcept {
    // A list of warnings alone gives false, and so does an absent list.
    return Issues && std::any_of(Issues->begin(), Issues->end(), [](const ConfigValidationIssue& issue) {
               return issue.Severity == ConfigValidationSeverity::Error;
           });
}

std::string ConfigValidationResult::HasIssues::ToString() const {
    std::string out = "HasIssues { Issues = ";
    Detail::AppendValue(out, Issues);
    out += ", HasErrors = ";
    out += HasErrors() ? "True" : "False";
    out += " }";
    return out;
}

bool ConfigValidationResult::HasErrors() const noexcept {
    const auto* issues = std::get_if<HasIssues>(&m_value);
    return issues != nullptr && issues->HasErrors();
}

const std::vector<ConfigValidationIssue>& ConfigValidationResult::Issues() const noexcept {
    const auto* issues = std::get_if<HasIssues>(&m_value);
    return issues != nullptr && issues->Issues ? *issues->Issues : EmptyIssues();
}

std::string ConfigValidationResult::ToString() const {
    return std::visit([](const auto& value) { return value.ToString(); }, m_value);
}

} // namespace Norv::Vorerev::Engine::Deciders
