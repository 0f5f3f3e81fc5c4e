#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/Money.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The figures of one account at one moment.
struct BrokerAccountInfo {
    Core::AccountId AccountId{};
    Core::Money Balance{};
    Core::Money Equity{};
    Core::Money Margin{};
    Core::Money FreeMargin{};
    Base::Decimal MarginLevel{};
    // The n of 1:n.
    std::int32_t Leverage = 0;
    Base::Instant Time{};
    std::optional<Core::Money> Credit{};
    std::optional<std::string> AccountName{};
    std::optional<Core::Money> Profit{};
    // A read-only (investor) login.
    bool IsInvestor = false;
    bool Tradeable = false;
    // False when the Money members carry the adapter's fallback currency.
    bool BaseCurrencyKnown = false;

    std::string ToString() const;

    friend bool operator==(const BrokerAccountInfo&, const BrokerAccountInfo&) = default;
    friend std::ostream& operator<<(std::ostream& out, const BrokerAccountInfo& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
