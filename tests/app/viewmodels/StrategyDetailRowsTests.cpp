/*
 * Checks what the quote row, the position row and the manual entry plans show and announce. A test
 * feeds raw values through the setters or ApplyTick and compares the finished texts, tones and
 * flags, often from a table of cases. Values depend on each other: quote texts need a tick time, a
 * position's figures need a fill, and a plan's basis needs a tick on both legs and a point size;
 * until then a dash is shown. Recorded property names pin which changes are announced, in places
 * also their order and number. Age is measured against the time handed to AgeTo, so no clock is
 * involved. The fixture sets English, on which the expected texts rely.
 */
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPanel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::Engine::HedgingDirection;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

// Shown where a value is not known, which keeps a missing price or profit apart from a real zero.
const QString Dash = QString::fromUtf8("—");

// Parsing text keeps values such as 1.000005 exact, and the rounding cases below depend on that.
Decimal D(const char* text) { return Decimal::Parse(text); }

// The order of the values matters: the third is the primary name and the second the number after
// "#". The fourth and the first take their places when they are blank.
QuoteRow::Account QuoteAccount() { return {"acc-1", "5001", "ICMarkets-Live07", "IC Markets", "#18A866"}; }

// The leading true marks the account as bound; an unbound one gets a grey tint whatever colour it
// carries.
PositionRow::Account BoundAccount() { return {true, "acc-1", "5001", "ICMarkets-Live07", "IC Markets", "mt4", "#3366FF"}; }

// An "Opened" buy on leg A with its fill.
std::unique_ptr<PositionRow> OpenedRow(AppSettingsViewModel* settings, QString side = "BUY") {
    auto row = std::make_unique<PositionRow>(BoundAccount(), PositionRow::Order{LegRole::LegA, "XAUUSD", side, 2}, settings);
    // The ticket feeds TicketText, while the broker order id decides whether the row can be
    // closed, so both are set.
    row->SetTicket(123456);
    row->SetBrokerOrderId("123456");
    row->SetStatus("Opened");
    // The entry price and the lots arrive together; without the price the lot text stays a dash
    // too.
    row->SetFill(D("2315.4"), D("0.1"));
    row->SetCurrentPrice(D("2316"));
    row->SetPnl(Figure::Known(D("-3.4")));
    return row;
}

class StrategyDetailRowsTest : public ::testing::Test {
protected:
    // Labels such as "LONG" and "worse 25 pts" are the English ones, so the language must be fixed
    // before a row is read.
    void SetUp() override { settings.SetLanguage(AppLanguage::English); }
    AppSettingsViewModel settings;
};

TEST_F(StrategyDetailRowsTest, QuoteRowTextsBeforeAndAfterTheFirstTick) {
    struct Case {
        int Digits;
        const char* Bid;
        const char* Ask;
        QString BidText;
        QString AskText;
    };
    // The digits set the decimals shown: 2315.4 reads 2315.40 with 2 digits and 2315 with 0, and
    // 157.2 is padded to 157.200 with 3.
    const Case cases[] = {
        {2, "2315.4", "2315.52", "2315.40", "2315.52"},
        {0, "2315.4", "2316", "2315", "2316"},
        {3, "157.2", "157.214", "157.200", "157.214"},
        {5, "1.0842", "1.08432", "1.08420", "1.08432"},
    };
    for (const auto& c : cases) {
        QuoteRow row(LegRole::LegA, QuoteAccount(), c.Digits);
        row.SetBid(D(c.Bid));
        row.SetAsk(D(c.Ask));
        // Stored prices are not shown before the first tick time.
        EXPECT_EQ(row.BidText(), Dash);
        EXPECT_EQ(row.AskText(), Dash);
        EXPECT_EQ(row.SpreadText(), Dash);
        EXPECT_EQ(row.LatencyText(), Dash);
        // The prices are the same as those stored above; what the tick adds is its time, and with
        // it the texts appear.
        row.ApplyTick(D(c.Bid), D(c.Ask), D("0.01"), Instant::FromUtc(2025, 3, 1, 9, 30, 5));
        EXPECT_EQ(row.BidText(), c.BidText) << c.Digits;
        EXPECT_EQ(row.AskText(), c.AskText) << c.Digits;
        // Only the length is compared, the eight characters an HH:mm:ss time takes, so the hour
        // itself is left open.
        EXPECT_EQ(row.LatencyText().size(), 8);
    }
}

TEST_F(StrategyDetailRowsTest, QuoteRowSpreadIsWholePointsOfTheTwoDecimalValue) {
    struct Case {
        const char* Bid;
        const char* Ask;
        const char* Point;
        QString Spread;
    };
    // The spread is (ask - bid) / point, rounded first to two decimals and then to whole points:
    // 0.125 / 0.01 = 12.5 gives 13p, and 0.000005 / 0.00001 = 0.5 gives 1p.
    const Case cases[] = {
        {"2315.000", "2315.124", "0.01", "12p"},  // 12.4
        {"2315.000", "2315.125", "0.01", "13p"},  // 12.5 shown half away from zero
        {"1.00000", "1.000005", "0.00001", "1p"}, // 0.5 kept at two decimals, then shown as 1
        {"1.1", "1.1", "0.0001", "0p"},
    };
    for (const auto& c : cases) {
        // Three digits do not disturb the case 1.000005, which would show as 1.000: the spread is
        // taken from the raw prices and not from their texts.
        QuoteRow row(LegRole::LegB, QuoteAccount(), 3);
        row.ApplyTick(D(c.Bid), D(c.Ask), D(c.Point), Instant::FromUtc(2025, 3, 1));
        EXPECT_EQ(row.SpreadText(), c.Spread) << c.Bid << " " << c.Ask;
    }
    // Without a point size the spread keeps its last value.
    QuoteRow row(LegRole::LegB, QuoteAccount(), 3);
    // (1.2 - 1) / 0.1 = 2 points, the value that has to survive the next tick.
    row.ApplyTick(D("1"), D("1.2"), D("0.1"), Instant::FromUtc(2025, 3, 1));
    // A default Decimal is zero, so there is nothing to divide by. The wider ask of 1.5 therefore
    // leaves the spread text as it was.
    row.ApplyTick(D("1"), D("1.5"), Decimal(), Instant::FromUtc(2025, 3, 1));
    EXPECT_EQ(row.SpreadText(), "2p");
}

TEST_F(StrategyDetailRowsTest, QuoteRowTickAnnouncesItsTextsInOrder) {
    QuoteRow row(LegRole::LegA, QuoteAccount(), 2);
    NotifyRecorder recorder(&row);
    row.ApplyTick(D("1"), D("1.1"), D("0.01"), Instant::FromUtc(2025, 3, 1));
    // The three price texts come round again after LatencyText: they read as a dash until a tick
    // time is set, so the first tick time changes them as well.
    EXPECT_EQ(recorder.Names(), QStringList({"BidText", "AskText", "SpreadText", "LatencyText", "BidText", "AskText",
                                             "SpreadText"}));
}

TEST_F(StrategyDetailRowsTest, QuoteRowIdentity) {
    struct Case {
        LegRole Role;
        QuoteRow::Account Account;
        QString RoleLabel;
        QString Primary;
        QString Sub;
        QString Initial;
    };
    // The second case has an empty number, so the id follows "#", and a third value of two spaces
    // counts as blank, so the fourth becomes the primary name. The sub text leaves out a name that
    // already stands as the primary one, as in the second and third cases. With no name at all the
    // primary text is empty and the initial is "?".
    const Case cases[] = {
        {LegRole::LegA, QuoteAccount(), "A", "ICMarkets-Live07", "#5001 · IC Markets", "I"},
        {LegRole::LegB, {"acc-2", "", "  ", "Pepperstone", ""}, "B", "Pepperstone", "#acc-2", "P"},
        {LegRole::LegC, {"acc-3", "7", "Same", "Same", ""}, "C", "Same", "#7", "S"},
        {LegRole::None, {"acc-4", "8", "", "", ""}, Dash, "", "#8", "?"},
    };
    for (const auto& c : cases) {
        QuoteRow row(c.Role, c.Account, 5);
        EXPECT_EQ(row.RoleLabel(), c.RoleLabel);
        EXPECT_EQ(row.AccountPrimaryDisplay(), c.Primary);
        EXPECT_EQ(row.SubText(), c.Sub);
        EXPECT_EQ(row.Initial(), c.Initial);
    }
    // The digits are guessed from the symbol alone: 2 for gold, 3 for a yen pair and 5 for another
    // currency pair.
    EXPECT_EQ(QuoteRow::FallbackDigits("XAUUSD"), 2);
    EXPECT_EQ(QuoteRow::FallbackDigits("USDJPY"), 3);
    EXPECT_EQ(QuoteRow::FallbackDigits("EURUSD"), 5);
}

// A position's profit over known, not read, no fill yet and zero, and the net over the rows as
// the instance screen sums them: any row not read makes the net "—", never a partial sum.
TEST_F(StrategyDetailRowsTest, PositionProfitsAndTheirNetAreAReadingOrADash) {
    struct Case {
        const char* Name;
        std::vector<std::optional<const char*>> Profits;  // none: not read
        bool Filled;
        // The first texts and tones belong to the first row; the net ones cover both rows.
        QString FirstText;
        FigureTone FirstTone;
        QString NetText;
        FigureTone NetTone;
    };
    const QString dash = QString::fromUtf8("—");
    // In the known case 17.90 - 22.50 = -4.60, and the sign is written before the currency. Zero
    // counts as Up and carries a plus, while a dash is Neutral, so colour too separates a zero
    // from a missing reading.
    const std::vector<Case> cases{
        {"known", {"17.90", "-22.50"}, true, "+$17.90", FigureTone::Up, "-$4.60", FigureTone::Down},
        {"not read", {std::nullopt, std::nullopt}, true, dash, FigureTone::Neutral, dash, FigureTone::Neutral},
        {"partly known", {"17.90", std::nullopt}, true, "+$17.90", FigureTone::Up, dash, FigureTone::Neutral},
        {"zero", {"0", "0"}, true, "+$0.00", FigureTone::Up, "+$0.00", FigureTone::Up},
        // A profit before the fill is no figure of the position.
        {"no fill", {"5", "5"}, false, dash, FigureTone::Neutral, dash, FigureTone::Neutral},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<PositionRow>> rows;
        // The sum starts as a known zero. Starting from an unread figure would turn every net into
        // a dash, because one unread term makes the whole sum unread.
        Figure net = Figure::Known(Decimal());
        for (const auto& profit : c.Profits) {
            auto row = std::make_unique<PositionRow>(BoundAccount(), PositionRow::Order{LegRole::LegA, "XAUUSD", "BUY", 2},
                                                     &settings);
            if (c.Filled) row->SetFill(D("2315.4"), D("0.1"));
            if (profit) row->SetPnl(Figure::Known(D(*profit)));
            // The figure itself, and not just its text, has to be unread before the fill: with 5
            // stored on both unfilled rows the net is a dash and not +$10.00.
            net += row->Pnl();
            rows.push_back(std::move(row));
        }
        EXPECT_EQ(rows.front()->PnlText(), c.FirstText) << c.Name;
        EXPECT_EQ(rows.front()->PnlTone(), c.FirstTone) << c.Name;
        // Positive means the Up tone, so an unread profit is not positive and a zero is.
        EXPECT_EQ(rows.front()->PnlIsPositive(), c.FirstTone == FigureTone::Up) << c.Name;
        EXPECT_EQ(Norv::Vorerev::App::FigureFormat::Money(net, Norv::Vorerev::App::FigureFormat::MoneySign::Signed),
                  c.NetText)
            << c.Name;
        EXPECT_EQ(Norv::Vorerev::App::FigureFormat::Tone(net), c.NetTone) << c.Name;
    }
    // A profit read late announces its text and colour.
    auto row = std::make_unique<PositionRow>(BoundAccount(), PositionRow::Order{LegRole::LegA, "XAUUSD", "BUY", 2},
                                             &settings);
    row->SetFill(D("2315.4"), D("0.1"));
    // Attached after the fill, so the recorded names come from the late profit and not from the
    // row's set-up.
    NotifyRecorder names(row.get());
    row->SetPnl(Figure::Known(D("-1")));
    EXPECT_TRUE(names.Names().contains("PnlText"));
    EXPECT_TRUE(names.Names().contains("PnlIsPositive"));
}

TEST_F(StrategyDetailRowsTest, PositionRowFilledTexts) {
    auto row = OpenedRow(&settings);
    EXPECT_EQ(row->PnlText(), "-$3.40");
    EXPECT_FALSE(row->PnlIsPositive());
    EXPECT_EQ(row->TicketText(), "#123456");
    EXPECT_EQ(row->LotText(), "0.10 lot");
    EXPECT_EQ(row->EntryText(), "2315.40");
    EXPECT_EQ(row->CurrentText(), "2316.00");
    EXPECT_EQ(row->SideLabel(), "LONG");
    EXPECT_TRUE(row->IsLong());
    // The helper sets no slippage, and a missing one is a dash rather than 0 pts.
    EXPECT_EQ(row->SlippageText(), Dash);
    EXPECT_TRUE(row->CanCloseAtBroker());
    EXPECT_EQ(row->AccountPrimaryDisplay(), "ICMarkets-Live07");
    EXPECT_EQ(row->AccountSubText(), "#5001 · IC Markets");
    EXPECT_EQ(row->Initial(), "I");
    EXPECT_EQ(row->Tint(), QColor("#3366FF"));

    // A break-even position is shown as a gain: plus sign and positive flag.
    row->SetPnl(Figure::Known(Decimal()));
    EXPECT_EQ(row->PnlText(), "+$0.00");
    EXPECT_TRUE(row->PnlIsPositive());

    // Filled, no quote read yet: no current price, never 0.00.
    auto unquoted = std::make_unique<PositionRow>(BoundAccount(), PositionRow::Order{LegRole::LegA, "XAUUSD", "BUY", 2},
                                                  &settings);
    unquoted->SetFill(D("2315.4"), D("0.1"));
    EXPECT_EQ(unquoted->EntryText(), "2315.40");
    EXPECT_EQ(unquoted->CurrentText(), Dash);
    EXPECT_EQ(unquoted->PnlText(), Dash);

    // The existing row is read again without being rebuilt, so its label has to follow the
    // settings it was given.
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(row->SideLabel(), settings.Translate("PtSideBuy"));
    // The comparison with the translation would also hold if both sides had stayed English; this
    // one shows that the label really changed.
    EXPECT_NE(row->SideLabel(), "LONG");
}

TEST_F(StrategyDetailRowsTest, PositionRowWithoutAFillOrTicket) {
    // Opened at its broker before the fill is in the ledger: no figures, but its ticket can
    // still be closed.
    PositionRow row(BoundAccount(), {LegRole::LegB, "EURUSD", "SELL", 5}, &settings);
    row.SetStatus("Opened");
    row.SetBrokerOrderId("77");
    // Lots without a price are not a fill, so even the lot text stays a dash although 0.1 is
    // stored.
    row.SetFill(std::nullopt, D("0.1"));
    // This would be 0.0001 / 0.00001 = 10 points on a filled row; without a fill it is not shown.
    row.SetSlippage(D("0.0001"), D("0.00001"));
    for (const QString& text : {row.LotText(), row.EntryText(), row.CurrentText(), row.PnlText(), row.SlippageText()}) {
        EXPECT_EQ(text, Dash);
    }
    EXPECT_TRUE(row.CanCloseAtBroker());
    // The order id 77 does not appear here, because the text is built from the ticket and that was
    // never set.
    EXPECT_EQ(row.TicketText(), QString::fromUtf8("#—"));
    EXPECT_EQ(row.SideLabel(), "SHORT");
    EXPECT_FALSE(row.IsLong());
    // The status is still "Opened", so the missing order id alone blocks the close.
    row.SetBrokerOrderId("");
    EXPECT_FALSE(row.CanCloseAtBroker()) << "nothing to name at the broker";
}

TEST_F(StrategyDetailRowsTest, EveryOpenLegWithATicketCanBeClosedFromItsRow) {
    struct Case {
        const char* Name;
        QString Status;
        QString OrderId;
        bool CanClose;
    };
    // A row can be closed when it has an order id and its status is not Closing, Closed or
    // OpenFailed. A text that names no status, such as the lower-case "opened", does not block the
    // close, so a leg that may still be open keeps its button.
    const Case cases[] = {
        {"opened", "Opened", "9", true},
        {"close refused", "CloseFailed", "9", true},
        {"partly filled", "PartiallyFilled", "9", true},
        {"changing TP/SL", "ModifyTpSlPending", "9", true},
        {"TP/SL change refused", "ModifyTpSlFailed", "9", true},
        {"unconfirmed with a ticket", "Unknown", "9", true},
        {"a text naming no status", "opened", "9", true},
        {"closing", "Closing", "9", false},
        {"answered with its ticket", "Submitted", "9", true},
        {"sent, no answer yet", "Submitted", "", false},
        {"closed", "Closed", "9", false},
        {"refused open", "OpenFailed", "9", false},
        {"no order id", "Opened", "", false},
        {"unconfirmed without a ticket", "Unknown", "", false},
    };
    for (const auto& c : cases) {
        PositionRow row(BoundAccount(), {LegRole::LegA, "EURUSD", "BUY", 5}, nullptr);
        row.SetStatus(c.Status);
        row.SetBrokerOrderId(c.OrderId);
        // The fill is the same in each case, so the result varies with the status and the order id
        // alone.
        row.SetFill(D("1.1"), D("0.1"));
        EXPECT_EQ(row.CanCloseAtBroker(), c.CanClose) << c.Name;
    }
}

TEST_F(StrategyDetailRowsTest, PositionRowSlippage) {
    struct Case {
        std::optional<const char*> Difference;
        std::optional<const char*> Point;
        QString Text;
        bool Improvement;
        bool Adverse;
    };
    // The points are difference / point: 0.00025 / 0.00001 = 25. A positive difference is adverse
    // and a negative one an improvement, written without its minus sign: -0.000025 gives 2.5. Zero
    // is neither, so both flags stay false while the text still shows 0 pts.
    const Case cases[] = {
        {"0.00025", "0.00001", "worse 25 pts", false, true},
        {"-0.000025", "0.00001", "improved 2.5 pts", true, false},
        {"0", "0.00001", "slip 0 pts", false, false},
        {"0.0001", std::nullopt, Dash, false, false}, // a difference without a point size
        {std::nullopt, "0.00001", Dash, false, false},
    };
    for (const auto& c : cases) {
        PositionRow row(BoundAccount(), {LegRole::LegA, "EURUSD", "BUY", 5}, &settings);
        row.SetFill(D("1.1"), D("0.1"));
        // Each value can be missing by itself, and either gap is enough to turn the text into a
        // dash.
        row.SetSlippage(c.Difference ? std::optional(D(*c.Difference)) : std::nullopt,
                        c.Point ? std::optional(D(*c.Point)) : std::nullopt);
        EXPECT_EQ(row.SlippageText(), c.Text);
        EXPECT_EQ(row.SlippageIsImprovement(), c.Improvement);
        EXPECT_EQ(row.SlippageIsAdverse(), c.Adverse);
    }
}

TEST_F(StrategyDetailRowsTest, PositionRowWithoutSettingsAndOnAnUnboundAccount) {
    // The account is unbound and has neither number nor names, and the side is "Buy" in mixed
    // case, so each text below shows a fallback.
    PositionRow row({false, "acc-9", "", "", "", "mt4", "#FF0000"}, {LegRole::None, "EURUSD", "Buy", 5}, nullptr);
    row.SetFill(D("1.1"), D("0.25"));
    // With no settings to translate it, the side is shown as it was given.
    EXPECT_EQ(row.SideLabel(), "Buy");
    EXPECT_FALSE(row.IsLong()); // the side is compared exactly
    EXPECT_EQ(row.LotText(), "0.25 lot");
    EXPECT_EQ(row.Initial(), "?");
    // The neutral grey replaces the #FF0000 that the account carries.
    EXPECT_EQ(row.Tint(), QColor(128, 128, 128));
    // A position row falls back to the account id here, where a quote row without names leaves its
    // primary text empty.
    EXPECT_EQ(row.AccountPrimaryDisplay(), "acc-9");
    // The id stands in the number's place, and the platform in upper case follows where a broker
    // name would be.
    EXPECT_EQ(row.AccountSubText(), "#acc-9 · MT4");
    EXPECT_FALSE(row.HasLegRole());
}

TEST_F(StrategyDetailRowsTest, PositionRowPlainStoresAndTheArm) {
    auto row = OpenedRow(&settings);
    NotifyRecorder recorder(row.get());
    row->SetInitial("Z");
    row->SetTint(QColor("#000000"));
    EXPECT_EQ(row->Initial(), "Z");
    // Both stores are silent, so a view that is already bound would not hear of them.
    EXPECT_TRUE(recorder.Names().isEmpty());
    row->SetIsCloseArmed(true);
    row->SetIsCloseArmed(true);
    // Setting the same value a second time announces nothing, so the name appears once.
    EXPECT_EQ(recorder.Names(), QStringList({"IsCloseArmed"}));
    recorder.Clear();
    row->SetStatus("Closing");
    // The row was armed when it left "Opened", yet IsCloseArmed is not among the names: the row
    // does not drop the arm itself. The two-step confirm that set it has to do so.
    EXPECT_EQ(recorder.Names(), QStringList({"CanCloseAtBroker", "StatusText"}));
}

TEST_F(StrategyDetailRowsTest, PlanBasisFromBothLegs) {
    // Leg A quotes 100.00 / 100.10, leg B bids so that (B bid - A ask) / 0.01 is the case.
    struct Case {
        const char* BidB;
        QString LongText;
        bool LongPositive;
    };
    // The basis is rounded to whole points with ties to even, unlike the spread: (100.125 -
    // 100.10) / 0.01 = 2.5 shows +2p, while a spread of 12.5 shows 13p.
    const Case cases[] = {
        {"100.226", "+13p", true},  // 12.6
        {"100.068", "-3p", false},  // -3.2
        {"100.097", "+0p", false},  // -0.3: the text follows the rounded value, the colour the unrounded one
        {"100.125", "+2p", true},   // 2.5 ties to even
        {"100.135", "+4p", true},   // 3.5 ties to even
    };
    for (const auto& c : cases) {
        ManualEntryPanel panel(&settings, [](HedgingDirection) -> QCoro::Task<bool> { co_return true; }, [] { return true; });
        QuoteRow a(LegRole::LegA, QuoteAccount(), 3);
        QuoteRow b(LegRole::LegB, QuoteAccount(), 3);
        a.ApplyTick(D("100.00"), D("100.10"), D("0.01"), Instant::FromUtc(2025, 3, 1));
        // Leg B's ask is the same in each case, so the opposite plan has to stay at -30p while the
        // bid moves.
        b.ApplyTick(D(c.BidB), D("100.3"), D("0.01"), Instant::FromUtc(2025, 3, 1));
        panel.UpdateBasis(a, b, D("0.01"));
        EXPECT_EQ(panel.ALongBShort()->BasisText(), c.LongText) << c.BidB;
        EXPECT_EQ(panel.ALongBShort()->IsPositive(), c.LongPositive) << c.BidB;
        // A bid 100.00 - B ask 100.30 = -30 points.
        EXPECT_EQ(panel.AShortBLong()->BasisText(), "-30p");
        EXPECT_FALSE(panel.AShortBLong()->IsPositive());
    }
}

TEST_F(StrategyDetailRowsTest, PlanWithoutABasis) {
    ManualEntryPanel panel(&settings, [](HedgingDirection) -> QCoro::Task<bool> { co_return true; }, [] { return true; });
    QuoteRow a(LegRole::LegA, QuoteAccount(), 3);
    QuoteRow b(LegRole::LegB, QuoteAccount(), 3);
    a.ApplyTick(D("1"), D("1"), D("0.01"), Instant::FromUtc(2025, 3, 1));
    panel.UpdateBasis(a, b, D("0.01")); // leg B has no tick yet
    // Leg A is passed on both sides so that each has a tick, which leaves the zero point size as
    // the sole reason for having no basis.
    panel.UpdateBasis(a, a, Decimal()); // no point size
    for (ManualEntryPlan* plan : {panel.ALongBShort(), panel.AShortBLong()}) {
        // A missing basis reads as a dash, which sets it apart from a real basis of zero, shown as
        // +0p.
        EXPECT_EQ(plan->BasisText(), Dash);
        EXPECT_FALSE(plan->IsPositive());
        EXPECT_FALSE(plan->HasBasis());
    }
    // The first basis announces the flag and the text once more.
    NotifyRecorder recorder(panel.ALongBShort());
    // Zero is a valid basis: it raises HasBasis and gets a plus sign, but it is not positive.
    panel.ALongBShort()->UpdateBasis(D("0"));
    // BasisText comes again after HasBasis because the text is a dash for as long as the flag is
    // false.
    EXPECT_EQ(recorder.Names(), QStringList({"BasisText", "IsPositive", "HasBasis", "BasisText"}));
    EXPECT_EQ(panel.ALongBShort()->BasisText(), "+0p");
    // -12.4 rounds to the nearest whole point, -12.
    panel.ALongBShort()->UpdateBasis(D("-12.4"));
    EXPECT_EQ(panel.ALongBShort()->BasisText(), "-12p");
}

TEST_F(StrategyDetailRowsTest, PlanCaptionsFollowTheLanguage) {
    ManualEntryPanel panel(&settings, [](HedgingDirection) -> QCoro::Task<bool> { co_return true; }, [] { return true; });
    EXPECT_EQ(panel.ALongBShort()->PlanLabel(), QString::fromUtf8("A long · B short"));
    EXPECT_EQ(panel.ALongBShort()->ButtonLabel(), "A long / B short");
    EXPECT_EQ(panel.AShortBLong()->ButtonLabel(), "A short / B long");
    // Attached before the switch, so it shows that one language change announces each caption
    // once, without any call on the panel.
    NotifyRecorder recorder(panel.AShortBLong());
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(recorder.Count("PlanLabel"), 1);
    EXPECT_EQ(recorder.Count("ButtonLabel"), 1);
    EXPECT_EQ(panel.AShortBLong()->ButtonLabel(), settings.Translate("InManualBtnAShortBLong"));

    ManualEntryPlan bare(HedgingDirection::ALongBShort, nullptr);
    // With no settings to translate it, the caption is the translation key itself.
    EXPECT_EQ(bare.PlanLabel(), "InManualPlanALongBShort");
}

// A quote ages on the screen's beat: fresh up to the stale age, stale past it with its age, and
// fresh again the moment it arrives again; only a change is announced.
TEST_F(StrategyDetailRowsTest, AQuoteRowIsStaleOnlyPastTheStaleAgeUntilItArrivesAgain) {
    using Norv::Base::TimeSpan;
    const Instant t0 = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
    QuoteRow row(LegRole::LegB, QuoteAccount(), 2, nullptr, &settings);
    // An hour passes on a row that has had no tick. Age counts from the quote's own time, so there
    // is nothing to measure.
    row.AgeTo(t0 + TimeSpan::FromHours(1));
    EXPECT_FALSE(row.IsStale()) << "no quote yet: nothing to be stale";
    EXPECT_EQ(row.AgeText(), "");
    row.ApplyTick(D("2315.40"), D("2315.52"), D("0.01"), t0);
    struct Case {
        const char* Name;
        TimeSpan Age;
        bool Stale;
        QString AgeText;
    };
    // The limit of 45 s still counts as fresh, and one millisecond more is stale. The text drops
    // the fraction, so 45.001 s reads "45 s old", and three minutes are given in minutes.
    const std::vector<Case> cases{
        {"fresh", TimeSpan::FromSeconds(1), false, ""},
        {"exactly 45 s", TimeSpan::FromSeconds(45), false, ""},
        {"45.001 s", TimeSpan::FromMilliseconds(45'001), true, "45 s old"},
        {"52 s", TimeSpan::FromSeconds(52), true, "52 s old"},
        {"three minutes", TimeSpan::FromMinutes(3), true, "3 min old"},
    };
    for (const auto& c : cases) {
        // The same row goes through the cases in rising age, so it turns stale once and stays so
        // to the end of the loop.
        row.AgeTo(t0 + c.Age);
        EXPECT_EQ(row.IsStale(), c.Stale) << c.Name;
        EXPECT_EQ(row.AgeText(), c.AgeText) << c.Name;
        EXPECT_EQ(row.BidText(), "2315.40") << c.Name << ": the price stays, marked";
    }
    NotifyRecorder names(&row);
    // The last beat was at t0 + 3 min and the tick carries that same time, so its age is zero. The
    // mark goes without another AgeTo.
    row.ApplyTick(D("2315.60"), D("2315.70"), D("0.01"), t0 + TimeSpan::FromMinutes(3));
    EXPECT_FALSE(row.IsStale()) << "a quote that arrives again is fresh at once";
    EXPECT_EQ(row.AgeText(), "");
    EXPECT_EQ(names.Count("IsStale"), 1);
    EXPECT_EQ(names.Count("AgeText"), 1);
    names.Clear();
    // Ten seconds after the new tick the row is still fresh, so neither the flag nor the text
    // changes.
    row.AgeTo(t0 + TimeSpan::FromMinutes(3) + TimeSpan::FromSeconds(10));
    EXPECT_EQ(names.Count("IsStale"), 0) << "only a change is announced";
    EXPECT_EQ(names.Count("AgeText"), 0);
    // Built without settings: the stale flag needs only the times, while the text needs a
    // translator.
    QuoteRow silent(LegRole::LegA, QuoteAccount(), 2);
    silent.ApplyTick(D("1"), D("2"), D("0.01"), t0);
    silent.AgeTo(t0 + TimeSpan::FromMinutes(1));
    EXPECT_TRUE(silent.IsStale());
    EXPECT_EQ(silent.AgeText(), "") << "no translator, no text; the mark stays";
}

// A leg is as fresh as the older of its broker's profit and its current price, each read with a
// quote (or a broker read); one that does not age never makes it stale.
TEST_F(StrategyDetailRowsTest, APositionRowIsStaleWhenItsProfitOrItsPriceIs) {
    using Norv::Base::TimeSpan;
    const Instant t0 = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
    struct Case {
        const char* Name;
        // A missing age makes the loop store the value without a reading time, and such a value is
        // left out when the row's age is worked out.
        std::optional<TimeSpan> ProfitAge;  // none: a profit that does not age
        std::optional<TimeSpan> PriceAge;
        bool Stale;
        QString AgeText;
    };
    // Returns an optional so that whole seconds and nullopt can stand side by side in the table.
    const auto s = [](int seconds) { return std::optional<TimeSpan>(TimeSpan::FromSeconds(seconds)); };
    // Either value past 45 s is enough to mark the row, and the larger age is the one shown: 50 s
    // and 70 s give "70 s old". One that does not age leaves the decision to the other.
    const std::vector<Case> cases{
        {"both fresh", s(10), s(2), false, ""},
        {"both exactly 45 s", s(45), s(45), false, ""},
        {"profit 45.001 s", TimeSpan::FromMilliseconds(45'001), s(1), true, "45 s old"},
        {"price 60 s", s(3), s(60), true, "60 s old"},
        {"both stale: the older's age", s(50), s(70), true, "70 s old"},
        {"a profit that does not age", std::nullopt, s(5), false, ""},
        {"nothing ages", std::nullopt, std::nullopt, false, ""},
    };
    const Instant now = t0 + TimeSpan::FromMinutes(5);
    for (const auto& c : cases) {
        auto row = OpenedRow(&settings);
        // Read carries the time of the reading and Known carries none. Each time is now minus the
        // case's age, so the ages come out exactly when the row is aged to now.
        row->SetPnl(c.ProfitAge ? Figure::Read(D("-3.4"), now - *c.ProfitAge) : Figure::Known(D("-3.4")));
        row->SetCurrentPrice(D("2316"), c.PriceAge ? std::optional<Instant>(now - *c.PriceAge) : std::nullopt);
        // The readings may already be old, but the row has had no beat to compare them with.
        EXPECT_FALSE(row->IsStale()) << c.Name << ": before the first beat";
        row->AgeTo(now);
        EXPECT_EQ(row->IsStale(), c.Stale) << c.Name;
        EXPECT_EQ(row->AgeText(), c.AgeText) << c.Name;
        EXPECT_EQ(row->PnlText(), "-$3.40") << c.Name << ": the figure stays, marked";
    }
    // A fresh reading clears the mark at once and says so.
    auto row = OpenedRow(&settings);
    // The helper set the price without a time, so the profit alone decides the age here.
    row->SetPnl(Figure::Read(D("-3.4"), t0));
    row->AgeTo(t0 + TimeSpan::FromSeconds(52));
    ASSERT_TRUE(row->IsStale());
    NotifyRecorder names(row.get());
    // The new reading has the time of the last beat, so its age is zero and the setter clears the
    // mark without waiting for the next beat.
    row->SetPnl(Figure::Read(D("-3.1"), t0 + TimeSpan::FromSeconds(52)));
    EXPECT_FALSE(row->IsStale());
    EXPECT_EQ(names.Count("IsStale"), 1);
    EXPECT_EQ(names.Count("AgeText"), 1);
    // The age follows the language.
    row->SetPnl(Figure::Read(D("-3.1"), t0));
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(row->AgeText(), "52 秒前");
}

TEST_F(StrategyDetailRowsTest, BindableSurfaces) {
    using Norv::Testing::PropertyExpectation;
    QuoteRow quote(LegRole::LegA, QuoteAccount(), 2);
    // Short names for the tables below: access first, then whether a change is announced. Constant
    // entries, such as the leg flags and account names, are fixed when the row is built.
    const auto ro = PropertyAccess::ReadOnly;
    const auto rw = PropertyAccess::ReadWrite;
    const auto c = PropertyNotify::Constant;
    const auto n = PropertyNotify::Notify;
    ExpectPropertySurface(quote, {{"IsLegA", "bool", ro, c}, {"IsLegB", "bool", ro, c}, {"IsLegC", "bool", ro, c},
                                  {"RoleLabel", "QString", ro, c}, {"Initial", "QString", rw, n},
                                  {"Tint", "QColor", rw, n}, {"AccountPrimaryDisplay", "QString", ro, c},
                                  {"SubText", "QString", ro, c}, {"LatencyText", "QString", ro, n},
                                  {"BidText", "QString", ro, n}, {"AskText", "QString", ro, n},
                                  {"SpreadText", "QString", ro, n}, {"IsStale", "bool", ro, n},
                                  {"AgeText", "QString", ro, n}});
    // The availability callback is left empty, as the test looks at the properties and runs no
    // command.
    ManualEntryPanel panel(&settings, [](HedgingDirection) -> QCoro::Task<bool> { co_return true; }, {});
    // Types are given as text, so pointer and enum types are written with their full namespace.
    // Renaming a property or changing its type means changing its entry here as well.
    ExpectPropertySurface(panel, {{"ALongBShort", "Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPlan*", rw, n},
                                  {"AShortBLong", "Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPlan*", rw, n}});
    ExpectPropertySurface(*panel.ALongBShort(),
                          {{"PlanLabel", "QString", ro, n}, {"ButtonLabel", "QString", ro, n},
                           {"IsPositive", "bool", rw, n}, {"BasisText", "QString", ro, n},
                           {"IsStale", "bool", ro, n}, {"OpenCommand", "Norv::Vorerev::App::CommandBase*", rw, n}});
    auto row = OpenedRow(&settings);
    std::vector<PropertyExpectation> position = {
        {"IsLegA", "bool", ro, c}, {"IsLegB", "bool", ro, c}, {"IsLegC", "bool", ro, c},
        {"HasLegRole", "bool", ro, c}, {"Initial", "QString", rw, n}, {"Tint", "QColor", rw, n},
        {"AccountPrimaryDisplay", "QString", ro, c}, {"AccountSubText", "QString", ro, c},
        {"PnlText", "QString", ro, n}, {"PnlIsPositive", "bool", ro, n},
        {"PnlTone", "Norv::Vorerev::App::FigureTone", ro, n}, {"IsLong", "bool", ro, c},
        {"SideLabel", "QString", ro, n}, {"TicketText", "QString", ro, n}, {"LotText", "QString", ro, n},
        {"EntryText", "QString", ro, n}, {"CurrentText", "QString", ro, n}, {"SlippageText", "QString", ro, n},
        {"SlippageIsImprovement", "bool", ro, n}, {"SlippageIsAdverse", "bool", ro, n},
        {"CanCloseAtBroker", "bool", ro, n}, {"StatusText", "QString", ro, n}, {"StatusNote", "QString", ro, n},
        {"NeedsAttention", "bool", ro, n},
        {"IsCloseArmed", "bool", rw, n}, {"IsStale", "bool", ro, n}, {"AgeText", "QString", ro, n}};
    // A property added to the row belongs in this table too, with its type, access and
    // notification.
    ExpectPropertySurface(*row, position);
}

} // namespace
