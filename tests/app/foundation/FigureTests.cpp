#include "Norv/Vorerev/App/Figure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App {
namespace {

using Norv::Base::Decimal;
using FigureFormat::MoneySign;
using FigureFormat::ZeroTone;

Figure Known(const char* text) { return Figure::Known(Decimal::Parse(text)); }

TEST(FigureTests, NotReadIsNoZeroAndStaysNotReadThroughEverySum) {
    EXPECT_FALSE(Figure().IsKnown());
    EXPECT_NE(Figure(), Known("0"));
    EXPECT_EQ(Figure::From(std::nullopt), Figure());
    EXPECT_EQ(Figure::From(Decimal(3)), Known("3"));
    EXPECT_EQ(Figure::When(false, Decimal(3)), Figure());
    EXPECT_EQ(Figure().ValueOr(Decimal(7)), Decimal(7));

    struct Case {
        std::string Name;
        std::vector<Figure> Parts;
        Figure Total;
    };
    const std::vector<Case> cases{
        {"no parts", {}, Known("0")},
        {"all known", {Known("17.90"), Known("-22.50")}, Known("-4.60")},
        {"zero parts", {Known("0"), Known("0")}, Known("0")},
        {"one not read", {Known("17.90"), Figure()}, Figure()},
        {"first not read", {Figure(), Known("-22.50")}, Figure()},
        {"none read", {Figure(), Figure()}, Figure()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Figure::Sum(c.Parts, [](const Figure& part) { return part; }), c.Total) << c.Name;
        Figure running = Known("0");
        for (const auto& part : c.Parts) running += part;
        EXPECT_EQ(running, c.Total) << c.Name << " by +=";
    }
    EXPECT_EQ(-Known("2.5"), Known("-2.5"));
    EXPECT_EQ(-Figure(), Figure());
}

TEST(FigureTests, TheFormatterGivesTheDashAndTheNeutralToneForAFigureNotRead) {
    struct Case {
        std::string Name;
        Figure Value;
        QString None, Before, After, TrueMinus;
        FigureTone Tone, ToneZeroNeutral;
    };
    const std::vector<Case> cases{
        {"not read", Figure(), "—", "—", "—", "—", FigureTone::Neutral, FigureTone::Neutral},
        {"zero", Known("0"), "$0.00", "+$0.00", "+$0.00", "+$0.00", FigureTone::Up, FigureTone::Neutral},
        {"profit", Known("17.9"), "$17.90", "+$17.90", "+$17.90", "+$17.90", FigureTone::Up, FigureTone::Up},
        {"loss", Known("-22.5"), "$-22.50", "-$22.50", "$-22.50", QStringLiteral("\u2212$22.50"), FigureTone::Down,
         FigureTone::Down},
        {"rounding", Known("0.004"), "$0.00", "+$0.00", "+$0.00", "+$0.00", FigureTone::Up, FigureTone::Up},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FigureFormat::Money(c.Value, MoneySign::None), c.None) << c.Name;
        EXPECT_EQ(FigureFormat::Money(c.Value, MoneySign::BeforeDollar), c.Before) << c.Name;
        EXPECT_EQ(FigureFormat::Money(c.Value, MoneySign::AfterDollar), c.After) << c.Name;
        EXPECT_EQ(FigureFormat::Money(c.Value, MoneySign::TrueMinus), c.TrueMinus) << c.Name;
        EXPECT_EQ(FigureFormat::Tone(c.Value), c.Tone) << c.Name;
        EXPECT_EQ(FigureFormat::Tone(c.Value, ZeroTone::Neutral), c.ToneZeroNeutral) << c.Name;
    }
    EXPECT_EQ(FigureFormat::Money(Known("1234.5"), MoneySign::None, "N2"), "$1,234.50");
    EXPECT_EQ(FigureFormat::Money(Known("1234.5"), MoneySign::None, "N0"), "$1,235") << "half away from zero";
}

TEST(FigureTests, PercentagesPointsAndCountsShareTheDash) {
    EXPECT_EQ(FigureFormat::Percent(Figure(), true), "—");
    EXPECT_EQ(FigureFormat::Percent(Known("1.25"), true), "+1.25%");
    EXPECT_EQ(FigureFormat::Percent(Known("0"), true), "+0.00%");
    EXPECT_EQ(FigureFormat::Percent(Known("-1.234"), true), "-1.23%");
    EXPECT_EQ(FigureFormat::Percent(Known("455.123"), false), "455.12%");
    EXPECT_EQ(FigureFormat::Number(Figure(), "F0", " pts"), "—");
    EXPECT_EQ(FigureFormat::Number(Known("40"), "F0", " pts"), "40 pts");
    EXPECT_EQ(FigureFormat::Number(Known("0"), "F0"), "0");
    EXPECT_EQ(FigureFormat::Text(Figure(), [](const Decimal&) { return QStringLiteral("x"); }), "—");
    EXPECT_EQ(FigureFormat::Text(Known("2"), [](const Decimal& v) { return QString::number(v == Decimal(2)); }), "1");
}

} // namespace
} // namespace Norv::Vorerev::App
