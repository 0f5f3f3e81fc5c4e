/*
 * Pins down the texts, tones, flags and Qt properties that set and leg rows derive from plain
 * records. Each test fills a record, has LegOf or SetOf turn it into a row through FromDto, and
 * reads the result by getter or by property name, as a QML binding would. A row with no settings
 * answers in fixed English; once SetSettings has run, its translated texts come from the fixture's
 * settings object, so several tests read the same row before and after that call. A value that was
 * not read must show a dash and never pass for zero. The last groups check property names, types
 * and notify signals, then profits over known, unread and mixed legs.
 */
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/Ui/ScreenSurfaces.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"
#include "Norv/Base/ManualTimeProvider.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The set and leg rows as the Home tab and its detail pane read them: the history's rows, by
// the names the Home controls bind.
namespace {

using Norv::Base::Decimal;
using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::PosSide;
using Norv::Vorerev::App::Services::ExecOrderDto;
using Norv::Vorerev::App::Services::ExecOrderRow;
using Norv::Vorerev::App::Services::ExecSetDto;
using Norv::Vorerev::App::Services::ExecSetRow;
using Norv::Vorerev::App::Services::ExecSetStatus;
using Norv::Vorerev::App::Services::ExecSide;
using Norv::Vorerev::Engine::OrderStatus;

// Takes text rather than a double, so a figure such as 0.00012 reaches Decimal without binary
// rounding and the exact comparisons below can hold.
Decimal D(const char* text) { return Decimal::Parse(text); }

// An open buy leg on the account, with the slippage given (none: not read).
ExecOrderDto LegDto(const std::string& symbol, std::optional<Decimal> slip, const std::string& account = "a1") {
    // Side is not set here, so "buy" rests on the record's default; LegTextsWithoutSettings
    // asserts that default.
    ExecOrderDto leg;
    leg.Symbol = symbol;
    leg.AccountId = account;
    leg.Status = OrderStatus::Opened;
    // The flag and the value go in together. A slip of 0 still counts as read and gives "slip 0
    // pts", while an empty optional leaves the flag alone and gives the dash.
    if (slip) {
        leg.HasSlippage = true;
        leg.Slip = *slip;
    }
    return leg;
}

// FromDto hands back a raw pointer and the unique_ptr takes it over. In calls such as
// LegOf(dto)->PnlText() the row lives only to the end of that statement, so keep it in a variable
// before holding on to anything inside it.
std::unique_ptr<ExecOrderRow> LegOf(const ExecOrderDto& dto) { return std::unique_ptr<ExecOrderRow>(ExecOrderRow::FromDto(dto)); }

// The set with its legs made from the records, owned by the set.
std::unique_ptr<ExecSetRow> SetOf(const ExecSetDto& dto, const std::vector<ExecOrderDto>& legs = {}) {
    // The leg rows are made first because the set's FromDto takes them as finished pointers, in
    // record order. Tests rely on that order when they index Legs().
    std::vector<ExecOrderRow*> rows;
    for (const ExecOrderDto& leg : legs) rows.push_back(ExecOrderRow::FromDto(leg));
    std::unique_ptr<ExecSetRow> set(ExecSetRow::FromDto(dto, rows));
    // Qt parenting gives the legs to the set, which deletes them with itself. A pointer taken from
    // Legs() must therefore not be used after the set is gone.
    for (ExecOrderRow* row : rows) row->setParent(set.get());
    return set;
}

class HomeRowsTest : public ::testing::Test {
protected:
    // Fixes the language so that the English texts expected after SetSettings do not depend on the
    // settings' default.
    void SetUp() override { settings.SetLanguage(AppLanguage::English); }
    // Rows keep a pointer to this object, not a copy. They are locals of the test bodies, so they
    // are destroyed before the fixture and its settings.
    AppSettingsViewModel settings;
};

// With no settings attached the side reads "BUY" in capitals; the next test shows the same side as
// "Buy" once settings are attached.
TEST_F(HomeRowsTest, LegTextsWithoutSettings) {
    struct Case {
        std::string Symbol;
        const char* Price;
        QString Expected;
    };
    // The symbol decides the decimals: two for the JPY suffix and for XAUUSD, five for the others
    // here. So 151.2345 is cut to 151.23, while 1.084 is padded to 1.08400.
    const Case cases[] = {
        {"USDJPY", "151.2345", "151.23"},
        {"XAUUSD", "2034.5", "2034.50"},
        {"EURUSD", "1.084", "1.08400"},
        {"usdjpy", "1.5", "1.50000"}, // ordinal: lower case is not the JPY suffix
    };
    for (const auto& c : cases) {
        ExecOrderDto dto = LegDto(c.Symbol, std::nullopt);
        dto.Px = D(c.Price);
        // Reading by name goes through the meta-object, so a renamed or missing property fails
        // here even if the getter still exists; an unknown name yields an empty string.
        EXPECT_EQ(LegOf(dto)->property("PriceText").toString(), c.Expected) << c.Symbol;
    }
    ExecOrderDto dto = LegDto("EURUSD", std::nullopt);
    dto.Lot = D("0.1");
    dto.FillMs = 42;
    // The sign stands before the currency mark: -3 gives "-$3.00", not "$-3.00".
    dto.Pnl = Figure::Known(D("-3"));
    dto.Ticket = "991";
    auto leg = LegOf(dto);
    EXPECT_EQ(leg->PosSide(), PosSide::Buy);
    EXPECT_EQ(leg->SideText(), "BUY");
    EXPECT_EQ(leg->LotUnitText(), "0.10 lot");
    EXPECT_EQ(leg->property("FillMsText").toString(), "42ms");
    EXPECT_EQ(leg->PnlText(), "-$3.00");
    EXPECT_FALSE(leg->property("PnlIsUp").toBool());
    EXPECT_EQ(leg->TicketText(), "#991");
    EXPECT_EQ(leg->RoleLabel(), QString::fromUtf8("—"));

    dto.Ticket.clear();
    EXPECT_EQ(LegOf(dto)->TicketText(), QString::fromUtf8("#—")) << "a leg refused at open has no ticket";
    // A known zero is a reading: it is written with a plus sign, unlike a default Figure, which
    // shows the dash.
    dto.Pnl = Figure::Known(Decimal());
    EXPECT_EQ(LegOf(dto)->PnlText(), "+$0.00");
    // The record is reused, so the cleared ticket and zero profit carry over into this row; only
    // the side and role are under test from here.
    dto.Side = ExecSide::Sell;
    dto.Role = LegRole::LegB;
    auto sell = LegOf(dto);
    EXPECT_EQ(sell->PosSide(), PosSide::Sell);
    EXPECT_EQ(sell->SideText(), "SELL");
    EXPECT_EQ(sell->RoleLabel(), "B");
    EXPECT_TRUE(sell->IsLegB());
    EXPECT_FALSE(sell->IsLegA());
}

// One row is kept across the language switch on purpose: a text cached when the settings were
// attached would still be English at the end.
TEST_F(HomeRowsTest, LegTranslatedTextsAreReadAfresh) {
    auto leg = LegOf(LegDto("EURUSD", D("0.00012")));
    leg->SetSettings(&settings);
    EXPECT_EQ(leg->SideText(), "Buy");
    // The point for EURUSD is 0.00001, so a slip of 0.00012 is 12 points. A positive slip counts
    // as adverse on this leg.
    EXPECT_EQ(leg->SlipPoints(), D("12"));
    EXPECT_TRUE(leg->SlipIsAdverse());
    EXPECT_EQ(leg->property("SlippageText").toString(), "worse 12 pts");
    const QString english = leg->SideText();
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // Compares only for a difference, so the wording of the translation can change without
    // breaking the test.
    EXPECT_NE(leg->SideText(), english);
}

TEST_F(HomeRowsTest, LegSlippageAndStatusTexts) {
    struct Case {
        const char* Name;
        std::string Symbol;
        std::optional<const char*> Slip;  // none: not read
        QString Text;
        bool Improvement, Adverse;
    };
    // The word carries the direction and the number loses its sign. With a USDJPY point of 0.01,
    // -0.025 becomes "improved 2.5 pts". An exact fill and an unread slip both leave the two flags
    // false, and only the text tells them apart.
    const Case cases[] = {
        {"not read", "EURUSD", std::nullopt, QString::fromUtf8("—"), false, false},
        {"better", "USDJPY", "-0.025", "improved 2.5 pts", true, false},
        {"exact", "EURUSD", "0", "slip 0 pts", false, false},
        {"worse", "EURUSD", "0.00001", "worse 1 pts", false, true},
    };
    for (const auto& c : cases) {
        auto leg = LegOf(LegDto(c.Symbol, c.Slip ? std::optional<Decimal>(D(*c.Slip)) : std::nullopt));
        EXPECT_EQ(leg->property("SlippageText").toString(), c.Text) << c.Name;
        EXPECT_EQ(leg->property("SlippageIsImprovement").toBool(), c.Improvement) << c.Name;
        EXPECT_EQ(leg->property("SlippageIsAdverse").toBool(), c.Adverse) << c.Name;
    }

    ExecOrderDto refused = LegDto("EURUSD", std::nullopt);
    refused.Status = OrderStatus::OpenFailed;
    auto status = LegOf(refused);
    EXPECT_EQ(status->StatusText(), "rejected");
    // The same row switches from its built-in word to the translated one as soon as settings are
    // attached, with no rebuild.
    status->SetSettings(&settings);
    EXPECT_EQ(status->StatusText(), settings.Translate("ExecLogOrderStatusRejected"));
}

TEST_F(HomeRowsTest, AccountTitleAndSubtitle) {
    struct Case {
        std::string Server, Broker, Login, Platform, AccountId;
        QString Primary, Subtitle, Initial;
    };
    // The title is the server, or the broker when the server is empty or only spaces. The subtitle
    // joins the first two non-empty values of login, broker and platform, skipping the broker when
    // it is already the title: "Acme" on "Acme" gives "1001 · MT4". The account id appears only
    // when none of those is left. With server and broker both empty the title stays empty and the
    // initial becomes "?", even though a login exists.
    const Case cases[] = {
        {"Srv-1", "Acme", "1001", "MT4", "id", "Srv-1", "1001 · Acme", "S"},
        {"Acme", "Acme", "1001", "MT4", "id", "Acme", "1001 · MT4", "A"},
        {"  ", "Acme", "1001", "MT4", "id", "Acme", "1001 · MT4", "A"},
        {"Srv-1", "Acme", "", "MT4", "id", "Srv-1", "Acme · MT4", "S"},
        {"Srv-1", "Acme", "", "", "id", "Srv-1", "Acme", "S"},
        {"Srv-1", "", "", "MT4", "id", "Srv-1", "MT4", "S"},
        {"Srv-1", "", "", "", "id-7", "Srv-1", "id-7", "S"},
        {"", "", "1001", "", "id", "", "1001", "?"},
    };
    for (const auto& c : cases) {
        ExecOrderDto dto;
        dto.Server = c.Server;
        dto.Broker = c.Broker;
        dto.Login = c.Login;
        dto.Platform = c.Platform;
        dto.AccountId = c.AccountId;
        auto leg = LegOf(dto);
        EXPECT_EQ(leg->AccountPrimaryDisplay(), c.Primary) << c.Subtitle.toStdString();
        EXPECT_EQ(leg->AccountSubtitle(), c.Subtitle);
        EXPECT_EQ(leg->Initial(), c.Initial);
    }
}

TEST_F(HomeRowsTest, ColorBrushIsOpaqueOrGrey) {
    using Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem;
    EXPECT_EQ(TerminalAccountItem::ParseColorBrush("#3366FF"), QColor(0x33, 0x66, 0xFF));
    // Qt reads eight digits as alpha first, so 80 asks for half transparency; the result must be
    // opaque all the same.
    EXPECT_EQ(TerminalAccountItem::ParseColorBrush("#803366FF").alpha(), 255);
    EXPECT_EQ(TerminalAccountItem::ParseColorBrush("not a colour"), QColor(128, 128, 128));
    EXPECT_EQ(TerminalAccountItem::ParseColorBrush(""), QColor(128, 128, 128));
    struct Case {
        std::string Hex;
        QColor Shown;
    };
    const Case cases[] = {
        {"#10B981", QColor(0x10, 0xB9, 0x81)},
        {"#10b981", QColor(0x10, 0xB9, 0x81)},
        {"not a colour", QColor(128, 128, 128)},
        {"", QColor(128, 128, 128)},
    };
    for (const auto& c : cases) {
        ExecOrderDto dto;
        dto.ColorHex = c.Hex;
        // The row gives its colour as a string. Parsing it back compares colours rather than
        // spellings, so the case of the hex digits does not matter.
        const QColor shown = QColor::fromString(LegOf(dto)->ColorBrush());
        EXPECT_EQ(shown, c.Shown) << c.Hex;
        EXPECT_EQ(shown.alpha(), 255) << c.Hex;
    }
}

TEST_F(HomeRowsTest, SetSlippageNetsAndChips) {
    // A set with no legs has no slippage to net: it shows the dash, and neither direction flag is
    // set.
    auto none = SetOf({});
    EXPECT_EQ(none->SlippageSummaryText(), QString::fromUtf8("—"));
    EXPECT_FALSE(none->NetSlippageIsAdverse());
    EXPECT_FALSE(none->NetSlippageIsImprovement());
    EXPECT_EQ(none->LegCountText(), "0 legs");
    EXPECT_TRUE(none->AccountChipObjects().isEmpty());

    // +1.5 and -2 points net to -0.5: an improvement written unsigned.
    auto set = SetOf({}, {LegDto("EURUSD", D("0.000015"), "acc-1"), LegDto("EURUSD", D("-0.00002"), "acc-2"),
                          LegDto("EURUSD", std::nullopt, "acc-1")});
    // The third leg's slip was not read. It adds nothing to the net and does not turn the summary
    // into a dash, unlike an unread profit in a set's total.
    const std::vector<ExecOrderRow*>& legs = set->Legs();
    EXPECT_EQ(set->NetSlippagePoints(), D("-0.5"));
    EXPECT_TRUE(set->NetSlippageIsImprovement());
    EXPECT_EQ(set->SlippageSummaryText(), "improved 0.5 pts");
    // Chips are the leg objects themselves, one for each account in order of first appearance. The
    // third leg is on acc-1 again, so it adds none.
    EXPECT_EQ(set->AccountChipObjects(), (QList<QObject*>{legs[0], legs[1]}));
    EXPECT_EQ(set->OrderCountText(), "3");
    EXPECT_EQ(set->LegCountText(), "3 legs");
    EXPECT_EQ(SetOf({}, {LegDto("EURUSD", std::nullopt)})->LegCountText(), "1 leg");

    // +3 and -5 points net to -2. Both legs are on the same account, which shows that netting goes
    // by leg and not by account.
    auto mixed = SetOf({}, {LegDto("EURUSD", D("0.00003")), LegDto("EURUSD", D("-0.00005"))});
    mixed->SetSettings(&settings);
    EXPECT_TRUE(mixed->NetSlippageIsImprovement());
    EXPECT_EQ(mixed->SlippageSummaryText(), "improved 2 pts");
}

TEST_F(HomeRowsTest, ASetStatusReadsTheSameInEitherLanguage) {
    struct Case {
        ExecSetStatus Status;
        bool ClosedAtBroker;
        BadgeKind Kind;
        const char* English;
        const char* Key;
    };
    const Case cases[] = {
        {ExecSetStatus::Running, false, BadgeKind::Running, "running", "ExecLogSetStatusRunning"},
        {ExecSetStatus::Completed, false, BadgeKind::Completed, "completed", "ExecLogSetStatusCompleted"},
        {ExecSetStatus::Partial, false, BadgeKind::Partial, "partial", "ExecLogSetStatusPartial"},
        {ExecSetStatus::Failed, false, BadgeKind::Failed, "failed", "ExecLogSetStatusFailed"},
        // Only a completed set reads "closed at broker"; one still open or refused says so.
        {ExecSetStatus::Completed, true, BadgeKind::Neutral, "closed at broker", "StatusClosedAtBroker"},
        {ExecSetStatus::Running, true, BadgeKind::Running, "running", "ExecLogSetStatusRunning"},
        {ExecSetStatus::Partial, true, BadgeKind::Partial, "partial", "ExecLogSetStatusPartial"},
        {ExecSetStatus::Failed, true, BadgeKind::Failed, "failed", "ExecLogSetStatusFailed"},
    };
    // Set to a language other than English before any row exists. A row without settings must
    // still answer in English, and the later comparison then checks a really translated text.
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    for (const auto& c : cases) {
        // Names the case in failure output; the suffix separates the two rows that share an
        // English word.
        SCOPED_TRACE(std::string(c.English) + (c.ClosedAtBroker ? ", a leg closed at broker" : ""));
        ExecSetDto dto;
        dto.Status = c.Status;
        dto.ClosedAtBroker = c.ClosedAtBroker;
        auto set = SetOf(dto);
        EXPECT_EQ(set->StatusKind(), c.Kind);
        EXPECT_EQ(set->StatusText(), QString::fromLatin1(c.English));
        // Attaching settings changes the source of the text only: the translation must come from
        // the key listed for this case, with the closed-at-broker rule still applied.
        set->SetSettings(&settings);
        EXPECT_EQ(set->StatusText(), settings.Translate(QString::fromLatin1(c.Key)));
    }
}

TEST_F(HomeRowsTest, SetPlainValues) {
    ExecSetDto dto;
    dto.Strategy.Id = "STR-1";
    // A kind with no name of its own is shown as it stands while the row has no settings; after
    // SetSettings the lookup is left to TranslateStrategyTypeName.
    dto.Strategy.Kind = "unknown_kind";
    dto.Symbols = {"EURUSD", "XAUUSD"};
    dto.LatencyMs = 37;
    dto.Pnl = Figure::Known(D("12.5"));
    auto set = SetOf(dto);
    EXPECT_EQ(set->StrategyKindDisplay(), "unknown_kind");
    EXPECT_EQ(set->SymbolsText(), "EURUSD · XAUUSD");
    EXPECT_EQ(set->LatencyText(), "37ms");
    EXPECT_EQ(set->PnlText(), "+$12.50");
    // The Home table reads the strategy's id through the property.
    const QVariant strategy = set->property("Strategy");
    // QVariant::value gives a default-built object when the stored type does not match, so the id
    // comparison also catches a property of the wrong type.
    EXPECT_EQ(strategy.value<Norv::Vorerev::App::Services::ExecStrategyRef>().IdText(), "STR-1");
    set->SetSettings(&settings);
    EXPECT_EQ(set->StrategyKindDisplay(), settings.TranslateStrategyTypeName("unknown_kind"));
}

TEST_F(HomeRowsTest, ASetWhoseLatencyWasNotReadShowsADashNotZero) {
    auto unread = SetOf({});
    EXPECT_EQ(unread->LatencyText(), "—");
    // The property stays null for an unread latency, so a binding can tell it from a measured 0,
    // which the second half of the test expects as a real value.
    EXPECT_TRUE(unread->property("LatencyMs").isNull());
    ExecSetDto dto;
    dto.LatencyMs = 0;
    auto zero = SetOf(dto);
    EXPECT_EQ(zero->LatencyText(), "0ms");
    EXPECT_EQ(zero->property("LatencyMs"), QVariant(0));
}

// Created says the day as the history does ("Today", "Yesterday", else the date) by the row's
// clock, with the local time to the second.
TEST_F(HomeRowsTest, CreatedSaysTheDayByTheRowsClock) {
    // The row is created at the very instant the clock shows, so it falls on "today" in whatever
    // time zone the test runs.
    const Norv::Base::Instant now = Norv::Base::Instant::FromUtc(2026, 5, 8, 12, 0, 0);
    const auto clock = std::make_shared<const Norv::Base::ManualTimeProvider>(now);
    ExecSetDto dto;
    dto.Created = now;
    std::unique_ptr<ExecSetRow> today(ExecSetRow::FromDto(dto, {}, clock));
    // Eight characters cover hours, minutes and seconds. Taking them from FormatTime keeps the
    // machine's time zone out of the expected text.
    const QString time = ExecOrderRow::FormatTime(now).left(8);
    EXPECT_EQ(today->property("Created").toString(), "Today · " + time);
    today->SetSettings(&settings);
    EXPECT_EQ(today->property("Created").toString(), settings.Translate("ExecLogDateToday") + " · " + time);
    // Nine days back is past both "Today" and "Yesterday". The shift is in whole days, so the time
    // part stays equal as long as the zone's offset is the same on both dates.
    dto.Created = now - Norv::Base::TimeSpan::FromDays(9);
    std::unique_ptr<ExecSetRow> older(ExecSetRow::FromDto(dto, {}, clock));
    EXPECT_FALSE(older->property("Created").toString().startsWith("Today")) << older->property("Created").toString().toStdString();
    EXPECT_TRUE(older->property("Created").toString().endsWith(" · " + time));
}

TEST_F(HomeRowsTest, SettingsAnnounceTheTranslatedTextsTheHomeTableReads) {
    auto set = SetOf({}, {LegDto("EURUSD", D("0.0001"))});
    const QMetaObject* meta = set->metaObject();
    // QSignalSpy cannot be copied or moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const char* names[] = {"StrategyKindDisplay", "SlippageSummaryText", "LegCountText", "StatusText", "Created"};
    for (const char* name : names) {
        // Each spy listens to the signal the property itself declares, the one a QML binding would
        // follow. A property without one ends the test here, which also keeps spies and names
        // aligned by index.
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        ASSERT_TRUE(property.hasNotifySignal()) << name;
        spies.push_back(std::make_unique<QSignalSpy>(set.get(), property.notifySignal()));
    }
    // Must come after the spies are connected, or the announcements would be missed.
    set->SetSettings(&settings);
    // The set passes its settings on to its legs, so callers attach them once, at the set.
    EXPECT_EQ(set->Legs().front()->Settings(), &settings);
    // At least one signal is enough, since properties may share a signal or announce more than
    // once.
    for (std::size_t i = 0; i < spies.size(); ++i) EXPECT_GE(spies[i]->count(), 1) << names[i];
}

TEST(HomeRowsSurface, TheSetServesWhatTheHomeTableReads) {
    using E = Norv::Testing::PropertyExpectation;
    const auto ro = PropertyAccess::ReadOnly;
    const auto rw = PropertyAccess::ReadWrite;
    const auto n = PropertyNotify::Notify;
    const auto k = PropertyNotify::Constant;
    auto set = SetOf({});
    // A binding does not update for a constant property, so each text that follows the language
    // must be listed with a notify signal; these are the five spied on above. The other two
    // notifying entries are the row's expanded and selected states, and IsExpanded is the only one
    // that may be written.
    ExpectPropertySurface(*set, std::vector<E>{
                                    {"Strategy", "Norv::Vorerev::App::Services::ExecStrategyRef", ro, k},
                                    {"Created", "QString", ro, n},
                                    {"Orders", "QList<QObject*>", ro, k},
                                    {"LatencyMs", "QVariant", ro, k},
                                    {"IsExpanded", "bool", rw, n},
                                    {"IsSelected", "bool", ro, n},
                                    {"StrategyKindDisplay", "QString", ro, n},
                                    {"SymbolsText", "QString", ro, k},
                                    {"AccountChips", "QList<QObject*>", ro, k},
                                    {"LegCountText", "QString", ro, n},
                                    {"OrderCountText", "QString", ro, k},
                                    {"LatencyText", "QString", ro, k},
                                    {"PnlText", "QString", ro, k},
                                    {"PnlIsUp", "bool", ro, k},
                                    {"PnlIsDown", "bool", ro, k},
                                    {"PnlTone", "Norv::Vorerev::App::FigureTone", ro, k},
                                    {"StatusKind", "Norv::Vorerev::App::BadgeKind", ro, k},
                                    {"StatusText", "QString", ro, n},
                                    {"SlippageSummaryText", "QString", ro, n},
                                    {"NetSlippageIsImprovement", "bool", ro, k},
                                    {"NetSlippageIsAdverse", "bool", ro, k},
                                });
}

// The display controls were built against stand-ins; the real leg serves the same members by
// name and type (it may announce a text the stand-in holds constant, which a binding takes too).
TEST(HomeRowsSurface, LegServesWhatTheControlsRead) {
    auto leg = LegOf({});
    const QMetaObject* meta = leg->metaObject();
    for (const auto& expected : Norv::Testing::Ui::OrderLegSurface()) {
        const int index = meta->indexOfProperty(expected.Name.toLatin1().constData());
        // indexOfProperty gives -1 for an unknown name, so this stops the test before the index is
        // used.
        ASSERT_GE(index, 0) << expected.Name.toStdString();
        EXPECT_EQ(QString::fromLatin1(meta->property(index).typeName()), expected.TypeName) << expected.Name.toStdString();
    }
}

// The leg and set rows over a profit known, not read, partly known (a set with a leg not
// read) and zero: the text and the tone QML colours by.
TEST_F(HomeRowsTest, LegAndSetProfitsAreAReadingOrADash) {
    struct Case {
        const char* Name;
        std::vector<std::optional<const char*>> Legs;  // none: the leg's profit is not read
        QString LegText;                                 // of the first leg
        FigureTone LegTone;
        QString SetText;
        FigureTone SetTone;
    };
    // In the first case 17.90 - 22.50 = -4.60, so the leg is up while its set is down. One unread
    // leg makes the set's total a dash although the first leg still shows its own profit. A known
    // zero takes the Up tone, not Neutral.
    const std::vector<Case> cases{
        {"known", {"17.90", "-22.50"}, "+$17.90", FigureTone::Up, "-$4.60", FigureTone::Down},
        {"not read", {std::nullopt, std::nullopt}, QString::fromUtf8("—"), FigureTone::Neutral, QString::fromUtf8("—"),
         FigureTone::Neutral},
        {"partly known", {"17.90", std::nullopt}, "+$17.90", FigureTone::Up, QString::fromUtf8("—"),
         FigureTone::Neutral},
        {"zero", {"0", "0"}, "+$0.00", FigureTone::Up, "+$0.00", FigureTone::Up},
    };
    for (const auto& c : cases) {
        std::vector<ExecOrderDto> legs;
        // Starts from a known zero because a default Figure is unread and would leave the sum
        // unread too. From then on, adding an unread leg makes the total unread.
        Figure total = Figure::Known(Decimal());
        for (const auto& pnl : c.Legs) {
            ExecOrderDto leg = LegDto("EURUSD", std::nullopt);
            leg.Pnl = pnl ? Figure::Known(D(*pnl)) : Figure();
            total += leg.Pnl;
            legs.push_back(leg);
        }
        ExecSetDto dto;
        dto.Pnl = total;
        auto set = SetOf(dto, legs);
        const ExecOrderRow& first = *set->Legs().front();
        EXPECT_EQ(first.PnlText(), c.LegText) << c.Name;
        EXPECT_EQ(first.PnlTone(), c.LegTone) << c.Name;
        // Both flags follow from the tone, and Neutral leaves both false, so "not up" must not be
        // taken to mean a loss.
        EXPECT_EQ(first.property("PnlIsUp").toBool(), c.LegTone == FigureTone::Up) << c.Name;
        EXPECT_EQ(first.property("PnlIsDown").toBool(), c.LegTone == FigureTone::Down) << c.Name;
        EXPECT_EQ(set->PnlText(), c.SetText) << c.Name;
        EXPECT_EQ(set->PnlTone(), c.SetTone) << c.Name;
        EXPECT_EQ(set->property("PnlIsUp").toBool(), c.SetTone == FigureTone::Up) << c.Name;
        EXPECT_EQ(set->property("PnlIsDown").toBool(), c.SetTone == FigureTone::Down) << c.Name;
        // Since zero counts as Up, a Neutral tone in these cases means exactly that the total is
        // not known.
        EXPECT_EQ(set->PnlFigure().IsKnown(), c.SetTone != FigureTone::Neutral) << c.Name;
    }
}

} // namespace
