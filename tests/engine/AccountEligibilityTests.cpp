/*
 * Runs AccountEligibilityValidator::Validate on sample legs and compares the reported issues, in
 * order, with the expected codes, texts and arguments. Account, Symbol and Leg build a baseline
 * that passes; a table case then changes fields of a fresh leg, so the expected list shows what
 * that change alone causes. IssuesOf flattens a result into Found records, and ExpectIssues
 * compares them position by position, so the order of checks in the validator is part of what is
 * tested. Further tests cover the currency comparison between two legs, a third leg, an empty leg
 * list, and the equality and text form of LegAccount.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Vorerev/Engine/Deciders/AccountEligibilityValidator.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Platforms::Abstractions::BrokerAccountInfo;
using Platforms::Abstractions::PlatformSymbolInfo;
using Platforms::Abstractions::PlatformSymbolTradeMode;
using Testing::D;
using LegAccount = AccountEligibilityValidator::LegAccount;

// The defaults raise no account issue: a positive balance, no investor login, trading enabled and
// a known currency. Two default accounts also share USD, so a pair of them has no currency issue
// either.
BrokerAccountInfo Account(std::string id, std::string_view balance = "1000", std::string ccy = "USD") {
    BrokerAccountInfo info;
    info.AccountId = Core::AccountId{std::move(id)};
    info.Balance = Core::Money(D(balance), std::move(ccy));
    info.IsInvestor = false;
    info.Tradeable = true;
    info.BaseCurrencyKnown = true;
    return info;
}

// With these defaults the 0.10 lots that Leg requests lie between 0.01 and 100 and are ten whole
// steps of 0.01. A case that passes other limits has to keep the requested lots in mind as well.
PlatformSymbolInfo Symbol(std::string_view min = "0.01", std::string_view max = "100", std::string_view step = "0.01") {
    PlatformSymbolInfo info;
    info.Symbol = Core::Symbol{"EURUSD"};
    info.IsTradeAllowed = true;
    info.TradeMode = PlatformSymbolTradeMode::FullAccess;
    info.VolumeMin = D(min);
    info.VolumeMax = D(max);
    info.VolumeStep = D(step);
    return info;
}

// The label opens the validator's messages and is the first entry of their arguments, so expected
// texts must use the same label and account id as given here.
LegAccount Leg(std::string label = "Leg A", std::string id = "acc-1") {
    return {std::move(label), Account(std::move(id)), Symbol(), D("0.10")};
}

// An issue without an argument list and one with an empty list both end up with empty Args, so the
// comparison does not tell them apart.
struct Found {
    std::string Code;
    std::string Message;
    std::vector<std::string> Args;
};

std::vector<Found> IssuesOf(const ConfigValidationResult& result) {
    std::vector<Found> found;
    for (const auto& issue : result.Issues()) {
        // A fatal ASSERT_EQ needs a function that returns void, so this check only records the
        // failure and the loop goes on.
        EXPECT_EQ(issue.Severity, ConfigValidationSeverity::Error);
        found.push_back({issue.Code, issue.Message, issue.Args ? *issue.Args : std::vector<std::string>{}});
    }
    return found;
}

void ExpectIssues(const std::vector<Found>& actual, const std::vector<Found>& expected) {
    // The fatal check leaves this function when the sizes differ, so the loop cannot index past
    // the shorter list. It ends only this helper, and the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].Code);
        EXPECT_EQ(actual[i].Code, expected[i].Code);
        EXPECT_EQ(actual[i].Message, expected[i].Message);
        EXPECT_EQ(actual[i].Args, expected[i].Args);
    }
}

TEST(AccountEligibilityTest, PerLegChecks) {
    struct Case {
        std::string Name;
        std::function<void(LegAccount&)> Change;
        std::vector<Found> Expected;
    };
    // The lambda copies the string_view, not the characters. That holds as long as callers pass
    // string literals, which outlive the table.
    const auto lots = [](std::string_view value) { return [=](LegAccount& l) { l.RequestedLots = D(value); }; };
    // Dereferences the optional symbol, so it may only be applied to a leg that still has one, as
    // Leg() delivers.
    const auto mode = [](PlatformSymbolTradeMode m) { return [=](LegAccount& l) { l.Symbol->TradeMode = m; }; };
    // One shared expectation, because a symbol with IsTradeAllowed off and a symbol in close-only
    // or disabled mode must lead to the same issue.
    const Found notTradeable{"SymbolNotTradeable",
                             "Leg A symbol 'EURUSD' is not tradeable at the broker (cannot open new positions).",
                             {"Leg A", "EURUSD"}};

    // A lot outside the limits is reported only for the limit: 0.005 and 100.005 are both off the
    // 0.01 grid, yet no LotStepMismatch is expected beside LotBelowMin or LotAboveMax. The
    // tolerance case is off the grid by 0.0000000001 and still passes.
    const std::vector<Case> cases = {
        {"no problem", [](LegAccount&) {}, {}},
        {"investor, disabled, empty: three issues in order, then the symbol's",
         [](LegAccount& l) {
             // Several faults at once show that the account checks do not stop at the first hit
             // and that the symbol is still examined afterwards.
             l.Account.IsInvestor = true;
             l.Account.Tradeable = false;
             l.Account.Balance = Core::Money(0, "USD");
             l.Symbol->IsTradeAllowed = false;
         },
         {{"AccountReadOnly", "Leg A account 'acc-1' is a read-only (investor) login and cannot place orders.", {"Leg A", "acc-1"}},
          {"AccountDisabled", "Leg A account 'acc-1' is disabled for trading at the broker.", {"Leg A", "acc-1"}},
          {"AccountNoBalance", "Leg A account 'acc-1' has no tradeable balance (0 USD).", {"Leg A", "acc-1", "0", "USD"}},
          notTradeable}},
        {"negative balance", [](LegAccount& l) { l.Account.Balance = Core::Money(D("-12.5"), "USD"); },
         {{"AccountNoBalance", "Leg A account 'acc-1' has no tradeable balance (-12.5 USD).", {"Leg A", "acc-1", "-12.5", "USD"}}}},
        {"long only passes", mode(PlatformSymbolTradeMode::LongOnly), {}},
        {"short only passes", mode(PlatformSymbolTradeMode::ShortOnly), {}},
        {"unknown mode passes", mode(PlatformSymbolTradeMode::Unknown), {}},
        {"close only fails", mode(PlatformSymbolTradeMode::CloseOnly), {notTradeable}},
        {"disabled mode fails", mode(PlatformSymbolTradeMode::Disabled), {notTradeable}},
        {"0.015 is off the 0.01 grid", lots("0.015"),
         {{"LotStepMismatch", "Leg A lot 0.015 is not a multiple of the broker step 0.01 (from 0.01) for 'EURUSD'.",
           {"Leg A", "0.015", "0.01", "0.01", "EURUSD"}}}},
        {"0.02 is on the grid", lots("0.02"), {}},
        {"0.005 is below the minimum only", lots("0.005"),
         {{"LotBelowMin", "Leg A lot 0.005 is below the broker minimum 0.01 for 'EURUSD'.", {"Leg A", "0.005", "0.01", "EURUSD"}}}},
        {"above the maximum only", lots("100.005"),
         {{"LotAboveMax", "Leg A lot 100.005 exceeds the broker maximum 100 for 'EURUSD'.", {"Leg A", "100.005", "100", "EURUSD"}}}},
        {"lots equal to the limits pass", [](LegAccount& l) { l.Symbol = Symbol("0.10", "0.10", "0.01"); }, {}},
        {"0.15 on a 0.05 grid from 0.1", [](LegAccount& l) {
             // 0.15 is three steps of 0.05 from zero and one step above the minimum 0.1, so it
             // fits whichever starting point is used.
             l.Symbol = Symbol("0.1", "10", "0.05");
             l.RequestedLots = D("0.15");
         }, {}},
        {"grid counts from zero, not from the minimum", [](LegAccount& l) {
             // 0.08 is exactly one step above the minimum 0.03, but 0.08 / 0.05 = 1.6 steps from
             // zero, so a mismatch is expected. This is the case that separates the two ways of
             // counting.
             l.Symbol = Symbol("0.03", "10", "0.05");
             l.RequestedLots = D("0.08");
         },
         {{"LotStepMismatch", "Leg A lot 0.08 is not a multiple of the broker step 0.05 (from 0.03) for 'EURUSD'.",
           {"Leg A", "0.08", "0.05", "0.03", "EURUSD"}}}},
        {"within the tolerance counts as on the grid", lots("0.1000000001"), {}},
        {"unreported limits skip their checks", [](LegAccount& l) {
             // Taken literally, a maximum of 0 would reject 0.015, and 0.015 is also off the 0.01
             // grid. No issue is expected, so with both limits at zero the step check is skipped
             // along with the range checks.
             l.Symbol = Symbol("0", "0", "0.01");
             l.RequestedLots = D("0.015");
         }, {}},
        {"lots keep their own decimals in the text", [](LegAccount& l) {
             // Trailing zeros must survive into message and arguments: 0.100 and 0.50 are printed
             // as given, not as 0.1 and 0.5.
             l.Symbol = Symbol("0.50", "100", "0.01");
             l.RequestedLots = D("0.100");
         },
         {{"LotBelowMin", "Leg A lot 0.100 is below the broker minimum 0.50 for 'EURUSD'.", {"Leg A", "0.100", "0.50", "EURUSD"}}}},
        {"symbol absent replaces every symbol check", [](LegAccount& l) {
             // Minus one lot would fall below any positive minimum, so the single expected issue
             // proves that the lot checks are not reached without a symbol.
             l.Symbol.reset();
             l.RequestedLots = D("-1");
         },
         {{"SymbolUnavailable", "Leg A symbol is not available on account 'acc-1'.", {"Leg A", "acc-1"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new leg for each case keeps one case's change from leaking into the next.
        LegAccount leg = Leg();
        c.Change(leg);
        const std::vector<LegAccount> legs{leg};
        // Both currency flags are on although there is only one leg, so the table also shows that
        // a single leg causes no currency issue.
        const auto result = AccountEligibilityValidator::Validate(legs, true, true);
        ExpectIssues(IssuesOf(result), c.Expected);
        EXPECT_EQ(result.IsOk(), c.Expected.empty());
        EXPECT_EQ(result.HasErrors(), !c.Expected.empty());
    }
}

TEST(AccountEligibilityTest, CurrencyMatchOfLegsAAndB) {
    struct Case {
        std::string Name;
        std::string CcyA;
        bool KnownA;
        std::string CcyB;
        bool KnownB;
        bool Check;
        bool RequireKnown;
        std::vector<Found> Expected;
    };
    // The same single issue names both legs, whichever of them has the unknown currency.
    const Found unknown{"BaseCurrencyUnknown",
                        "Leg A / Leg B account deposit currency could not be resolved at the broker; the profit-amount "
                        "close rule needs both legs in a known, identical deposit currency.",
                        {"Leg A", "Leg B"}};
    // Currencies are compared trimmed and without regard to case, so "usd " equals "USD", and "
    // EUR" is reported as "EUR". When a currency is unknown and knowing it is not required, USD
    // against EUR passes, because the comparison is skipped instead of reported.
    const std::vector<Case> cases = {
        {"same", "USD", true, "USD", true, true, true, {}},
        {"trimmed and case-insensitive", "usd ", true, "USD", true, true, true, {}},
        {"different", " EUR", true, "USD", true, true, false,
         {{"BaseCurrencyMismatch",
           "Leg A account base currency (EUR) differs from Leg B (USD); a hedge needs both legs in the same deposit currency.",
           {"Leg A", "EUR", "Leg B", "USD"}}}},
        {"one unknown, not required", "USD", false, "EUR", true, true, false, {}},
        {"one unknown, required", "USD", true, "USD", false, true, true, {unknown}},
        {"not checked at all", "EUR", true, "USD", true, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LegAccount a = Leg("Leg A", "acc-1");
        // The currency is part of the balance, so the whole balance is replaced. The amount stays
        // positive to keep AccountNoBalance out of the result.
        a.Account.Balance = Core::Money(1000, c.CcyA);
        a.Account.BaseCurrencyKnown = c.KnownA;
        LegAccount b = Leg("Leg B", "acc-2");
        b.Account.Balance = Core::Money(1000, c.CcyB);
        b.Account.BaseCurrencyKnown = c.KnownB;
        const std::vector<LegAccount> legs{a, b};
        ExpectIssues(IssuesOf(AccountEligibilityValidator::Validate(legs, c.Check, c.RequireKnown)), c.Expected);
    }
}

TEST(AccountEligibilityTest, ThreeLegsCompareOnlyAAndBForCurrency) {
    LegAccount a = Leg("Leg A", "acc-1");
    LegAccount b = Leg("Leg B", "acc-2");
    LegAccount c = Leg("Leg C", "acc-3");
    c.Account.Balance = Core::Money(0, "JPY");  // other currency and no balance
    c.Account.IsInvestor = true;
    const std::vector<LegAccount> legs{a, b, c};
    // JPY on the third leg differs from USD on the other two, yet only its account issues are
    // expected.
    ExpectIssues(IssuesOf(AccountEligibilityValidator::Validate(legs, true, true)),
                 {{"AccountReadOnly", "Leg C account 'acc-3' is a read-only (investor) login and cannot place orders.", {"Leg C", "acc-3"}},
                  {"AccountNoBalance", "Leg C account 'acc-3' has no tradeable balance (0 JPY).", {"Leg C", "acc-3", "0", "JPY"}}});

    // Leg issues come first, then the currency issue.
    b.Account.Balance = Core::Money(1000, "EUR");
    a.Account.Tradeable = false;
    // The vector holds copies, so changes to a and b count only when made before this line.
    const std::vector<LegAccount> twoLegs{a, b};
    const auto codes = IssuesOf(AccountEligibilityValidator::Validate(twoLegs, true, false));
    ASSERT_EQ(codes.size(), 2U);
    EXPECT_EQ(codes[0].Code, "AccountDisabled");
    EXPECT_EQ(codes[1].Code, "BaseCurrencyMismatch");

    // No legs means nothing to report, even with both currency flags on.
    EXPECT_TRUE(AccountEligibilityValidator::Validate({}, true, true).IsOk());
}

TEST(AccountEligibilityTest, LegAccountIsAValue) {
    const LegAccount a = Leg();
    LegAccount b = Leg();
    EXPECT_EQ(a, b);
    b.RequestedLots = D("0.1");  // numerically equal
    EXPECT_EQ(a, b);
    // From here on the symbol is absent, which breaks equality and is printed as nothing between
    // "Symbol = " and the comma.
    b.Symbol.reset();
    EXPECT_NE(a, b);
    EXPECT_TRUE(b.ToString().starts_with("LegAccount { LegLabel = Leg A, Account = ")) << b.ToString();
    EXPECT_TRUE(b.ToString().ends_with(", Symbol = , RequestedLots = 0.1 }")) << b.ToString();
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
