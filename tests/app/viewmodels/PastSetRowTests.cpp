// The past sets rail's row: its creation text against the clock's local date in both
// languages, its status and meta texts, its P/L and what a language switch re-announces.
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PastSetRow.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/NotifyRecorder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::App::ViewModels::Strategies::PastSetRow;

// The machine zone is UTC+8 without daylight saving, so a UTC evening is the next local day.
class PastSetRowTest : public ::testing::Test {
protected:
    PastSetRowTest() { tzset(); }

    std::shared_ptr<ManualTimeProvider> Clock(const Instant& now) {
        return std::make_shared<ManualTimeProvider>(now);
    }

private:
    // Declared first so it goes last: the zone is read again once the variable is restored.
    struct ZoneReread {
        ~ZoneReread() { tzset(); }
    } m_reread;
    Norv::Testing::ScopedEnv m_zone{"TZ", "CST-8"};
};

// Local now: 2025-03-02 10:00 (02:00 UTC).
const Instant Now = Instant::FromUtc(2025, 3, 2, 2, 0);

struct CreatedCase {
    const char* Name;
    Instant Created;
    AppLanguage Language;
    bool WithSettings;
    const char* Expected;
};

TEST_F(PastSetRowTest, CreatedByLocalDayAndLanguage) {
    const CreatedCase cases[] = {
        // 2025-03-02 00:30 local, from the UTC evening before: still today.
        {"today en", Instant::FromUtc(2025, 3, 1, 16, 30), AppLanguage::English, true, "Today · 00:30"},
        {"today zh", Instant::FromUtc(2025, 3, 1, 16, 30), AppLanguage::SimplifiedChinese, true, "今天 · 00:30"},
        {"today without settings", Instant::FromUtc(2025, 3, 1, 16, 30), AppLanguage::English, false,
         "Today · 00:30"},
        // 2025-03-01 23:59 local.
        {"yesterday en", Instant::FromUtc(2025, 3, 1, 15, 59), AppLanguage::English, true, "Yesterday · 23:59"},
        {"yesterday zh", Instant::FromUtc(2025, 3, 1, 15, 59), AppLanguage::SimplifiedChinese, true, "昨天 · 23:59"},
        // 2025-02-28 23:59 local: two days back.
        {"earlier en", Instant::FromUtc(2025, 2, 28, 15, 59), AppLanguage::English, true, "Feb 28 · 23:59"},
        {"earlier zh keeps English months", Instant::FromUtc(2025, 2, 28, 15, 59), AppLanguage::SimplifiedChinese,
         true, "Feb 28 · 23:59"},
        // Local 2025-03-03 09:05: a clock behind the ledger is no today either.
        {"tomorrow", Instant::FromUtc(2025, 3, 3, 1, 5), AppLanguage::English, true, "Mar 3 · 09:05"},
    };
    for (const CreatedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AppSettingsViewModel settings;
        settings.SetLanguage(c.Language);
        PastSetRow row(Clock(Now));
        if (c.WithSettings) row.SetSettings(&settings);
        row.SetCreatedAt(c.Created);
        EXPECT_EQ(row.Created(), QString::fromUtf8(c.Expected));
    }
}

TEST_F(PastSetRowTest, StatusLabelByKind) {
    struct StatusCase {
        int Kind;
        const char* WithoutSettings;
        const char* English;
        const char* Chinese;
    };
    const StatusCase cases[] = {
        {1, "running", "running", "运行中"},     {2, "completed", "completed", "已完成"},
        {3, "partial", "partial", "部分成交"},   {4, "failed", "failed", "失败"},
        {9, "pending", "pending", "待成交"},     {10, "canceled", "canceled", "已取消"},
        {0, "neutral", "neutral", "中性"},       {5, "waiting", "neutral", "中性"},
        {7, "ended", "neutral", "中性"},         {11, "rejected", "neutral", "中性"},
        // Outside the enumeration: its number, as the kind's text gives it.
        {42, "42", "neutral", "中性"},
    };
    AppSettingsViewModel settings;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        PastSetRow row(Clock(Now));
        row.SetStatus(static_cast<BadgeKind>(c.Kind));
        EXPECT_EQ(row.StatusLabel(), QString::fromUtf8(c.WithoutSettings));
        settings.SetLanguage(AppLanguage::English);
        row.SetSettings(&settings);
        EXPECT_EQ(row.StatusLabel(), QString::fromUtf8(c.English));
        settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_EQ(row.StatusLabel(), QString::fromUtf8(c.Chinese));
    }
}

TEST_F(PastSetRowTest, MetaTextAndPnl) {
    PastSetRow row(Clock(Now));
    row.SetSymbol(QStringLiteral("XAUUSD"));
    row.SetLot(Decimal::Parse("0.125"));
    row.SetLatencyMs(87);
    EXPECT_EQ(row.MetaText(), QString::fromUtf8("XAUUSD · 0.13 lot · 87ms"));
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    row.SetSettings(&settings);
    EXPECT_EQ(row.MetaText(), QString::fromUtf8("XAUUSD · 0.13 手 · 87ms"));
    // No leg's open confirmed: the latency is not read, and reads "—", never "0ms".
    row.SetLatencyMs(std::nullopt);
    EXPECT_EQ(row.MetaText(), QString::fromUtf8("XAUUSD · 0.13 手 · —"));
    settings.SetLanguage(AppLanguage::English);
    EXPECT_EQ(row.MetaText(), QString::fromUtf8("XAUUSD · 0.13 lot · —"));
    row.SetLatencyMs(0);
    EXPECT_EQ(row.MetaText(), QString::fromUtf8("XAUUSD · 0.13 lot · 0ms")) << "a read 0 is a figure";

    // A set whose profit is not read (running, or a leg without its profit) shows the dash in
    // the neutral colour, never a partial sum.
    struct PnlCase {
        const char* Pnl;  // none: not read
        const char* Text;
        FigureTone Tone;
    };
    const PnlCase pnls[] = {{"-3", "-$3.00", FigureTone::Down},     {"0", "+$0.00", FigureTone::Up},
                            {"12.5", "+$12.50", FigureTone::Up},    {"-0.004", "-$0.00", FigureTone::Down},
                            {"1234.567", "+$1234.57", FigureTone::Up}, {nullptr, "—", FigureTone::Neutral}};
    for (const PnlCase& c : pnls) {
        SCOPED_TRACE(c.Pnl ? c.Pnl : "not read");
        row.SetPnl(c.Pnl ? Figure::Known(Decimal::Parse(c.Pnl)) : Figure());
        EXPECT_EQ(row.PnlText(), QString::fromUtf8(c.Text));
        EXPECT_EQ(row.PnlTone(), c.Tone);
        EXPECT_EQ(row.PnlIsPositive(), c.Tone == FigureTone::Up);
        EXPECT_EQ(row.PnlIsNegative(), c.Tone == FigureTone::Down);
    }
}

TEST_F(PastSetRowTest, LanguageSwitchRemakesCreatedAndAnnouncesTranslatedTexts) {
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    PastSetRow row(Clock(Now));
    row.SetSettings(&settings);
    row.SetCreatedAt(Instant::FromUtc(2025, 3, 1, 16, 30));
    ASSERT_EQ(row.Created(), QString::fromUtf8("Today · 00:30"));

    Norv::Testing::NotifyRecorder recorder(&row);
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(row.Created(), QString::fromUtf8("今天 · 00:30"));
    EXPECT_EQ(recorder.Names(), (QStringList{"Created", "StatusLabel", "MetaText"}));

    // Once the settings are let go, a switch reaches the row no more.
    row.SetSettings(nullptr);
    EXPECT_EQ(row.Created(), QString::fromUtf8("Today · 00:30"));
    recorder.Clear();
    settings.SetLanguage(AppLanguage::English);
    EXPECT_TRUE(recorder.Names().isEmpty());
}

TEST_F(PastSetRowTest, CreatedWrittenAsTextStaysUntilAnInstantComes) {
    AppSettingsViewModel settings;
    PastSetRow row(Clock(Now));
    row.SetSettings(&settings);
    Norv::Testing::NotifyRecorder recorder(&row);
    row.SetCreated(QStringLiteral("May 18 · 14:02"));
    row.SetCreated(QStringLiteral("May 18 · 14:02"));
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(row.Created(), QStringLiteral("May 18 · 14:02"));
    EXPECT_EQ(recorder.Count("Created"), 1);
}

TEST_F(PastSetRowTest, SelectionAnnouncesOnlyAChange) {
    PastSetRow row(Clock(Now));
    Norv::Testing::NotifyRecorder recorder(&row);
    row.SetIsSelected(true);
    row.SetIsSelected(true);
    row.SetIsSelected(false);
    EXPECT_EQ(recorder.Names(), (QStringList{"IsSelected", "IsSelected"}));
}

TEST_F(PastSetRowTest, TodayFollowsTheClock) {
    auto clock = Clock(Now);
    PastSetRow row(clock);
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    row.SetSettings(&settings);
    row.SetCreatedAt(Instant::FromUtc(2025, 3, 1, 16, 30));
    // A day later the same set is yesterday's once the text is made again.
    clock->Advance(Norv::Base::TimeSpan::FromDays(1));
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(row.Created(), QString::fromUtf8("昨天 · 00:30"));
}

} // namespace
