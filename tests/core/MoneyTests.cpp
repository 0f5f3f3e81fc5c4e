/*
 * Checks Money as a value: an amount paired with a currency that must not be blank when given.
 * Equality ignores the scale of the amount but takes the currency text as it stands, and hashing
 * has to follow the same rule. The default value is the one way shown here to hold an empty
 * currency.
 */
#include "Norv/Vorerev/Core/Money.h"

#include "Norv/Base/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

using Norv::Base::Decimal;
using Norv::Vorerev::Core::Money;

TEST(MoneyTests, BlankCurrencyIsRefusedNamingCcy) {
    // The last three hold Unicode spaces (no-break, ideographic, em), which a blank test limited
    // to ASCII would let through.
    const std::string blanks[] = {"", " ", "   ", "\t\n", "\u00A0", "\u3000", " \u2003 "};
    for (const auto& ccy : blanks) {
        SCOPED_TRACE("currency '" + ccy + "'");
        try {
            (void)Money(Decimal(10), ccy);
            // FAIL leaves the test at once, so the blanks after the first accepted one are not
            // tried.
            FAIL() << "no failure";
        } catch (const Norv::Base::ArgumentException& failure) {
            EXPECT_EQ(failure.Message(), "Currency is required.");
            EXPECT_EQ(failure.ParamName(), "ccy");
        }
    }
}

TEST(MoneyTests, CurrencyIsKeptAsGiven) {
    const Money money(Decimal::Parse("-12.50"), " usd ");
    EXPECT_EQ(money.Ccy, " usd ");
    EXPECT_EQ(money.Amount.ToString(), "-12.50");
}

TEST(MoneyTests, EqualityIsNumericOnAmountAndOrdinalOnCurrency) {
    struct Case {
        const char* Name;
        const char* AmountA;
        const char* CcyA;
        const char* AmountB;
        const char* CcyB;
        bool Equal;
    };
    // The sign of zero and trailing zeros carry no meaning: "0" equals "-0.0" and "10" equals
    // "10.00". A hash taken from the printed amount would therefore break the check below.
    const Case cases[] = {
        {"same text", "10", "USD", "10", "USD", true},
        {"scale ignored", "10", "USD", "10.00", "USD", true},
        {"negative zero", "0", "USD", "-0.0", "USD", true},
        {"currency case matters", "10", "USD", "10", "usd", false},
        {"currency differs", "10", "USD", "10", "EUR", false},
        {"amount differs in last place", "10.00", "USD", "10.01", "USD", false},
        {"sign differs", "5", "USD", "-5", "USD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Money a(Decimal::Parse(c.AmountA), c.CcyA);
        const Money b(Decimal::Parse(c.AmountB), c.CcyB);
        EXPECT_EQ(a == b, c.Equal);
        EXPECT_EQ(b == a, c.Equal);
        if (c.Equal) {
            EXPECT_EQ(a.Hash(), b.Hash());
        }
    }
}

TEST(MoneyTests, EqualValuesCollapseInAHashSet) {
    const std::unordered_set<Money> set{Money(Decimal(10), "USD"), Money(Decimal::Parse("10.000"), "USD"),
                                        Money(Decimal(10), "usd")};
    // 10 USD and 10.000 USD fall together, while "usd" stays apart, which leaves two.
    EXPECT_EQ(set.size(), 2u);
}

TEST(MoneyTests, DefaultValueHasNoCurrencyAndPrintsBraced) {
    const Money empty;
    EXPECT_TRUE(empty.Ccy.empty());
    EXPECT_TRUE(empty.Amount.IsZero());
    EXPECT_EQ(empty, Money());
    // An empty currency leaves one space between the equals sign and the brace, not two.
    EXPECT_EQ(empty.ToString(), "Money { Amount = 0, Ccy = }");
    EXPECT_EQ(Money(Decimal::Parse("10.50"), "USD").ToString(), "Money { Amount = 10.50, Ccy = USD }");
}

} // namespace
