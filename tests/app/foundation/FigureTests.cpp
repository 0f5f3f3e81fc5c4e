/*
 * Checks Figure, a decimal that may be not read and may carry the time it was read, and
 * FigureFormat, which turns it into text and a tone. Most tests run a table of cases and name the
 * failing case in the message. Two rules run through them: a part that was not read makes the
 * whole sum not read, and a sum takes the read time of its oldest part. Times are fixed instants
 * passed in by the tests, so no result depends on the clock.
 */
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Figure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using FigureFormat::MoneySign;
using FigureFormat::ZeroTone;

// A figure made this way has no read time and so never goes stale.
Figure Known(const char* text) { return Figure::Known(Decimal::Parse(text)); }

TEST(FigureTests, NotReadIsNoZeroAndStaysNotReadThroughEverySum) {
    EXPECT_FALSE(Figure().IsKnown());
    // Not read and zero must stay distinct, or a missing balance would look like an empty one.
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
    // The sum of no parts is a known zero, while a single part not read is enough to lose the
    // total, wherever it stands. With all parts known, 17.90 and -22.50 give -4.60.
    const std::vector<Case> cases{
        {"no parts", {}, Known("0")},
        {"all known", {Known("17.90"), Known("-22.50")}, Known("-4.60")},
        {"zero parts", {Known("0"), Known("0")}, Known("0")},
        {"one not read", {Known("17.90"), Figure()}, Figure()},
        {"first not read", {Figure(), Known("-22.50")}, Figure()},
        {"none read", {Figure(), Figure()}, Figure()},
    };
    // Each case is added up twice, by Sum and by += from a known zero, and both ways must agree.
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
    // One sign rule for a loss, signed or not: "-$" before the digits.
    struct Case {
        std::string Name;
        Figure Value;
        QString None, Signed;
        FigureTone Tone, ToneZeroNeutral;
    };
    // Sign and tone follow the exact value, not the rounded text: -0.004 prints as -$0.00 and is
    // Down, and 0.004 prints as $0.00 and is Up. ZeroTone::Neutral changes only an exact zero,
    // which is Up by default.
    const std::vector<Case> cases{
        {"not read", Figure(), "—", "—", FigureTone::Neutral, FigureTone::Neutral},
        {"zero", Known("0"), "$0.00", "+$0.00", FigureTone::Up, FigureTone::Neutral},
        {"profit", Known("17.9"), "$17.90", "+$17.90", FigureTone::Up, FigureTone::Up},
        {"loss", Known("-22.5"), "-$22.50", "-$22.50", FigureTone::Down, FigureTone::Down},
        {"a loss that rounds to nothing", Known("-0.004"), "-$0.00", "-$0.00", FigureTone::Down, FigureTone::Down},
        {"rounding", Known("0.004"), "$0.00", "+$0.00", FigureTone::Up, FigureTone::Up},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FigureFormat::Money(c.Value, MoneySign::None), c.None) << c.Name;
        EXPECT_EQ(FigureFormat::Money(c.Value, MoneySign::Signed), c.Signed) << c.Name;
        EXPECT_EQ(FigureFormat::Tone(c.Value), c.Tone) << c.Name;
        EXPECT_EQ(FigureFormat::Tone(c.Value, ZeroTone::Neutral), c.ToneZeroNeutral) << c.Name;
    }
    EXPECT_EQ(FigureFormat::Money(Known("1234.5"), MoneySign::None, "N2"), "$1,234.50");
    // Rounding half to even would give $1,234 here, so this value tells the two rules apart.
    EXPECT_EQ(FigureFormat::Money(Known("1234.5"), MoneySign::None, "N0"), "$1,235") << "half away from zero";
}

TEST(FigureTests, PercentagesPointsAndCountsShareTheDash) {
    EXPECT_EQ(FigureFormat::Percent(Figure(), true), "—");
    // The value is already in percent and is not multiplied by 100. The flag asks for a plus sign,
    // which zero gets as well.
    EXPECT_EQ(FigureFormat::Percent(Known("1.25"), true), "+1.25%");
    EXPECT_EQ(FigureFormat::Percent(Known("0"), true), "+0.00%");
    EXPECT_EQ(FigureFormat::Percent(Known("-1.234"), true), "-1.23%");
    EXPECT_EQ(FigureFormat::Percent(Known("455.123"), false), "455.12%");
    EXPECT_EQ(FigureFormat::Number(Figure(), "F0", " pts"), "—");
    EXPECT_EQ(FigureFormat::Number(Known("40"), "F0", " pts"), "40 pts");
    EXPECT_EQ(FigureFormat::Number(Known("0"), "F0"), "0");
    // For a figure not read the dash takes the place of the callback's text. For a known one the
    // callback receives the decimal, and the comparison below prints 1 when it is the right one.
    EXPECT_EQ(FigureFormat::Text(Figure(), [](const Decimal&) { return QStringLiteral("x"); }), "—");
    EXPECT_EQ(FigureFormat::Text(Known("2"), [](const Decimal& v) { return QString::number(v == Decimal(2)); }), "1");
}

// A live figure goes stale once it is older than the stale age, exactly that age still being
// fresh; a figure that does not age, or was not read, never does.
TEST(FigureTests, ALiveFigureIsStaleOnlyPastTheStaleAge) {
    const Instant read = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
    const Figure live = Figure::Read(Decimal::Parse("-0.30"), read);
    struct Case {
        std::string Name;
        TimeSpan Age;
        bool Stale;
    };
    const std::vector<Case> cases{
        {"just read", TimeSpan(), false},
        {"44.999 s", TimeSpan::FromMilliseconds(44'999), false},
        {"exactly 45 s", TimeSpan::FromSeconds(45), false},
        {"45.001 s", TimeSpan::FromMilliseconds(45'001), true},
        {"an hour", TimeSpan::FromHours(1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(live.IsStaleAt(read + c.Age), c.Stale) << c.Name;
        // An age is given only once the figure is stale, so the two answers must agree in each
        // case.
        EXPECT_EQ(live.StaleAgeAt(read + c.Age).has_value(), c.Stale) << c.Name;
        EXPECT_FALSE(Known("-0.30").IsStaleAt(read + c.Age)) << c.Name << ": a figure that does not age";
        EXPECT_FALSE(Figure().IsStaleAt(read + c.Age)) << c.Name << ": not read";
    }
    // The age is counted from the reading, so it is 52 s and not the 7 s past the limit.
    EXPECT_EQ(live.StaleAgeAt(read + TimeSpan::FromSeconds(52)), TimeSpan::FromSeconds(52));
    EXPECT_EQ(live, Known("-0.30")) << "the value is the figure; its age is asked apart";
    // Equality compares values only, so a change in the read time alone does not show there.
    // SameReading compares the time as well.
    EXPECT_FALSE(live.SameReading(Known("-0.30")));
    EXPECT_TRUE(live.SameReading(Figure::Read(Decimal::Parse("-0.30"), read)));
}

// A sum is as old as its oldest part, so a net beside one stale leg is stale too.
TEST(FigureTests, ASumIsAsOldAsItsOldestPart) {
    const Instant t0 = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
    const Figure older = Figure::Read(Decimal(2), t0);
    const Figure newer = Figure::Read(Decimal(3), t0 + TimeSpan::FromSeconds(30));
    EXPECT_EQ((older + newer).ReadAt(), t0);
    EXPECT_EQ((newer + older).ReadAt(), t0);
    EXPECT_EQ((newer + Known("1")).ReadAt(), newer.ReadAt()) << "a part that does not age adds no time";
    EXPECT_FALSE((Known("1") + Known("1")).ReadAt().has_value());
    EXPECT_FALSE((older + Figure()).ReadAt().has_value()) << "not read has no time either";
    EXPECT_EQ((-older).ReadAt(), t0);
    const auto net = Figure::Sum(std::vector<Figure>{newer, older}, [](const Figure& part) { return part; });
    EXPECT_EQ(net, Known("5"));
    // At this moment the older part is 45.001 s old and the newer one 15.001 s. The net of both is
    // stale although the newer part alone is still fresh.
    EXPECT_TRUE(net.IsStaleAt(t0 + TimeSpan::FromMilliseconds(45'001)));
    EXPECT_FALSE(newer.IsStaleAt(t0 + TimeSpan::FromMilliseconds(45'001)));
}

TEST(FigureTests, TheStaleAgeIsSaidInWholeUnitsInEitherLanguage) {
    AppSettingsViewModel settings;
    const Instant read = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
    const Figure live = Figure::Read(Decimal(1), read);
    struct Case {
        TimeSpan Age;
        QString English, Chinese;
    };
    // Ages are cut down to whole units, so 52.9 s reads as 52. Seconds run up to 119, minutes take
    // over at 120 s and hours at 120 min, and there is no unit above hours: 49 h stays 49 h. At
    // exactly 45 s the figure is still fresh and the text is empty.
    const std::vector<Case> cases{
        {TimeSpan::FromSeconds(45), "", ""},
        {TimeSpan::FromMilliseconds(45'001), "45 s old", "45 秒前"},
        {TimeSpan::FromMilliseconds(52'900), "52 s old", "52 秒前"},
        {TimeSpan::FromSeconds(119), "119 s old", "119 秒前"},
        {TimeSpan::FromSeconds(120), "2 min old", "2 分钟前"},
        {TimeSpan::FromMinutes(119), "119 min old", "119 分钟前"},
        {TimeSpan::FromHours(2), "2 h old", "2 小时前"},
        {TimeSpan::FromHours(49), "49 h old", "49 小时前"},
    };
    // The same settings object is switched between languages, so the text must follow its current
    // language at each call.
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::SimplifiedChinese}) {
        settings.SetLanguage(language);
        for (const auto& c : cases) {
            const QString& expected = language == AppLanguage::English ? c.English : c.Chinese;
            EXPECT_EQ(FigureFormat::StaleAge(live, read + c.Age, settings), expected) << c.Age.TotalSeconds();
        }
        // An hour has passed, but a figure without a read time has no age to show.
        EXPECT_EQ(FigureFormat::StaleAge(Known("1"), read + TimeSpan::FromHours(1), settings), "");
    }
}

} // namespace
} // namespace Norv::Vorerev::App
