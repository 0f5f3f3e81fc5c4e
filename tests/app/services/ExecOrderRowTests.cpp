/*
 * Checks the texts, flags and change signals that one row of the execution log derives from its
 * stored order. Most tests take a sample leg, change a few fields, build a row from it and compare
 * what the row shows. Without a translator the row falls back to built-in English; with one it
 * takes texts and date forms from that language. The clock and time zone are pinned, so local
 * times and day names can be compared literally.
 */
#include "HistoryRowTestSupport.h"

#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::App::Services::Testing;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Testing::FakeTranslator;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::Engine::OrderStatus;

// The true minus sign, used in point texts. Dollar amounts are expected with the plain hyphen
// instead, so the two are not interchangeable in comparisons.
const QString Minus = QStringLiteral("\u2212");

class ExecOrderRowTest : public PinnedZoneTest {
protected:
    // Leaves the row on its built-in texts when no translator is given. The translator is passed
    // as a plain pointer, so it has to outlive the row.
    std::unique_ptr<ExecOrderRow> Row(const ExecOrderDto& dto, const Norv::Vorerev::App::ITranslator* settings = nullptr) {
        std::unique_ptr<ExecOrderRow> row(ExecOrderRow::FromDto(dto, Clock));
        if (settings) {
            row->SetSettings(settings);
            // Follows the new translator so that the row refreshes its texts for that language.
            row->OnLanguageChanged();
        }
        return row;
    }
};

TEST_F(ExecOrderRowTest, TheSharedFormattersGiveTheirFallbackTexts) {
    // The second argument asks for a plus sign on gains. Zero gets no sign either way, and a loss
    // shows its minus even without the flag.
    EXPECT_EQ(ExecOrderRow::FormatPoints(Dec("2.5"), true, nullptr), "+2.5 pts");
    EXPECT_EQ(ExecOrderRow::FormatPoints(Dec("-3"), true, nullptr), Minus + "3 pts");
    EXPECT_EQ(ExecOrderRow::FormatPoints(Dec("0"), true, nullptr), "0 pts");
    // Trailing zeros are dropped.
    EXPECT_EQ(ExecOrderRow::FormatPoints(Dec("4.00"), false, nullptr), "4 pts");
    EXPECT_EQ(ExecOrderRow::FormatPoints(Dec("-4"), false, nullptr), Minus + "4 pts");
    EXPECT_EQ(ExecOrderRow::FormatPoints(Dec("2.345"), false, nullptr), "2.35 pts") << "formats round half away";

    const std::optional<Norv::Base::Decimal> none;
    // Without a given point size the symbol decides: 0.00012 / 0.00001 = 12 for EURUSD, 0.012 /
    // 0.01 = 1.2 for USDJPY and 0.35 / 0.01 = 35 for XAUUSD.
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.00012"), "EURUSD", none), Dec("12"));
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.012"), "USDJPY", none), Dec("1.2"));
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.35"), "XAUUSD", none), Dec("35"));
    // A given point size takes precedence: 0.35 / 0.1 = 3.5.
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.35"), "XAUUSD", Dec("0.1")), Dec("3.5"));
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.35"), "XAUUSD", Dec("0")), Dec("35")) << "0 is no point size";
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.00012"), "usdjpy", none), Dec("12")) << "only upper-case JPY";
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.000125"), "EURUSD", none), Dec("12.5"));
    // The quotient 0.125 is rounded to two decimals as a number, giving 0.12, while the text
    // formatter above turns 2.345 into 2.35. The two roundings differ on ties.
    EXPECT_EQ(ExecOrderRow::ToSymbolPoints(Dec("0.00000125"), "EURUSD", none), Dec("0.12")) << "ties to even";

    // Zero counts as a gain here and gets the plus sign, unlike in the point texts.
    EXPECT_EQ(ExecOrderRow::FormatSignedDollar(Dec("0")), "+$0.00");
    EXPECT_EQ(ExecOrderRow::FormatSignedDollar(Dec("-12.5")), QStringLiteral("-$12.50"));
    EXPECT_EQ(ExecOrderRow::FormatSignedDollar(Dec("1.005")), "+$1.01") << "formats round half away";

    struct Price {
        const char* symbol;
        const char* px;
        const char* text;
    };
    // Prices are rounded or padded to the decimals of their symbol: two for USDJPY and XAGUSD,
    // five for EURUSD and XPTUSD. The short names "JPY" and "XA" get two.
    for (const Price& p : {Price{"USDJPY", "156.123", "156.12"}, Price{"EURUSD", "1.1", "1.10000"},
                           Price{"XAGUSD", "24.5", "24.50"}, Price{"XPTUSD", "950.1", "950.10000"},
                           Price{"JPY", "1.234", "1.23"}, Price{"XA", "1.234", "1.23"}}) {
        ExecOrderDto dto = MakeLeg();
        dto.Symbol = p.symbol;
        dto.Px = Dec(p.px);
        EXPECT_EQ(Row(dto)->PxText(), p.text) << p.symbol;
    }
}

TEST_F(ExecOrderRowTest, SlippageTextsFollowTheSignOfThePoints) {
    struct Case {
        const char* slip;
        bool has;
        QString text, inlineText, signal;
        bool adverse, improvement;
    };
    // A positive slip is a worse price and a negative one a better price. The last two cases share
    // the value 0: a measured zero reads "0 pts", while an unmeasured slip shows a dash.
    for (const Case& c : {Case{"0.00012", true, "+12 pts", "worse 12 pts", "ADV", true, false},
                          Case{"-0.00005", true, Minus + "5 pts", "improved 5 pts", "FAV", false, true},
                          Case{"0", true, "0 pts", "slip 0 pts", "", false, false},
                          Case{"0", false, "—", "—", "", false, false}}) {
        ExecOrderDto dto = MakeLeg();
        dto.Symbol = "EURUSD";
        dto.Slip = Dec(c.slip);
        dto.HasSlippage = c.has;
        const auto row = Row(dto);
        EXPECT_EQ(row->SlipText(), c.text) << c.slip;
        EXPECT_EQ(row->SlipPipText(), c.text) << c.slip;
        EXPECT_EQ(row->SlipInlineText(), c.inlineText) << c.slip;
        EXPECT_EQ(row->SlipSignalText(), c.signal) << c.slip;
        EXPECT_EQ(row->SlipIsAdverse(), c.adverse) << c.slip;
        EXPECT_EQ(row->SlipIsImprovement(), c.improvement) << c.slip;
        // There is a signal only for a slip that is clearly one way or the other, so neither kind
        // of zero has one.
        EXPECT_EQ(row->HasSlipSignal(), c.adverse || c.improvement) << c.slip;
    }
}

TEST_F(ExecOrderRowTest, TranslatedTextsUseTheLanguageTableAndItsCulture) {
    FakeTranslator zh;
    zh.UseChinese(true);
    zh.Set("ExecLogPointsFmt", "{0} 点");
    // The placeholder takes the finished points text, not the bare number: 12 becomes "12 点",
    // which then becomes "劣 12 点".
    zh.Set("ExecLogSlipAdverseFmt", "劣 {0}");
    zh.Set("ExecLogSlipAdverseTag", "劣");
    zh.Set("OrderSideSell", "卖出");
    zh.Set("ExecLogTicketLabel", "订单 ");
    zh.Set("LegStateClosed", "已平仓");
    zh.Set("ExecLogStepCloseConfirmed", "平仓确认");
    ExecOrderDto dto = MakeLeg("9001");
    dto.Symbol = "EURUSD";
    dto.Side = ExecSide::Sell;
    dto.Slip = Dec("0.00012");
    dto.HasSlippage = true;
    dto.Route = "ECN";
    const auto row = Row(dto, &zh);
    EXPECT_EQ(row->SlipText(), "+12 点");
    EXPECT_EQ(row->SlipInlineText(), "劣 12 点");
    EXPECT_EQ(row->SlipSignalText(), "劣");
    EXPECT_EQ(row->SideText(), "卖出");
    // The word "lot" does not come from the table: there is no entry for it, yet no key shows in
    // its place.
    EXPECT_EQ(row->SideLotText(), "卖出 · 0.10 lot");
    EXPECT_EQ(row->OrderMetaText(), "订单 #9001 · MARKET · IOC · ECN");
    EXPECT_EQ(row->StatusText(), "已平仓");
    EXPECT_EQ(row->FinalStepLabel(), "平仓确认");

    // A key the table lacks shows the key itself, as Translate does.
    FakeTranslator empty;
    EXPECT_EQ(Row(dto, &empty)->StatusText(), "LegStateClosed");

    // With no translator at all the built-in English appears, which differs from a translator
    // whose table is empty.
    const auto plain = Row(MakeLeg("9001"));
    EXPECT_EQ(plain->OrderMetaText(), "Ticket #9001 · MARKET · IOC") << "the route \"—\" is left out";
    EXPECT_EQ(plain->SideText(), "BUY");
    EXPECT_EQ(plain->StatusText(), "closed");
}

TEST_F(ExecOrderRowTest, TimesAreLocalAndDatesAreLocalDaysInTheSettingsCulture) {
    FakeTranslator en;
    // Only the word for today is set, so yesterday shows its key further down.
    en.Set("ExecLogDateToday", "Today!");
    FakeTranslator zh;
    zh.UseChinese(true);
    zh.Set("ExecLogDateToday", "今天");
    zh.Set("ExecLogDateYesterday", "昨天");
    const Instant now = Clock->GetUtcNow();  // 2024-03-05 09:00 local

    // The added 1,234,567 ticks of 100 ns are 123.4567 ms, shown as .123. The hour moves from
    // 20:30 UTC to 04:30 on the next local day.
    EXPECT_EQ(ExecOrderRow::FormatTime(Instant::FromUtcTicks(Instant::FromUtc(2024, 3, 4, 20, 30, 0).UtcTicks() + 1'234'567)),
              "04:30:00.123");
    struct Case {
        Instant at;
        QString invariant, en, zh;
    };
    // The pinned zone is eight hours ahead of UTC, so 15:59:59 UTC is the last second of a local
    // day. Older days show month and day without a year, even for a date in the previous year.
    for (const Case& c : {
             // 17:00 UTC on the 4th is already the 5th here.
             Case{Instant::FromUtc(2024, 3, 4, 17, 0, 0), "Today", "Today!", "今天"},
             Case{Instant::FromUtc(2024, 3, 4, 15, 59, 59), "Yesterday", "ExecLogDateYesterday", "昨天"},
             Case{Instant::FromUtc(2024, 3, 3, 15, 59, 59), "Mar 3", "Mar 3", "3月 3"},
             Case{Instant::FromUtc(2023, 12, 25, 4, 0, 0), "Dec 25", "Dec 25", "12月 25"},
         }) {
        EXPECT_EQ(ExecOrderRow::FormatDate(c.at, nullptr, now), c.invariant) << c.at;
        EXPECT_EQ(ExecOrderRow::FormatDate(c.at, &en, now), c.en) << c.at;
        EXPECT_EQ(ExecOrderRow::FormatDate(c.at, &zh, now), c.zh) << c.at;
    }

    ExecOrderDto dto = MakeLeg();
    dto.Created = Instant::FromUtc(2024, 3, 4, 1, 2, 3, 45);
    const auto row = Row(dto);
    EXPECT_EQ(row->TimeText(), "09:02:03.045");
    EXPECT_EQ(row->DateText(), "Yesterday");
    // Now the 6th, which makes the 4th two days old, so the row shows a date instead of
    // "Yesterday" without having been told of any change.
    Clock->Advance(TimeSpan::FromDays(1));
    EXPECT_EQ(row->DateText(), "Mar 4") << "today comes from the clock on every read";
}

TEST_F(ExecOrderRowTest, ProfitAndNetShowOnlyForAFilledOrderWithAStoredProfit) {
    struct Case {
        const char* name;
        OrderStatus status;
        bool hasPnl;
        bool fees;
        QString pnl, net, commission;
    };
    // Fees are stored with their sign and added: 15.00 - 0.70 = 14.30. Without a fee breakdown the
    // net equals the profit, and the commission shows a dash.
    for (const Case& c : {
             Case{"closed with profit and fees", OrderStatus::Closed, true, true, "+$15.00", "+$14.30", QStringLiteral("-$0.70")},
             Case{"closed with profit, no fees", OrderStatus::Closed, true, false, "+$15.00", "+$15.00", "—"},
             // No stored profit: the ledger cannot give a dollar figure (no contract size).
             Case{"closed without profit", OrderStatus::Closed, false, true, "—", "—", QStringLiteral("-$0.70")},
             Case{"pending", OrderStatus::Pending, true, true, "—", "—", QStringLiteral("-$0.70")},
             Case{"sent", OrderStatus::Submitted, true, true, "—", "—", QStringLiteral("-$0.70")},
             Case{"refused", OrderStatus::OpenFailed, true, true, "—", "—", QStringLiteral("-$0.70")},
             // A refused close leaves the leg open with what its broker booked so far.
             Case{"close refused", OrderStatus::CloseFailed, true, true, "+$15.00", "+$14.30", QStringLiteral("-$0.70")},
         }) {
        ExecOrderDto dto = MakeLeg();
        dto.Status = c.status;
        dto.Pnl = Norv::Vorerev::App::Figure::When(c.hasPnl, Dec("15.00"));
        dto.HasFeeBreakdown = c.fees;
        // Kept at zero when there is no breakdown, so the net is not changed by a fee the row does
        // not show.
        dto.Commission = c.fees ? Dec("-0.70") : Dec("0");
        const auto row = Row(dto);
        EXPECT_EQ(row->PnlText(), c.pnl) << c.name;
        EXPECT_EQ(row->NetText(), c.net) << c.name;
        EXPECT_EQ(row->CommissionText(), c.commission) << c.name;
        // With a breakdown, a swap of zero is a known figure and is shown as such; without one it
        // is unknown and shows a dash.
        EXPECT_EQ(row->SwapText(), c.fees ? QStringLiteral("+$0.00") : QStringLiteral("—")) << c.name;
        // The dash of a profit not shown is neutral: neither up nor down.
        EXPECT_EQ(row->PnlIsPositive(), c.pnl != "—") << c.name << ": 0 and above when shown";
        EXPECT_FALSE(row->PnlIsNegative()) << c.name;
    }
    ExecOrderDto loss = MakeLeg();
    loss.Pnl = Norv::Vorerev::App::Figure::Known(Dec("-3.10"));
    EXPECT_TRUE(Row(loss)->PnlIsNegative());
    EXPECT_FALSE(Row(loss)->NetIsPositive());
}

// An open leg shows the live figure it is given, announced once per change, and its booked one
// again once no live figure is held; a leg no longer open keeps what its broker booked.
TEST_F(ExecOrderRowTest, AnOpenLegShowsItsLiveProfitAndAClosedOneWhatItsBrokerBooked) {
    using Norv::Vorerev::App::Figure;
    struct Case {
        const char* name;
        OrderStatus status;
        bool booked;
        QString live, after;  // shown with a live loss of 3.10, and once the live figure is gone
    };
    // Opened, partly filled and close-refused legs take the live figure. For the other statuses
    // the row ignores it and shows the booked profit, or a dash if none is stored.
    for (const Case& c : {
             Case{"open", OrderStatus::Opened, false, "-$3.10", "—"},
             Case{"close refused, part booked", OrderStatus::CloseFailed, true, "-$3.10", "+$15.00"},
             Case{"partly open", OrderStatus::PartiallyFilled, false, "-$3.10", "—"},
             Case{"closed", OrderStatus::Closed, true, "+$15.00", "+$15.00"},
             Case{"closed without its figures", OrderStatus::Closed, false, "—", "—"},
             Case{"refused", OrderStatus::OpenFailed, false, "—", "—"},
         }) {
        ExecOrderDto dto = MakeLeg();
        dto.Status = c.status;
        dto.Pnl = Figure::When(c.booked, Dec("15.00"));
        const auto row = Row(dto);
        // Attached before the first live figure so that its announcement is counted.
        QSignalSpy changed(row.get(), &ExecOrderRow::LiveProfitChanged);
        row->SetLiveProfit(Figure::Read(Dec("-3.10"), Clock->GetUtcNow()));
        EXPECT_EQ(row->PnlText(), c.live) << c.name;
        EXPECT_EQ(row->PnlIsNegative(), c.live.startsWith('-')) << c.name;
        // Same amount, read one second later: only the time differs, so no second signal is due.
        row->SetLiveProfit(Figure::Read(Dec("-3.10"), Clock->GetUtcNow() + TimeSpan::FromSeconds(1)));
        // Where both expected texts are equal, the leg ignored the live figure and has nothing to
        // announce.
        EXPECT_EQ(changed.count(), c.live == c.after ? 0 : 1) << c.name << ": the same figure read again changes no text";
        // An empty figure withdraws the live one, and the booked profit or the dash returns.
        row->SetLiveProfit(Figure());
        EXPECT_EQ(row->PnlText(), c.after) << c.name;
    }
}

TEST_F(ExecOrderRowTest, LifecycleStepsFollowTheStatusAndTheStoredTimes) {
    const Instant submitted = MakeLeg().Created;
    const auto local = [](const Instant& at) { return ExecOrderRow::FormatTime(at); };

    ExecOrderDto pending = MakeLeg();
    pending.Status = OrderStatus::Pending;
    // A fill time is stored although the order is pending; the dashes below show that the status
    // decides and the number is ignored.
    pending.FillMs = 40;
    const auto pendingRow = Row(pending);
    EXPECT_EQ(pendingRow->FinalStepLabel(), "Pending");
    EXPECT_EQ(pendingRow->OpenConfirmedTime(), "—");
    EXPECT_EQ(pendingRow->OpenConfirmedOffsetText(), "—");
    EXPECT_EQ(pendingRow->FinalStepTime(), "—");
    EXPECT_FALSE(pendingRow->FinalStepIsFailure());

    ExecOrderDto filled = MakeLeg();
    filled.Status = OrderStatus::Opened;
    filled.FillMs = 37;
    const auto filledRow = Row(filled);
    EXPECT_EQ(filledRow->SubmittedTime(), local(submitted));
    // With no stored confirmation time the fill is placed 37 ms after the order was created.
    EXPECT_EQ(filledRow->FilledTime(), local(submitted + TimeSpan::FromMilliseconds(37)));
    EXPECT_EQ(filledRow->OpenConfirmedOffsetText(), "+37ms");
    EXPECT_EQ(filledRow->FinalStepLabel(), "Open confirmed");
    EXPECT_EQ(filledRow->FinalStepLabelUpper(), "OPEN CONFIRMED");
    EXPECT_EQ(filledRow->FinalStepOffsetText(), "+37ms");
    EXPECT_EQ(filledRow->CloseSubmittedOffsetText(), "—");
    EXPECT_EQ(filledRow->CloseConfirmedOffsetText(), "—");

    ExecOrderDto closed = filled;
    closed.Status = OrderStatus::Closed;
    // A stored confirmation wins over the fill time, so the offset becomes 20 ms instead of 37.
    closed.OpenConfirmedAt = submitted + TimeSpan::FromMilliseconds(20);
    closed.CloseSubmittedAt = submitted + TimeSpan::FromSeconds(60);
    // Close offsets count from the close request, not from the order's creation, or this would
    // read about 60 seconds. The 12.5 ms are a tie and round to the even 12.
    closed.CloseConfirmedAt = *closed.CloseSubmittedAt + TimeSpan::FromTicks(125'000);  // 12.5 ms
    closed.ClosePrice = Dec("2001.25");
    const auto closedRow = Row(closed);
    EXPECT_EQ(closedRow->OpenConfirmedOffsetText(), "+20ms");
    EXPECT_EQ(closedRow->CloseSubmittedOffsetText(), "+0ms");
    EXPECT_EQ(closedRow->CloseConfirmedOffsetText(), "+12ms") << "ties to even";
    EXPECT_EQ(closedRow->FinalStepTime(), local(*closed.CloseConfirmedAt));
    EXPECT_EQ(closedRow->FinalStepOffsetText(), "+12ms");
    EXPECT_EQ(closedRow->PriceRangeText(), "2000.50 → 2001.25");
    EXPECT_EQ(closedRow->FinalStepLabel(), "Close confirmed");

    ExecOrderDto closedWithoutSubmit = closed;
    closedWithoutSubmit.CloseSubmittedAt.reset();
    // With no request time to count from, the confirmation becomes its own starting point and the
    // offset is zero.
    EXPECT_EQ(Row(closedWithoutSubmit)->CloseConfirmedOffsetText(), "+0ms");

    ExecOrderDto rejected = MakeLeg();
    rejected.Status = OrderStatus::OpenFailed;
    const auto rejectedRow = Row(rejected);
    EXPECT_EQ(rejectedRow->FinalStepLabel(), "Rejected");
    EXPECT_TRUE(rejectedRow->FinalStepIsFailure());
    EXPECT_EQ(rejectedRow->StatusKind(), BadgeKind::Rejected);
    EXPECT_EQ(rejectedRow->StatusText(), "rejected");
}

TEST_F(ExecOrderRowTest, AccountTextsPreferTheServerAndFallBackToTheAccountId) {
    const auto full = Row(MakeLeg());
    EXPECT_EQ(full->AccountPrimaryDisplay(), "Alpha-Live");
    EXPECT_EQ(full->AccountTablePrimary(), "#1001");
    EXPECT_EQ(full->AccountTableSecondary(), "Alpha-Live");
    EXPECT_EQ(full->AccountKvText(), "1001 · Alpha Markets");
    EXPECT_EQ(full->Initial(), "A");
    EXPECT_EQ(full->ColorBrush(), "#FF4B2DD2");
    EXPECT_EQ(full->TicketLabel(), "#T-1");
    ExecOrderDto refused = MakeLeg();
    refused.Ticket.clear();
    EXPECT_EQ(Row(refused)->TicketLabel(), "—") << "a refused leg shows no ticket it does not have";
    EXPECT_EQ(full->RoleLabel(), "A");
    EXPECT_EQ(full->LotLotText(), "0.10 lot");

    // The reader's reference for an account without a stored record.
    ExecOrderDto orphan = MakeLeg();
    // The account id stands in for the broker name as well, so the display texts still have
    // something to show once login and server are empty.
    orphan.Broker = orphan.AccountId = "acc-gone";
    orphan.Login = orphan.Server = orphan.Platform = "";
    // Not a valid colour, so the row falls back to the opaque grey expected below.
    orphan.ColorHex = "bad";
    orphan.Role = Norv::Vorerev::App::LegRole::None;
    const auto row = Row(orphan);
    EXPECT_EQ(row->AccountPrimaryDisplay(), "acc-gone");
    EXPECT_EQ(row->AccountTablePrimary(), "acc-gone");
    EXPECT_EQ(row->AccountKvText(), "acc-gone");
    // The first letter is taken as it is and not changed to upper case.
    EXPECT_EQ(row->Initial(), "a");
    EXPECT_EQ(row->ColorBrush(), "#FF808080");
    EXPECT_EQ(row->RoleLabel(), "—");

    ExecOrderDto nameless = orphan;
    nameless.Broker = "";
    // An empty broker name has no first letter, so a question mark takes its place.
    EXPECT_EQ(Row(nameless)->Initial(), "?");
}

TEST_F(ExecOrderRowTest, ALanguageSwitchAnnouncesTheTranslatedTextsInOrderAndIsExpandedOnlyItsChanges) {
    const auto row = Row(MakeLeg());
    // Records the general change signal, which carries the property name, next to the property's
    // own signal watched below.
    QSignalSpy named(row.get(), &Norv::Vorerev::App::ObservableObject::PropertyChanged);
    QSignalSpy statusNotify(row.get(), &ExecOrderRow::StatusTextChanged);
    row->OnLanguageChanged();
    QStringList names;
    for (const auto& args : named) names << args.at(0).toString();
    // The list is compared as a whole, so a missing, extra or reordered announcement fails the
    // test.
    EXPECT_EQ(names, (QStringList{"StatusText", "DateText", "SideText", "SideLotText", "FinalStepLabel",
                                  "FinalStepLabelUpper", "OrderMetaText", "SlipText", "SlipPipText", "SlipInlineText",
                                  "SlipSignalText"}));
    EXPECT_EQ(statusNotify.count(), 1);

    named.clear();
    QSignalSpy expanded(row.get(), &ExecOrderRow::IsExpandedChanged);
    // The row starts collapsed, so this sets the value it already has and must stay silent.
    row->SetIsExpanded(false);
    EXPECT_EQ(named.count(), 0);
    row->SetIsExpanded(true);
    // Repeats the value just set; one signal for the two calls shows that only a real change is
    // announced.
    row->SetIsExpanded(true);
    EXPECT_EQ(expanded.count(), 1);
    ASSERT_EQ(named.count(), 1);
    EXPECT_EQ(named.at(0).at(0).toString(), "IsExpanded");
}

} // namespace
