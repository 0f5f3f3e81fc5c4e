#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidationIssue.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidationResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

// Checks the facts a broker reported for each leg before a hedging instance starts: a login
// that can trade, a balance, a tradeable symbol and a lot size the broker accepts. Every issue
// is an Error; broker problems are issues, never exceptions.
class AccountEligibilityValidator {
public:
    AccountEligibilityValidator() = delete;

    // One leg to check.
    struct LegAccount {
        std::string LegLabel;  // display label, put at the start of every message
        Platforms::Abstractions::BrokerAccountInfo Account;
        std::optional<Platforms::Abstractions::PlatformSymbolInfo> Symbol;  // absent: not offered
        Norv::Base::Decimal RequestedLots;

        bool operator==(const LegAccount&) const = default;
        std::string ToString() const;
        friend std::ostream& operator<<(std::ostream& out, const LegAccount& value) { return out << value.ToString(); }
    };

    // Every leg's own checks in list order, then (when checkCurrencies and at least two legs)
    // the deposit-currency match of the first two.
    static ConfigValidationResult Validate(std::span<const LegAccount> legs, bool checkCurrencies,
                                           bool requireKnownCurrencies);

    // Appends the leg's issues in check order; one leg can yield several.
    static void ValidateAccountSubset(const LegAccount& leg, std::vector<ConfigValidationIssue>& issues);

    // The lot checks alone (broker minimum, maximum and step), in that order; a limit of 0 is
    // one the broker did not report.
    static void ValidateLotSize(const std::string& label, const Platforms::Abstractions::PlatformSymbolInfo& symbol,
                                const Norv::Base::Decimal& requestedLots, std::vector<ConfigValidationIssue>& issues);

    // BaseCurrencyMismatch when both currencies are known and differ (trimmed, ignoring case);
    // BaseCurrencyUnknown when one is unknown and requireKnown; otherwise none.
    static std::optional<ConfigValidationIssue> ValidateBaseCurrencyMatch(const LegAccount& first,
                                                                          const LegAccount& second,
                                                                          bool requireKnown);
};

} // namespace Norv::Vorerev::Engine::Deciders
