/*
 * Carries one strategy template as a plain value that can be copied, compared and printed.
 */
#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// One row of strategy_templates.
struct StrategyTemplateRecord {
    std::string Id;
    std::string TypeCode;
    std::string DisplayName;
    int Version = 0;
    std::string DefaultConfigJson;
    std::optional<std::string> ConfigSchemaJson;
    bool Enabled = true;
    Norv::Base::Instant CreatedAt;
    Norv::Base::Instant UpdatedAt;

    std::string ToString() const;

    // Compares member by member, timestamps included. The JSON members compare as plain text, so a
    // difference in spacing alone makes two records unequal.
    friend bool operator==(const StrategyTemplateRecord&, const StrategyTemplateRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StrategyTemplateRecord& r) { return out << r.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
