// The set row as the past sets rail shows it: its creation text against the clock's local date
// in both languages, its status and meta texts, its P/L and what a language switch announces.
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/NotifyRecorder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::Services::ExecOrderDto;
using Norv::Vorerev::App::Services::ExecOrderRow;
using Norv::Vorerev::App::Services::ExecSetDto;
using Norv::Vorerev::App::Services::ExecSetRow;
using Norv::Vorerev::App::Services::ExecSetStatus;

// The machine zone is UTC+8 without daylight saving, so a UTC evening is the next local day.
class PastSetsRailRowTest : public ::testing::Test {
protected:
    PastSetsRailRowTest() { tzset(); }

    // A set row over order rows of the given legs (role and lot), as the instance screen builds it.
    ExecSetRow* Build(ExecSetDto dto, const std::vector<std::pair<LegRole, const char*>>& legs = {}) {
        std::vector<ExecOrderRow*> rows;
        for (const auto& [role, lot] : legs) {
            ExecOrderDto leg;
            leg.AccountId = role == LegRole::LegA ? "acc-a" : "acc-b";
            leg.Server = role == LegRole::LegA ? "Alpha-Live" : "Beta-Live";
            leg.ColorHex = "#2563EB";
            leg.Role = role;
            leg.Symbol = "XAUUSD";
            leg.Lot = Decimal::Parse(lot);
            leg.Created = dto.Created;
            rows.push_back(ExecOrderRow::FromDto(leg, m_clock, &m_owner));
        }
        return ExecSetRow::FromDto(dto, std::move(rows), m_clock, &m_owner);
    }

    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2025, 3, 2, 2, 0));

private:
    // Declared first so it goes last: the zone is read again once the variable is restored.
    struct ZoneReread {
        ~ZoneReread() { tzset(); }
    } m_reread;
    Norv::Testing::ScopedEnv m_zone{"TZ", "CST-8"};
    QObject m_owner;
};

ExecSetDto SetAt(const Instant& created) {
    ExecSetDto dto;
    dto.Id = "set-1";
    dto.Created = created;
    return dto;
}

// Local now: 2025-03-02 10:00 (02:00 UTC).
TEST_F(PastSetsRailRowTest, CreatedByLocalDayAndLanguage) {
    struct CreatedCase {
        const char* Name;
        Instant Created;
        AppLanguage Language;
        bool WithSettings;
        const char* Expected;
    };
    const CreatedCase cases[] = {
        // 2025-03-02 00:30 local, from the UTC evening before: still today.
        {"today en", Instant::FromUtc(2025, 3, 1, 16, 30, 5), AppLanguage::English, true, "Today · 00:30:05"},
        {"today zh", Instant::FromUtc(2025, 3, 1, 16, 30, 5), AppLanguage::SimplifiedChinese, true, "今天 · 00:30:05"},
        {"today without settings", Instant::FromUtc(2025, 3, 1, 16, 30, 5), AppLanguage::English, false,
         "Today · 00:30:05"},
        // 2025-03-01 23:59 local.
        {"yesterday en", Instant::FromUtc(2025, 3, 1, 15, 59), AppLanguage::English, true, "Yesterday · 23:59:00"},
        {"yesterday zh", Instant::FromUtc(2025, 3, 1, 15, 59), AppLanguage::SimplifiedChinese, true,
         "昨天 · 23:59:00"},
        // 2025-02-28 23:59 local: two days back.
        {"earlier en", Instant::FromUtc(2025, 2, 28, 15, 59), AppLanguage::English, true, "Feb 28 · 23:59:00"},
        {"earlier zh in the language's months", Instant::FromUtc(2025, 2, 28, 15, 59),
         AppLanguage::SimplifiedChinese, true, "2月 28 · 23:59:00"},
        // Local 2025-03-03 09:05: a clock behind the ledger is no today either.
        {"tomorrow", Instant::FromUtc(2025, 3, 3, 1, 5), AppLanguage::English, true, "Mar 3 · 09:05:00"},
    };
    for (const CreatedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AppSettingsViewModel settings;
        settings.SetLanguage(c.Language);
        ExecSetRow* row = Build(SetAt(c.Created));
        if (c.WithSettings) row->SetSettings(&settings);
        EXPECT_EQ(row->CreatedText(), QString::fromUtf8(c.Expected));
        EXPECT_EQ(row->property("Created").toString(), row->CreatedText());
    }
}

TEST_F(PastSetsRailRowTest, StatusTextAndKindByStatus) {
    struct StatusCase {
        ExecSetStatus Status;
        bool ClosedAtBroker;
        BadgeKind Kind;
        const char* English;
        const char* Chinese;
    };
    const StatusCase cases[] = {
        {ExecSetStatus::Running, false, BadgeKind::Running, "running", "运行中"},
        {ExecSetStatus::Completed, false, BadgeKind::Completed, "completed", "已完成"},
        {ExecSetStatus::Partial, false, BadgeKind::Partial, "partial", "部分成交"},
        {ExecSetStatus::Failed, false, BadgeKind::Failed, "failed", "失败"},
        // A leg its broker closed without figures: the completed set says so in the neutral kind;
        // a set still in trouble says that first.
        {ExecSetStatus::Completed, true, BadgeKind::Neutral, "closed at broker", nullptr},
        {ExecSetStatus::Partial, true, BadgeKind::Partial, "partial", "部分成交"},
        {ExecSetStatus::Failed, true, BadgeKind::Failed, "failed", "失败"},
        // Outside the enumeration: running, as the reader takes a status it does not know.
        {static_cast<ExecSetStatus>(42), false, BadgeKind::Running, "running", "运行中"},
    };
    AppSettingsViewModel settings;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(std::string(c.English) + (c.ClosedAtBroker ? " closed at broker" : ""));
        ExecSetDto dto = SetAt(Instant::FromUtc(2025, 3, 1, 16, 30));
        dto.Status = c.Status;
        dto.ClosedAtBroker = c.ClosedAtBroker;
        ExecSetRow* row = Build(dto);
        EXPECT_EQ(row->StatusText(), QString::fromUtf8(c.English)) << "without settings";
        EXPECT_EQ(row->StatusKind(), c.Kind);
        settings.SetLanguage(AppLanguage::English);
        row->SetSettings(&settings);
        EXPECT_EQ(row->StatusText(), QString::fromUtf8(c.English));
        settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_EQ(row->StatusText(),
                  c.Chinese ? QString::fromUtf8(c.Chinese) : settings.Translate(QStringLiteral("StatusClosedAtBroker")));
        EXPECT_EQ(row->StatusKind(), c.Kind) << "the language changes no kind";
    }
}

TEST_F(PastSetsRailRowTest, MetaTextAndPnl) {
    ExecSetDto dto = SetAt(Instant::FromUtc(2025, 3, 1, 16, 30));
    dto.Symbols = {"XAUUSD"};
    dto.LatencyMs = 87;
    // The A leg's lot, wherever it stands among the legs.
    ExecSetRow* row = Build(dto, {{LegRole::LegB, "0.2"}, {LegRole::LegA, "0.125"}});
    EXPECT_EQ(row->MetaText(), QString::fromUtf8("XAUUSD · 0.13 lot · 87ms"));
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    row->SetSettings(&settings);
    EXPECT_EQ(row->MetaText(), QString::fromUtf8("XAUUSD · 0.13 手 · 87ms"));

    struct LatencyCase {
        std::optional<int> LatencyMs;
        AppLanguage Language;
        const char* Expected;
    };
    // No leg's open confirmed: the latency is not read, and reads "—", never "0ms".
    const LatencyCase latencies[] = {{std::nullopt, AppLanguage::SimplifiedChinese, "XAUUSD · 0.13 手 · —"},
                                     {std::nullopt, AppLanguage::English, "XAUUSD · 0.13 lot · —"},
                                     {0, AppLanguage::English, "XAUUSD · 0.13 lot · 0ms"}};
    for (const LatencyCase& c : latencies) {
        SCOPED_TRACE(c.Expected);
        dto.LatencyMs = c.LatencyMs;
        settings.SetLanguage(c.Language);
        ExecSetRow* again = Build(dto, {{LegRole::LegA, "0.125"}});
        again->SetSettings(&settings);
        EXPECT_EQ(again->MetaText(), QString::fromUtf8(c.Expected));
    }
    // Without an A leg the first leg's lot; without any leg nor symbol, dashes.
    settings.SetLanguage(AppLanguage::English);
    ExecSetRow* onlyB = Build(dto, {{LegRole::LegB, "0.3"}});
    onlyB->SetSettings(&settings);
    EXPECT_EQ(onlyB->MetaText(), QString::fromUtf8("XAUUSD · 0.30 lot · 0ms"));
    ExecSetRow* bare = Build(SetAt(dto.Created));
    EXPECT_EQ(bare->MetaText(), QString::fromUtf8("— · — lot · —"));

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
        ExecSetDto withPnl = dto;
        withPnl.Pnl = c.Pnl ? Figure::Known(Decimal::Parse(c.Pnl)) : Figure();
        ExecSetRow* figure = Build(withPnl);
        EXPECT_EQ(figure->PnlText(), QString::fromUtf8(c.Text));
        EXPECT_EQ(figure->PnlTone(), c.Tone);
        EXPECT_EQ(figure->PnlIsPositive(), c.Tone == FigureTone::Up);
        EXPECT_EQ(figure->PnlIsNegative(), c.Tone == FigureTone::Down);
    }
}

TEST_F(PastSetsRailRowTest, LanguageSwitchRemakesCreatedAndAnnouncesTranslatedTexts) {
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    ExecSetRow* row = Build(SetAt(Instant::FromUtc(2025, 3, 1, 16, 30)));
    row->SetSettings(&settings);
    ASSERT_EQ(row->CreatedText(), QString::fromUtf8("Today · 00:30:00"));

    Norv::Testing::NotifyRecorder recorder(row);
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    row->OnLanguageChanged();
    EXPECT_EQ(row->CreatedText(), QString::fromUtf8("今天 · 00:30:00"));
    // Created, StatusText and MetaText are read again on these names.
    for (const char* name : {"DateText", "StatusText", "MetaText"}) EXPECT_EQ(recorder.Count(name), 1) << name;

    // Without settings the English texts again.
    row->SetSettings(nullptr);
    EXPECT_EQ(row->CreatedText(), QString::fromUtf8("Today · 00:30:00"));
    EXPECT_EQ(row->StatusText(), QStringLiteral("running"));
}

TEST_F(PastSetsRailRowTest, SelectionAnnouncesOnlyAChange) {
    ExecSetRow* row = Build(SetAt(Instant::FromUtc(2025, 3, 1, 16, 30)));
    Norv::Testing::NotifyRecorder recorder(row);
    row->SetIsSelected(true);
    row->SetIsSelected(true);
    row->SetIsSelected(false);
    EXPECT_EQ(recorder.Names(), (QStringList{"IsSelected", "IsSelected"}));
}

TEST_F(PastSetsRailRowTest, TodayFollowsTheClock) {
    ExecSetRow* row = Build(SetAt(Instant::FromUtc(2025, 3, 1, 16, 30)));
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    row->SetSettings(&settings);
    // A day later the same set is yesterday's once the text is read again.
    m_clock->Advance(Norv::Base::TimeSpan::FromDays(1));
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(row->CreatedText(), QString::fromUtf8("昨天 · 00:30:00"));
}

} // namespace
