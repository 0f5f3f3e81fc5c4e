// How a leg ended on the Home and instance screens' rows: a refused leg shows the broker's text
// and no fill or P/L, a leg its broker closed without figures says so, and so does its set.
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Norv::Base::Decimal;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::Engine::OrderStatus;
using Norv::Vorerev::App::Services::ExecOrderDto;
using Norv::Vorerev::App::Services::ExecOrderRow;
using Norv::Vorerev::App::Services::ExecSetDto;
using Norv::Vorerev::App::Services::ExecSetRow;

Decimal D(const char* text) { return Decimal::Parse(text); }
const QString Dash = QStringLiteral("\u2014");

enum class Outcome { Filled, FilledWithNoOpenConfirmed, Refused, ClosedAtBroker };

// A gold leg as the history reader gives it to the Home tab.
std::unique_ptr<ExecOrderRow> LegOf(Outcome outcome) {
    ExecOrderDto leg;
    leg.Symbol = "XAUUSD";
    leg.Lot = D("0.10");
    leg.Px = D("2000.5");
    leg.FillMs = 40;
    leg.Status = OrderStatus::Closed;
    switch (outcome) {
    case Outcome::Filled: leg.Pnl = Figure::Known(D("-3.25")); break;
    case Outcome::FilledWithNoOpenConfirmed:
        // A fill price but no confirmed open anywhere: the reader has no fill time to give.
        leg.FillMs = std::nullopt;
        break;
    case Outcome::Refused:
        // The price is the requested one and there is no fill time.
        leg.Status = OrderStatus::OpenFailed;
        leg.HasFillPrice = false;
        leg.FillMs = std::nullopt;
        leg.FailureMessage = std::string("Not enough money");
        break;
    case Outcome::ClosedAtBroker: leg.ClosedAtBroker = true; break;
    }
    return std::unique_ptr<ExecOrderRow>(ExecOrderRow::FromDto(leg));
}

class LegOutcomeRowsTest : public ::testing::Test {
protected:
    void SetUp() override { Settings.SetLanguage(AppLanguage::English); }
    AppSettingsViewModel Settings;
    QObject Owner;
};

TEST_F(LegOutcomeRowsTest, AHomeLegShowsAFillOnlyWhenThereWasOneAndSaysHowItEnded) {
    struct Case {
        const char* name;
        Outcome outcome;
        bool translated;
        QString status, price, fillTime, pnl;
        FigureTone tone;
    };
    const Case cases[] = {
        {"filled", Outcome::Filled, true, "closed", "2000.50", "40ms", "-$3.25", FigureTone::Down},
        {"filled, no open confirmed", Outcome::FilledWithNoOpenConfirmed, true, "closed", "2000.50", Dash, Dash,
         FigureTone::Neutral},
        {"refused", Outcome::Refused, true, "rejected · Not enough money", Dash, Dash, Dash, FigureTone::Neutral},
        {"refused, no settings", Outcome::Refused, false, "rejected · Not enough money", Dash, Dash, Dash,
         FigureTone::Neutral},
        {"closed at broker", Outcome::ClosedAtBroker, true, "closed at broker", "2000.50", "40ms", Dash,
         FigureTone::Neutral},
        {"closed at broker, no settings", Outcome::ClosedAtBroker, false, "closed at broker", "2000.50", "40ms", Dash,
         FigureTone::Neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto leg = LegOf(c.outcome);
        if (c.translated) leg->SetSettings(&Settings);
        EXPECT_EQ(leg->StatusText(), c.status);
        EXPECT_EQ(leg->property("PriceText").toString(), c.price);  // the Set Detail shows it as "@ " + this
        EXPECT_EQ(leg->property("FillMsText").toString(), c.fillTime);
        EXPECT_EQ(leg->PnlText(), c.pnl);
        EXPECT_EQ(leg->PnlTone(), c.tone);
        EXPECT_EQ(leg->property("PnlIsUp").toBool(), c.tone == FigureTone::Up);
        EXPECT_EQ(leg->property("PnlIsDown").toBool(), c.tone == FigureTone::Down);
    }

    const auto closed = LegOf(Outcome::ClosedAtBroker);
    closed->SetSettings(&Settings);
    Settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(closed->StatusText(), Settings.Translate("StatusClosedAtBroker"));
    EXPECT_NE(closed->StatusText(), "closed at broker");
}

TEST_F(LegOutcomeRowsTest, ASetWithALegClosedAtBrokerSaysSo) {
    using Norv::Vorerev::App::Services::ExecSetStatus;
    // Home, History and the instance screen's set log and rail show this one row.
    struct Case {
        const char* name;
        Norv::Vorerev::App::Services::ExecSetStatus status;  // the terminal's set status
        bool closedAtBroker;
        Figure pnl;
        QString text;
        BadgeKind kind;
        QString pnlText;
    };
    const Case cases[] = {
        {"completed", ExecSetStatus::Completed, false, Figure::Known(D("4.5")), "completed", BadgeKind::Completed,
         "+$4.50"},
        {"closed at broker", ExecSetStatus::Completed, true, Figure(), "closed at broker", BadgeKind::Neutral, Dash},
        // A set still in trouble says that first.
        {"partial with a leg gone", ExecSetStatus::Partial, true, Figure(), "partial", BadgeKind::Partial, Dash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecSetDto dto;
        dto.Status = c.status;
        dto.ClosedAtBroker = c.closedAtBroker;
        dto.Pnl = c.pnl;
        auto* set = ExecSetRow::FromDto(dto, {}, nullptr, &Owner);
        set->SetSettings(&Settings);
        EXPECT_EQ(set->StatusText(), c.text);
        EXPECT_EQ(set->StatusKind(), c.kind);
        EXPECT_EQ(set->PnlText(), c.pnlText);
        EXPECT_EQ(set->PnlTone(), c.pnl.IsKnown() ? FigureTone::Up : FigureTone::Neutral);
        set->SetSettings(nullptr);
        EXPECT_EQ(set->StatusText(), c.text) << "the fallback text without settings";
    }
}

} // namespace
