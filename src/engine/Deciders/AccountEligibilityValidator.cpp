/*
 * Checks whether the accounts, symbols and lot sizes chosen for a hedge can be traded, and gathers
 * every problem found instead of stopping at the first. Each leg passes through account checks,
 * then symbol checks, then lot checks, all appending to one issue list. The first two legs may
 * then be compared by deposit currency. An empty list becomes Ok, otherwise the list is returned
 * as shared, read-only issues. The code works only on the data passed in and keeps no state
 * between calls.
 */
#include "Norv/Vorerev/Engine/Deciders/AccountEligibilityValidator.h"

#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <initializer_list>
#include <memory>
#include <string_view>

namespace Norv::Vorerev::Engine::Deciders {

using Norv::Base::Decimal;
using Norv::Base::MidpointRounding;
using Platforms::Abstractions::PlatformSymbolInfo;
using Platforms::Abstractions::PlatformSymbolTradeMode;

namespace {

// How far a lot may sit from a whole number of steps and still count as on the grid.
const Decimal& StepTolerance() {
    // Measured in steps, not in lots: with a step of 0.1 it allows a deviation of 0.0000001 lots.
    // Parsed once, on first use.
    static const Decimal tolerance = Decimal::Parse("0.000001");
    return tolerance;
}

// Builds an issue of Error severity, the only one used here. The args repeat, in a fixed order,
// the values already worked into the message, so a reader of the issue can get at them without
// taking the text apart; keep both in step when a message changes.
ConfigValidationIssue Issue(std::string code, std::string message, std::initializer_list<std::string> args) {
    return {std::move(code), std::move(message), ConfigValidationSeverity::Error,
            std::make_shared<const std::vector<std::string>>(args)};
}

// The grid counts from zero, not from the minimum.
bool IsOffStepGrid(const Decimal& lots, const Decimal& step) {
    // The step must not be zero; the caller checks that it is positive first. For example, 0.3
    // lots at step 0.1 make 3 steps and are on the grid, while 0.25 lots make 2.5, round to 3 and
    // miss by 0.5, far over the tolerance.
    const Decimal steps = lots / step;
    const Decimal whole = Decimal::Round(steps, 0, MidpointRounding::AwayFromZero);
    return Decimal::Abs(steps - whole) > StepTolerance();
}

} // namespace

std::string AccountEligibilityValidator::LegAccount::ToString() const {
    return Core::RecordPrinter("LegAccount")
        .Add("LegLabel", LegLabel)
        .Add("Account", Account)
        .Add("Symbol", Symbol)
        .Add("RequestedLots", RequestedLots)
        .Finish();
}

// Issues come out in leg order, with a currency issue last. Legs A and B are recognised by
// position alone, so the caller must pass them first; with fewer than two legs the currency check
// is skipped without an issue.
ConfigValidationResult AccountEligibilityValidator::Validate(std::span<const LegAccount> legs, bool checkCurrencies,
                                                             bool requireKnownCurrencies) {
    std::vector<ConfigValidationIssue> issues;
    for (const auto& leg : legs) ValidateAccountSubset(leg, issues);
    // Only legs A and B are hedged against each other; a leg C is not compared.
    if (checkCurrencies && legs.size() >= 2) {
        if (auto issue = ValidateBaseCurrencyMatch(legs[0], legs[1], requireKnownCurrencies)) {
            issues.push_back(std::move(*issue));
        }
    }
    if (issues.empty()) return ConfigValidationResult::Ok{};
    return ConfigValidationResult::HasIssues{
        std::make_shared<const std::vector<ConfigValidationIssue>>(std::move(issues))};
}

// The account checks are independent of one another, so one leg can report a read-only login, a
// disabled account and a missing balance together.
void AccountEligibilityValidator::ValidateAccountSubset(const LegAccount& leg,
                                                        std::vector<ConfigValidationIssue>& issues) {
    const std::string& label = leg.LegLabel;
    const std::string accountId = leg.Account.AccountId.ToString();
    const std::string lots = leg.RequestedLots.ToString();

    if (leg.Account.IsInvestor) {
        issues.push_back(Issue("AccountReadOnly",
                               label + " account '" + accountId +
                                   "' is a read-only (investor) login and cannot place orders.",
                               {label, accountId}));
    }
    if (!leg.Account.Tradeable) {
        issues.push_back(Issue("AccountDisabled",
                               label + " account '" + accountId + "' is disabled for trading at the broker.",
                               {label, accountId}));
    }
    const auto& balance = leg.Account.Balance;
    // Zero counts as no balance, and so does a negative amount.
    if (balance.Amount <= Decimal()) {
        const std::string amount = balance.Amount.ToString();
        issues.push_back(Issue("AccountNoBalance",
                               label + " account '" + accountId + "' has no tradeable balance (" + amount + " " +
                                   balance.Ccy + ").",
                               {label, accountId, amount, balance.Ccy}));
    }

    // The checks below read the symbol, so a leg without one ends here. Account issues already
    // added stay in the list.
    if (!leg.Symbol) {
        issues.push_back(Issue("SymbolUnavailable",
                               label + " symbol is not available on account '" + accountId + "'.", {label, accountId}));
        return;
    }

    const auto& symbol = *leg.Symbol;
    const std::string symbolName = symbol.Symbol.ToString();
    // Either the flag or the mode is enough to fail. CloseOnly counts as not tradeable because a
    // hedge has to open positions.
    if (!symbol.IsTradeAllowed || symbol.TradeMode == PlatformSymbolTradeMode::Disabled ||
        symbol.TradeMode == PlatformSymbolTradeMode::CloseOnly) {
        issues.push_back(Issue("SymbolNotTradeable",
                               label + " symbol '" + symbolName +
                                   "' is not tradeable at the broker (cannot open new positions).",
                               {label, symbolName}));
    }
    // Reached even when the symbol is not tradeable, so the lot issues show up in the same run.
    ValidateLotSize(label, symbol, leg.RequestedLots, issues);
}

// Both limits are inclusive: a lot equal to the minimum or the maximum passes the range checks.
void AccountEligibilityValidator::ValidateLotSize(const std::string& label, const PlatformSymbolInfo& symbol,
                                                  const Decimal& requestedLots,
                                                  std::vector<ConfigValidationIssue>& issues) {
    const std::string symbolName = symbol.Symbol.ToString();
    const std::string lots = requestedLots.ToString();
    // A limit of 0 means the broker did not report it.
    if (symbol.VolumeMin > Decimal() && requestedLots < symbol.VolumeMin) {
        const std::string minimum = symbol.VolumeMin.ToString();
        issues.push_back(Issue("LotBelowMin",
                               label + " lot " + lots + " is below the broker minimum " + minimum + " for '" +
                                   symbolName + "'.",
                               {label, lots, minimum, symbolName}));
    }
    if (symbol.VolumeMax > Decimal() && requestedLots > symbol.VolumeMax) {
        const std::string maximum = symbol.VolumeMax.ToString();
        issues.push_back(Issue("LotAboveMax",
                               label + " lot " + lots + " exceeds the broker maximum " + maximum + " for '" +
                                   symbolName + "'.",
                               {label, lots, maximum, symbolName}));
    }
    // Off-range lots already have their issue; the step is judged only inside the range.
    if (symbol.VolumeStep > Decimal() && symbol.VolumeMin <= requestedLots &&
        requestedLots <= symbol.VolumeMax && IsOffStepGrid(requestedLots, symbol.VolumeStep)) {
        // The minimum is passed along for the message only; it plays no part in the step
        // calculation.
        const std::string step = symbol.VolumeStep.ToString();
        const std::string minimum = symbol.VolumeMin.ToString();
        issues.push_back(Issue("LotStepMismatch",
                               label + " lot " + lots + " is not a multiple of the broker step " + step + " (from " +
                                   minimum + ") for '" + symbolName + "'.",
                               {label, lots, step, minimum, symbolName}));
    }
}

// Returns no issue when the currencies match, or when one is unknown and the caller does not
// insist on knowing it.
std::optional<ConfigValidationIssue> AccountEligibilityValidator::ValidateBaseCurrencyMatch(const LegAccount& first,
                                                                                            const LegAccount& second,
                                                                                            bool requireKnown) {
    // Codes are compared only if both are known. Trimming and ignoring case make "usd " and "USD"
    // equal, so differences in spelling do not block a hedge.
    if (first.Account.BaseCurrencyKnown && second.Account.BaseCurrencyKnown) {
        const std::string firstCcy(Norv::Base::Trim(first.Account.Balance.Ccy));
        const std::string secondCcy(Norv::Base::Trim(second.Account.Balance.Ccy));
        if (Norv::Base::EqualsIgnoreCase(firstCcy, secondCcy)) return std::nullopt;
        return Issue("BaseCurrencyMismatch",
                     first.LegLabel + " account base currency (" + firstCcy + ") differs from " + second.LegLabel +
                         " (" + secondCcy + "); a hedge needs both legs in the same deposit currency.",
                     {first.LegLabel, firstCcy, second.LegLabel, secondCcy});
    }
    // One unknown currency is enough to get here. The issue names both legs and does not say which
    // of them is unresolved.
    if (requireKnown) {
        return Issue("BaseCurrencyUnknown",
                     first.LegLabel + " / " + second.LegLabel +
                         " account deposit currency could not be resolved at the broker; the profit-amount close "
                         "rule needs both legs in a known, identical deposit currency.",
                     {first.LegLabel, second.LegLabel});
    }
    return std::nullopt;
}

} // namespace Norv::Vorerev::Engine::Deciders
