/*
 * Describes one leg that a strategy instance trades on an account, as a plain value returned by a
 * read-only repository.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Repositories {

// One row of strategy_instance_accounts: a leg of an instance on an account.
struct StrategyInstanceAccountRecord {
    std::string StrategyInstanceId;
    Norv::Vorerev::Core::AccountId AccountId;
    // Second sort key of ListByAccount, after StrategyInstanceId: it orders the legs one instance
    // has on the same account.
    std::string Role;
    Norv::Vorerev::Core::Symbol Symbol;
    Norv::Base::Decimal LotSize;

    std::string ToString() const;

    friend bool operator==(const StrategyInstanceAccountRecord&, const StrategyInstanceAccountRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StrategyInstanceAccountRecord& r) {
        return out << r.ToString();
    }
};

} // namespace Norv::Vorerev::State::Repositories
