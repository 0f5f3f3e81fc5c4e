/*
 * Runs each status listed in OrderStatusNames through the two rows that show a leg, the history
 * row and the instance view's position row, and compares both with one hand-written table,
 * Expected. The fixture builds the two rows from the same ticket, symbol and refusal text and ties
 * them to one shared settings object, so a language switch there reaches rows already built. A
 * second test pins the pairs of statuses that are easily confused, the short badge texts and the
 * reading of a stored status name.
 */
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::Services::ExecOrderDto;
using Norv::Vorerev::App::Services::ExecOrderRow;
using Norv::Vorerev::App::ViewModels::Strategies::PositionRow;
using Norv::Vorerev::Engine::OrderStatus;
using Norv::Vorerev::Engine::OrderStatusNames;

// What every screen must say of a leg in each status. A switch without default: a new status
// does not compile until this table says what it reads as.
struct Shown {
    QString English;   // the set legs of History and Home (one row) and the instance view's leg alike
    QString Chinese;
    BadgeKind Badge;
    QString FinalStep;  // History's last lifecycle step
    bool FinalStepFails;
    bool Open;          // counts as exposure
    bool RowClose;      // the row offers Close (with a ticket)
};

// Exposure and the Close offer are separate answers: Pending and Closing count as open yet offer
// no Close, while only Closed and OpenFailed count as not open.
Shown Expected(OrderStatus status) {
    switch (status) {
    case OrderStatus::Pending: return {"pending", "待成交", BadgeKind::Pending, "Pending", false, true, false};
    case OrderStatus::Submitted: return {"sent", "已发送", BadgeKind::Pending, "Pending", false, true, true};
    case OrderStatus::Opened: return {"open", "持仓中", BadgeKind::Filled, "Open confirmed", false, true, true};
    case OrderStatus::PartiallyFilled:
        return {"partly open", "部分持仓", BadgeKind::Partial, "Open confirmed", false, true, true};
    case OrderStatus::Closing: return {"closing", "平仓中", BadgeKind::Pending, "Closing", false, true, false};
    case OrderStatus::Closed: return {"closed", "已平仓", BadgeKind::Completed, "Close confirmed", false, false, false};
    case OrderStatus::ModifyTpSlPending:
        return {"open · changing TP/SL", "持仓中 · 正在修改止盈止损", BadgeKind::Filled, "Open confirmed", false, true, true};
    // A refused TP/SL change leaves the position as it was, so the last step stays "Open
    // confirmed" and is no failure; only the badge drops to Partial. The broker's words follow the
    // last separator untranslated, in Chinese too, and must match the message both row builders
    // set.
    case OrderStatus::ModifyTpSlFailed:
        return {"open · TP/SL change refused · Market is closed", "持仓中 · 止盈止损修改被拒 · Market is closed",
                BadgeKind::Partial, "Open confirmed", false, true, true};
    case OrderStatus::OpenFailed:
        return {"rejected · Market is closed", "已拒绝 · Market is closed", BadgeKind::Rejected, "Rejected", true, false,
                false};
    // The leg is still held after a refused close, so it fails its last step and yet stays open
    // with Close on offer for another try.
    case OrderStatus::CloseFailed:
        return {"open · close refused · Market is closed", "持仓中 · 平仓被拒 · Market is closed", BadgeKind::Failed,
                "Close refused", true, true, true};
    case OrderStatus::Unknown:
        return {"unconfirmed at broker", "经纪商未确认", BadgeKind::Partial, "Unconfirmed", true, true, true};
    }
    // Reached only by a value that is no enumerator; the loop over the named statuses then
    // compares against empty texts.
    return {};
}

class LegStatusScreensTest : public ::testing::Test {
protected:
    void SetUp() override { settings.SetLanguage(AppLanguage::English); }

    // The refusal text is set in every status, not just the refused ones, so the table also proves
    // that a status such as Opened or Unknown does not show it.
    std::unique_ptr<ExecOrderRow> HistoryRow(OrderStatus status) {
        ExecOrderDto dto;
        dto.Ticket = "5001";
        dto.Symbol = "XAUUSD";
        dto.Status = status;
        dto.FailureMessage = "Market is closed";
        // FromDto hands back a raw pointer with no owner given, so the unique_ptr has to take it.
        std::unique_ptr<ExecOrderRow> row(ExecOrderRow::FromDto(dto));
        row->SetSettings(&settings);
        return row;
    }
    std::unique_ptr<PositionRow> InstanceLeg(OrderStatus status) {
        auto row = std::make_unique<PositionRow>(
            PositionRow::Account{true, "acc-1", "5001", "Live-1", "Broker", "mt4", "#3366FF"},
            PositionRow::Order{LegRole::LegA, "XAUUSD", "BUY", 2}, &settings);
        // This row takes its status as text, where the history row takes the enum, so the name
        // from ToString must be read back to the same status for the two screens to agree.
        row->SetStatus(QString::fromStdString(Norv::Vorerev::Engine::ToString(status)));
        row->SetBrokerOrderId("5001");
        row->SetFailureMessage("Market is closed");
        // Every status gets the same ticket and fill, even Pending and OpenFailed, so a difference
        // in text or Close offer can come only from the status.
        row->SetFill(Norv::Base::Decimal::Parse("2000.5"), Norv::Base::Decimal::Parse("0.1"));
        return row;
    }

    // The rows keep using this object after SetSettings, so it must outlive them; as a fixture
    // member it outlasts the rows local to a test body.
    AppSettingsViewModel settings;
};

TEST_F(LegStatusScreensTest, EveryOrderStatusReadsTheSameOnEveryScreenInBothLanguages) {
    for (const auto& entry : OrderStatusNames.Entries) {
        const OrderStatus status = entry.Value;
        const Shown expected = Expected(status);
        const std::string name(entry.Name);
        // The previous round ended in Chinese, so English has to be set again before the English
        // texts are compared.
        settings.SetLanguage(AppLanguage::English);
        const auto history = HistoryRow(status);
        const auto instance = InstanceLeg(status);

        EXPECT_EQ(history->StatusText(), expected.English) << name << ": History and Home";
        EXPECT_EQ(instance->StatusText(), expected.English) << name << ": instance view";
        EXPECT_EQ(history->StatusKind(), expected.Badge) << name;
        EXPECT_EQ(history->FinalStepLabel(), expected.FinalStep) << name;
        EXPECT_EQ(history->FinalStepIsFailure(), expected.FinalStepFails) << name;
        EXPECT_EQ(Norv::Vorerev::App::Services::LegStatus::IsOpen(status), expected.Open) << name;
        EXPECT_EQ(instance->CanCloseAtBroker(), expected.RowClose) << name << ": the row's Close";

        // The same two rows are read again without being rebuilt: their text must come from the
        // current language, not from the one they were made in.
        settings.SetLanguage(AppLanguage::SimplifiedChinese);
        EXPECT_EQ(history->StatusText(), expected.Chinese) << name << ": History and Home";
        EXPECT_EQ(instance->StatusText(), expected.Chinese) << name << ": instance view";
    }
}

TEST_F(LegStatusScreensTest, ARefusedCloseNeverReadsAsARefusedOpenAndAClosedLegNeverAsFilled) {
    // The faults as a user saw them: a refused close read "rejected" and a closed leg "filled".
    EXPECT_NE(HistoryRow(OrderStatus::CloseFailed)->StatusText(), HistoryRow(OrderStatus::OpenFailed)->StatusText());
    EXPECT_EQ(HistoryRow(OrderStatus::Closed)->StatusText(), "closed");
    // A narrow badge keeps what needs the user.
    EXPECT_EQ(HistoryRow(OrderStatus::CloseFailed)->StatusBadgeText(), "close refused");
    // The badge is shorter than the full status text, which for Unknown is "unconfirmed at
    // broker".
    EXPECT_EQ(HistoryRow(OrderStatus::Unknown)->StatusBadgeText(), "unconfirmed");
    ExecOrderDto atBroker;
    // The status alone would read "closed"; the flag set next turns it into "closed at broker". No
    // settings are given, so this is the fallback English text.
    atBroker.Status = OrderStatus::Closed;
    atBroker.ClosedAtBroker = true;
    std::unique_ptr<ExecOrderRow> row(ExecOrderRow::FromDto(atBroker));
    EXPECT_EQ(row->StatusText(), "closed at broker");
    // A leg whose stored status names nothing is not flat: it reads unconfirmed and can be closed.
    EXPECT_EQ(Norv::Vorerev::App::Services::LegStatus::FromStored(std::string("opened")), OrderStatus::Unknown);
}

} // namespace
