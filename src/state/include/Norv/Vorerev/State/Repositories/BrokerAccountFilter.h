#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

namespace Norv::Vorerev::State::Repositories {

// Which broker accounts a list returns. Each case maps to one fixed statement, so no SQL text
// crosses the repository's interface.
enum class BrokerAccountFilter {
    All = 0,          // disabled (soft-deleted) accounts included
    EnabledOnly = 1,
};

inline constexpr auto BrokerAccountFilterNames = Norv::Vorerev::Core::MakeEnumNames<BrokerAccountFilter>({
    {BrokerAccountFilter::All, "All"},
    {BrokerAccountFilter::EnabledOnly, "EnabledOnly"},
});

constexpr const auto& NameTable(BrokerAccountFilter) noexcept { return BrokerAccountFilterNames; }

} // namespace Norv::Vorerev::State::Repositories
