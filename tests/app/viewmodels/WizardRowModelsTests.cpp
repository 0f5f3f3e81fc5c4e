// The wizard's step rows and the comparison of the two legs' symbol details.

#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StepRailItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/SymbolSpecCompareViewModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using Norv::Base::Decimal;
using Norv::Testing::NotifyRecorder;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::Strategies::StepRailItem;
using Norv::Vorerev::App::ViewModels::Strategies::SymbolSpecCompareViewModel;
using SymbolInfo = SymbolSpecCompareViewModel::SymbolInfo;

// Stands for an absent value: a whole cell without specification or status, or one side of a
// currency pair.
const QString Dash = QStringLiteral("\u2014");

TEST(StepRailItemTest, MarkTextIsTheIndexPlusOne) {
    StepRailItem item;
    // The index counts from 0, so an untouched item is marked 1.
    EXPECT_EQ(item.MarkText(), QStringLiteral("1"));
    item.SetIndex(4);
    EXPECT_EQ(item.MarkText(), QStringLiteral("5"));
    // The largest 32-bit index must still give its successor, so the addition has to be done in a
    // wider type; in 32 bits it would overflow.
    item.SetIndex(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(item.MarkText(), QStringLiteral("2147483648"));
}

TEST(StepRailItemTest, AnnouncesOnlyChangesAndMarkTextWithTheTwoStateFlags) {
    StepRailItem item;
    NotifyRecorder names(&item);

    // These three setters announce nothing, not even MarkText, which is derived from the index.
    // Whoever read the item earlier is not told of the new values.
    item.SetIndex(2);
    item.SetLabel(QStringLiteral("Entry"));
    item.SetDescription(QStringLiteral("Direction"));
    EXPECT_TRUE(names.Names().isEmpty());

    // Seven calls make four real changes. IsCurrent and IsDone each bring MarkText along,
    // IsUnlocked does not, which gives 2 + 2 + 1 + 2 names.
    item.SetIsCurrent(true);
    item.SetIsCurrent(true);
    item.SetIsDone(true);
    item.SetIsDone(true);
    item.SetIsUnlocked(true);
    item.SetIsUnlocked(true);
    item.SetIsCurrent(false);
    EXPECT_EQ(names.Names(), (QStringList{"IsCurrent", "MarkText", "IsDone", "MarkText", "IsUnlocked", "IsCurrent",
                                          "MarkText"}));
    EXPECT_FALSE(item.IsCurrent());
    EXPECT_TRUE(item.IsDone());
    EXPECT_TRUE(item.IsUnlocked());
}

// Decimals come as text so that a case can choose the scale, such as "0.000010" against "0.00001".
// The currencies are optional so that a missing one can be told from an empty one.
SymbolInfo MakeSymbol(int digits, const char* point, const char* contractSize, std::optional<std::string> profit,
              std::optional<std::string> margin) {
    SymbolInfo symbol;
    symbol.Digits = digits;
    symbol.Point = Decimal::Parse(point);
    symbol.ContractSize = Decimal::Parse(contractSize);
    symbol.ProfitCurrency = std::move(profit);
    symbol.MarginCurrency = std::move(margin);
    return symbol;
}

// The reference leg: profit currency USD, margin currency EUR. The mismatch cases vary it to show
// which flag reacts.
SymbolInfo Eurusd() { return MakeSymbol(5, "0.00001", "100000", "USD", "EUR"); }

class SymbolSpecCompareTest : public ::testing::Test {
protected:
    // Fixes the language, so that the expected English hints do not depend on the default of the
    // settings.
    SymbolSpecCompareTest() { m_settings.SetLanguage(AppLanguage::English); }

    // Must stay declared before m_vm, which is given its address: members are built in this order
    // and destroyed in reverse, so the settings outlive the view model.
    AppSettingsViewModel m_settings;
    SymbolSpecCompareViewModel m_vm{&m_settings};
};

TEST_F(SymbolSpecCompareTest, ApplyAnnouncesTheDerivedValuesInOrderAndSoDoesALanguageRefresh) {
    NotifyRecorder names(&m_vm);
    // Labels come first, then texts, mismatch flags, hints and effective values. The list is
    // announced whole, whether or not a value changed: the refresh below repeats EffectiveDigits
    // although the legs stay the same.
    const QStringList expected{"IsVisible",          "RowDigitsPointLabel", "RowContractSizeLabel", "RowCurrencyLabel",
                               "DigitsPointText",    "ContractSizeText",    "CurrencyText",         "DigitsPointMismatch",
                               "ContractSizeMismatch", "CurrencyMismatch",  "DigitsHint",           "ContractSizeHint",
                               "CurrencyHint",       "HasAnyHint",          "EffectiveDigits",      "EffectivePoint",
                               "EffectivePointDisplay"};
    m_vm.Apply(Eurusd(), std::nullopt, std::nullopt, QStringLiteral("Loading"));
    EXPECT_EQ(names.Names(), expected);

    // The same announcement, without touching the legs: the status keeps its language.
    names.Clear();
    // The language change alone announces nothing here; had it done so, the names would appear
    // twice. Whoever switches the language must call RefreshLocalizedText for bound views to read
    // again.
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    m_vm.RefreshLocalizedText();
    EXPECT_EQ(names.Names(), expected);
    // A status is handed in as finished text, so a refresh cannot translate it; only Apply with a
    // new text would.
    EXPECT_EQ(m_vm.StatusB(), QStringLiteral("Loading"));
    EXPECT_EQ(m_vm.RowCurrencyLabel(), QStringLiteral("币种"));
}

TEST_F(SymbolSpecCompareTest, OneKnownLegShowsItsValuesWithoutMarksOrHints) {
    // Both rounds use the same view model, so the second also shows that Apply replaces the
    // earlier legs instead of merging with them.
    for (const bool legA : {true, false}) {
        SCOPED_TRACE(legA ? "leg A" : "leg B");
        if (legA) {
            m_vm.Apply(Eurusd(), std::nullopt, std::nullopt, QStringLiteral("Loading"));
        } else {
            // The known leg wins over the other leg's status: the cells show B's values and not
            // "No account selected", although A comes first.
            m_vm.Apply(std::nullopt, QStringLiteral("No account selected"), Eurusd(), std::nullopt);
        }
        EXPECT_TRUE(m_vm.IsVisible());
        EXPECT_EQ(m_vm.DigitsPointText(), QStringLiteral("5 · 0.00001"));
        EXPECT_EQ(m_vm.ContractSizeText(), QStringLiteral("100000"));
        EXPECT_EQ(m_vm.CurrencyText(), QStringLiteral("USD / EUR"));
        EXPECT_FALSE(m_vm.DigitsPointMismatch());
        EXPECT_FALSE(m_vm.ContractSizeMismatch());
        EXPECT_FALSE(m_vm.CurrencyMismatch());
        // Stricter than isEmpty: without a mismatch the hint is a null string, not merely one
        // without characters.
        EXPECT_TRUE(m_vm.DigitsHint().isNull());
        EXPECT_TRUE(m_vm.ContractSizeHint().isNull());
        EXPECT_TRUE(m_vm.CurrencyHint().isNull());
        EXPECT_FALSE(m_vm.HasAnyHint());
        EXPECT_EQ(m_vm.EffectiveDigits(), 5);
        EXPECT_EQ(m_vm.EffectivePoint(), Decimal::Parse("0.00001"));
        EXPECT_EQ(m_vm.EffectivePointDisplay(), QStringLiteral("0.00001"));
    }
}

TEST_F(SymbolSpecCompareTest, WithoutSpecificationsTheStatusFillsEveryCell) {
    struct Case {
        const char* name;
        // A null string and a missing optional both mean that the leg has no status, and the rows
        // use the two forms in turn.
        std::optional<QString> statusA;
        std::optional<QString> statusB;
        bool visible;
        QString text;
    };
    // Leg A's status is taken first and leg B's only when A has none. With neither, the comparison
    // is hidden, yet its cells still hold the dash.
    const Case cases[] = {
        {"status B only", QString(), QStringLiteral("Loading"), true, QStringLiteral("Loading")},
        {"missing A, status B", std::nullopt, QStringLiteral("Loading"), true, QStringLiteral("Loading")},
        {"both: A wins", QStringLiteral("No symbol selected"), QStringLiteral("Loading"), true,
         QStringLiteral("No symbol selected")},
        {"neither", std::nullopt, QString(), false, Dash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_vm.Apply(std::nullopt, c.statusA, std::nullopt, c.statusB);
        EXPECT_EQ(m_vm.IsVisible(), c.visible);
        EXPECT_EQ(m_vm.DigitsPointText(), c.text);
        EXPECT_EQ(m_vm.ContractSizeText(), c.text);
        EXPECT_EQ(m_vm.CurrencyText(), c.text);
        // A mismatch needs two known specifications, so two different statuses raise no flag.
        EXPECT_FALSE(m_vm.DigitsPointMismatch() || m_vm.ContractSizeMismatch() || m_vm.CurrencyMismatch());
        EXPECT_FALSE(m_vm.HasAnyHint());
        EXPECT_FALSE(m_vm.EffectiveDigits().has_value());
        EXPECT_FALSE(m_vm.EffectivePoint().has_value());
        EXPECT_EQ(m_vm.EffectivePointDisplay(), QString());
    }
}

TEST_F(SymbolSpecCompareTest, MismatchFlagsAndHintsByWhatDiffers) {
    struct Case {
        const char* name;
        SymbolInfo b;
        bool digits;
        bool contract;
        bool currency;
    };
    // Values are compared, not their spelling: 100000.00 equals 100000 and "usd" equals "USD". The
    // digits flag also covers the point, so 0.0001 against 0.00001 raises it with 5 digits on both
    // legs. A profit currency missing on one leg, null or empty, is no difference; the margin
    // currency still decides, as EUR against GBP shows.
    const Case cases[] = {
        {"same", Eurusd(), false, false, false},
        {"contract size only", MakeSymbol(5, "0.00001", "1000", "USD", "EUR"), false, true, false},
        {"contract size written apart but equal", MakeSymbol(5, "0.000010", "100000.00", "USD", "EUR"), false, false,
         false},
        {"point only", MakeSymbol(5, "0.0001", "100000", "USD", "EUR"), true, false, false},
        {"profit currency in lower case", MakeSymbol(5, "0.00001", "100000", "usd", "eur"), false, false, false},
        {"no profit currency, same margin", MakeSymbol(5, "0.00001", "100000", std::nullopt, "EUR"), false, false, false},
        {"empty profit currency, same margin", MakeSymbol(5, "0.00001", "100000", "", "EUR"), false, false, false},
        {"margin currency only", MakeSymbol(5, "0.00001", "100000", "USD", "GBP"), false, false, true},
        {"everything", MakeSymbol(3, "0.001", "1000", "JPY", "GBP"), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_vm.Apply(Eurusd(), std::nullopt, c.b, std::nullopt);
        EXPECT_EQ(m_vm.DigitsPointMismatch(), c.digits);
        EXPECT_EQ(m_vm.ContractSizeMismatch(), c.contract);
        EXPECT_EQ(m_vm.CurrencyMismatch(), c.currency);
        // Each hint is present exactly when its own flag is set, and HasAnyHint is true as soon as
        // one of them is.
        EXPECT_EQ(!m_vm.DigitsHint().isEmpty(), c.digits);
        EXPECT_EQ(!m_vm.ContractSizeHint().isEmpty(), c.contract);
        EXPECT_EQ(!m_vm.CurrencyHint().isEmpty(), c.currency);
        EXPECT_EQ(m_vm.HasAnyHint(), c.digits || c.contract || c.currency);
        // Leg A's values show.
        EXPECT_EQ(m_vm.CurrencyText(), QStringLiteral("USD / EUR"));
    }
}

TEST_F(SymbolSpecCompareTest, HintsAreFormattedInTheSettingsLanguageWithTheLargerDigitCount) {
    // Leg B has the finer precision, so the larger count is B's.
    m_vm.Apply(MakeSymbol(3, "0.001", "1000", "JPY", "JPY"), std::nullopt, Eurusd(), std::nullopt);
    EXPECT_EQ(m_vm.DigitsHint(), QStringLiteral("Leg A: 3 · 0.001, Leg B: 5 · 0.00001 — precisions differ; engine "
                                                "runs at the finer precision (5 digits)."));
    EXPECT_EQ(m_vm.ContractSizeHint(), QStringLiteral("Leg A: 1000, Leg B: 100000 — contract sizes differ; same lot "
                                                      "won't carry the same pip value across legs."));
    // Leg A has JPY for both profit and margin, so the pair shrinks to a single "JPY" in the hint
    // as well.
    EXPECT_EQ(m_vm.CurrencyHint(), QStringLiteral("Leg A: JPY, Leg B: USD / EUR — currencies differ; cross-account "
                                                  "P/L conversion may introduce FX drift."));
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // Read without a new Apply or a refresh, so the hint is put together from the stored legs and
    // the current language on reading, not kept from Apply.
    EXPECT_EQ(m_vm.DigitsHint(),
              QStringLiteral("A 腿：3 · 0.001，B 腿：5 · 0.00001 —— 精度不一致，引擎按更高精度生效（5 位）。"));
    EXPECT_EQ(m_vm.RowDigitsPointLabel(), QStringLiteral("小数位 / 点值"));
}

// The three formatters are called on the class itself and need neither settings nor a view model,
// so their texts do not depend on the language.
TEST(SymbolSpecTextsTest, OneSpecificationsTexts) {
    struct Case {
        const char* name;
        SymbolInfo symbol;
        QString digitsPoint;
        QString contractSize;
        QString currency;
    };
    // The point is padded to the digit count, 0.01 with 3 digits giving "0.010"; a count of -1 is
    // shown as it is but pads nothing. Contract sizes are rounded to two decimals with halves
    // going up, 1.005 to "1.01", and get no trailing zeros. Equal currencies merge regardless of
    // case, and a missing side becomes the dash unless both are missing, which leaves a single
    // dash.
    const Case cases[] = {
        {"fx", Eurusd(), QStringLiteral("5 · 0.00001"), QStringLiteral("100000"), QStringLiteral("USD / EUR")},
        {"point padded to the digits", MakeSymbol(3, "0.01", "0.5", "USD", "USD"), QStringLiteral("3 · 0.010"),
         QStringLiteral("0.5"), QStringLiteral("USD")},
        {"negative digits: no decimals", MakeSymbol(-1, "10", "1.005", "USD", "usd"), QStringLiteral("-1 · 10"),
         QStringLiteral("1.01"), QStringLiteral("USD")},
        {"no currencies", MakeSymbol(0, "1", "100", std::nullopt, ""), QStringLiteral("0 · 1"), QStringLiteral("100"),
         Dash},
        {"margin currency only", MakeSymbol(2, "0.01", "100", std::nullopt, "USD"), QStringLiteral("2 · 0.01"),
         QStringLiteral("100"), Dash + QStringLiteral(" / USD")},
        {"profit currency only", MakeSymbol(2, "0.01", "100", "USD", std::nullopt), QStringLiteral("2 · 0.01"),
         QStringLiteral("100"), QStringLiteral("USD / ") + Dash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SymbolSpecCompareViewModel::FormatDigitsPoint(c.symbol), c.digitsPoint);
        EXPECT_EQ(SymbolSpecCompareViewModel::FormatContractSize(c.symbol), c.contractSize);
        EXPECT_EQ(SymbolSpecCompareViewModel::FormatCurrency(c.symbol), c.currency);
    }
}

TEST_F(SymbolSpecCompareTest, EffectiveValuesTakeTheFinerPrecision) {
    m_vm.Apply(MakeSymbol(3, "0.001", "1000", "JPY", "JPY"), std::nullopt, Eurusd(), std::nullopt);
    // Finer means the larger digit count and the smaller point, here both from leg B: 5 over 3,
    // and 0.00001 over 0.001.
    EXPECT_EQ(m_vm.EffectiveDigits(), 5);
    EXPECT_EQ(m_vm.EffectivePoint(), Decimal::Parse("0.00001"));
    EXPECT_EQ(m_vm.EffectivePointDisplay(), QStringLiteral("0.00001"));

    // A point of 0 does not count; the other leg's does.
    m_vm.Apply(MakeSymbol(5, "0", "1000", "USD", "USD"), std::nullopt, MakeSymbol(2, "0.01", "100", "USD", "USD"),
               std::nullopt);
    // Digits and point are chosen separately and may come from different legs: 5 from A, 0.01 from
    // B. The display pads that point to the chosen digits, hence "0.01000".
    EXPECT_EQ(m_vm.EffectiveDigits(), 5);
    EXPECT_EQ(m_vm.EffectivePoint(), Decimal::Parse("0.01"));
    EXPECT_EQ(m_vm.EffectivePointDisplay(), QStringLiteral("0.01000"));

    // No point above 0: no point and no display.
    m_vm.Apply(MakeSymbol(5, "0", "1000", "USD", "USD"), std::nullopt, std::nullopt, std::nullopt);
    // The digit count survives without a usable point, so one having a value does not mean that
    // the other has.
    EXPECT_EQ(m_vm.EffectiveDigits(), 5);
    EXPECT_FALSE(m_vm.EffectivePoint().has_value());
    EXPECT_EQ(m_vm.EffectivePointDisplay(), QString());

    // Negative digits give a point without decimals, as in the digits text.
    m_vm.Apply(MakeSymbol(-1, "10", "1", "USD", "USD"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(m_vm.EffectivePointDisplay(), QStringLiteral("10"));
}

} // namespace
