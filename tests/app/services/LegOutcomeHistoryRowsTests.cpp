/*
 * Checks the texts, badges and signs that history rows show for single legs and for whole sets,
 * depending on how each leg ended. LegOf shapes a sample leg for an outcome, Order turns it into a
 * row, and tables of cases compare the row's texts with fixed strings. The set test also adds up
 * the set's total from its legs before it builds the set row.
 */
#include "HistoryRowTestSupport.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::App::Services::Testing;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;

// Expected wherever a row has no value to show, such as the fill time of a refused leg.
const QString Dash = QStringLiteral("\u2014");

// How a leg ended, as the reader hands it over.
enum class Outcome { Filled, FilledWithNoOpenConfirmed, Refused, ClosedAtBroker };

// Changes only what the outcome needs and leaves the rest as MakeLeg gives it. The opening price
// is one such value: the cases expect 2000.50, which is not set here.
ExecOrderDto LegOf(Outcome outcome) {
    ExecOrderDto leg = MakeLeg();
    switch (outcome) {
    case Outcome::Filled:
        // The only outcome given a P&L here, so two such legs make a set total of 25.00.
        leg.Pnl = Norv::Vorerev::App::Figure::Known(Dec("12.5"));
        leg.FillMs = 40;
        leg.ClosePrice = Dec("2001.5");
        break;
    case Outcome::FilledWithNoOpenConfirmed:
        // A fill price but no confirmed open anywhere: the reader has no fill time to give.
        leg.FillMs = std::nullopt;
        break;
    case Outcome::Refused:
        // Px is the requested price: never a fill.
        leg.Status = Norv::Vorerev::Engine::OrderStatus::OpenFailed;
        leg.HasFillPrice = false;
        leg.FailureCode = "Rejected";
        leg.FailureMessage = "Not enough money";
        break;
    case Outcome::ClosedAtBroker:
        // The status is left as the sample has it; this flag alone marks the ending. No P&L or
        // close price is set, and the cases expect a dash for the first and a single price for the
        // range.
        leg.ClosedAtBroker = true;
        leg.FillMs = 40;
        break;
    }
    return leg;
}

class LegOutcomeHistoryRowsTest : public PinnedZoneTest {
protected:
    void SetUp() override {
        PinnedZoneTest::SetUp();
        Settings.SetLanguage(AppLanguage::English);
    }
    // Passing false leaves the row without settings, to check that its status text still reads
    // properly with no translator behind it.
    ExecOrderRow* Order(const ExecOrderDto& dto, bool translated = true) {
        auto* row = ExecOrderRow::FromDto(dto, Clock, &Owner);
        if (translated) row->SetSettings(&Settings);
        return row;
    }
    // Rows receive its address through SetSettings. Members are destroyed in reverse order, so
    // being declared before Owner makes it outlive Owner.
    AppSettingsViewModel Settings;
    QObject Owner;
};

TEST_F(LegOutcomeHistoryRowsTest, AnOrderRowShowsAFillOnlyWhenThereWasOneAndSaysHowTheLegEnded) {
    struct Case {
        const char* name;
        Outcome outcome;
        bool translated;
        QString status, fillPrice, priceRange, fillTime, pnl;
        bool up, down;
    };
    // In the first case the opening 2000.50 and the close 2001.5 form the range, and 12.5 becomes
    // "+$12.50" with the positive flag. Where the P&L is a dash, neither flag is set.
    const Case cases[] = {
        {"filled", Outcome::Filled, true, "closed", "2000.50", "2000.50 → 2001.50", "40ms", "+$12.50", true, false},
        {"filled, no open confirmed", Outcome::FilledWithNoOpenConfirmed, true, "closed", "2000.50", "2000.50", Dash,
         Dash, false, false},
        {"refused", Outcome::Refused, true, "rejected · Not enough money", Dash, Dash, Dash, Dash, false, false},
        {"refused, no settings", Outcome::Refused, false, "rejected · Not enough money", Dash, Dash, Dash, Dash, false,
         false},
        {"closed at broker", Outcome::ClosedAtBroker, true, "closed at broker", "2000.50", "2000.50", "40ms", Dash,
         false, false},
        {"closed at broker, no settings", Outcome::ClosedAtBroker, false, "closed at broker", "2000.50", "2000.50",
         "40ms", Dash, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExecOrderRow* row = Order(LegOf(c.outcome), c.translated);
        EXPECT_EQ(row->StatusText(), c.status);
        EXPECT_EQ(row->PxText(), c.fillPrice);
        EXPECT_EQ(row->PriceRangeText(), c.priceRange);
        EXPECT_EQ(row->FillText(), c.fillTime);
        EXPECT_EQ(row->PnlText(), c.pnl);
        EXPECT_EQ(row->PnlIsPositive(), c.up);
        EXPECT_EQ(row->PnlIsNegative(), c.down);
    }
    // The requested price stays readable as what it is.
    EXPECT_EQ(Order(LegOf(Outcome::Refused))->RequestedPriceText(), Dash) << "the sample stores none";
}

TEST_F(LegOutcomeHistoryRowsTest, ARefusalWithoutTheBrokersTextIsJustRefusedAndTheTextFollowsTheLanguage) {
    ExecOrderDto blank = LegOf(Outcome::Refused);
    // A message of spaces counts as no message, so the separator is left out as well.
    blank.FailureMessage = "   ";
    EXPECT_EQ(Order(blank)->StatusText(), "rejected");

    // Both rows exist before the language changes, so the checks show that a live row follows the
    // switch without being rebuilt.
    const ExecOrderRow* refused = Order(LegOf(Outcome::Refused));
    const ExecOrderRow* closed = Order(LegOf(Outcome::ClosedAtBroker));
    Settings.SetLanguage(AppLanguage::SimplifiedChinese);
    // The broker's own words are shown as written; the status around them is translated.
    EXPECT_EQ(refused->StatusText(), Settings.Translate("ExecLogOrderStatusRejected") + " · Not enough money");
    EXPECT_EQ(closed->StatusText(), Settings.Translate("StatusClosedAtBroker"));
    // The comparison above would also hold if the translation were still the English text; this
    // rules that out.
    EXPECT_NE(closed->StatusText(), "closed at broker");
}

TEST_F(LegOutcomeHistoryRowsTest, ASetWithALegClosedAtBrokerSaysSoWithoutATotal) {
    struct Case {
        const char* name;
        ExecSetStatus status;
        std::vector<Outcome> legs;
        QString text;
        BadgeKind kind;
        QString pnl;
    };
    // Two filled legs give 12.5 + 12.5 = 25.00. One leg closed at the broker turns the total into
    // a dash. Two refused legs add nothing to the starting zero, hence "+$0.00".
    const Case cases[] = {
        {"completed", ExecSetStatus::Completed, {Outcome::Filled, Outcome::Filled}, "completed", BadgeKind::Completed,
         "+$25.00"},
        {"closed at broker", ExecSetStatus::Completed, {Outcome::Filled, Outcome::ClosedAtBroker}, "closed at broker",
         BadgeKind::Neutral, Dash},
        // The set's own trouble comes first.
        {"partial with a leg gone", ExecSetStatus::Partial, {Outcome::ClosedAtBroker, Outcome::Filled}, "partial",
         BadgeKind::Partial, Dash},
        {"failed with one refused", ExecSetStatus::Failed, {Outcome::Refused, Outcome::Refused}, "failed",
         BadgeKind::Failed, "+$0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecSetDto dto;
        dto.Pnl = Norv::Vorerev::App::Figure::Known(Norv::Base::Decimal());
        dto.Id = "set-1";
        dto.Strategy = ExecStrategyRef{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
        dto.Created = Norv::Base::Instant::FromUtc(2024, 3, 5, 0, 30, 0);
        dto.Status = c.status;
        std::vector<ExecOrderRow*> legs;
        for (Outcome outcome : c.legs) {
            dto.Legs.push_back(LegOf(outcome));
            // This reference is good only until the next push_back, so it is used within this pass
            // alone.
            const ExecOrderDto& leg = dto.Legs.back();
            if (leg.ClosedAtBroker) dto.ClosedAtBroker = true;
            // A known P&L is added, a refused leg leaves the total alone, and any other leg
            // without one makes the total unknown. In the partial case the unknown leg comes
            // first, and a dash is still expected after 12.5 is added.
            if (leg.Pnl.IsKnown()) dto.Pnl += leg.Pnl;
            else if (leg.Status != Norv::Vorerev::Engine::OrderStatus::OpenFailed) dto.Pnl = Norv::Vorerev::App::Figure();
            legs.push_back(Order(leg));
        }
        ExecSetRow* row = ExecSetRow::FromDto(dto, std::move(legs), Clock, &Owner);
        row->SetSettings(&Settings);
        EXPECT_EQ(row->StatusText(), c.text);
        EXPECT_EQ(row->StatusKind(), c.kind);
        EXPECT_EQ(row->PnlText(), c.pnl);
    }
}

} // namespace
