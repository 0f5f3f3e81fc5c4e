/*
 * Checks the texts, signs and change signals that a set row derives from an ExecSetDto. A test
 * fills a DTO through MakeSet, adds legs where they matter, and passes it to the fixture's Build,
 * which makes the order rows first and then the set row over them. Expected values are literal
 * texts, or times run through ExecOrderRow::FormatTime. Some tests then hand the row a translator
 * through SetSettings and read the same getters again, so a row must answer in the new language
 * without being rebuilt.
 */
#include "HistoryRowTestSupport.h"

#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::App::Services::Testing;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Testing::FakeTranslator;
using Norv::Vorerev::App::BadgeKind;

// Basis texts use the typographic minus U+2212, while the money texts below expect the plain ASCII
// hyphen, as in -$2.50. The two look alike but do not compare equal.
const QString Minus = QStringLiteral("\u2212");

// Gives a set created at 00:30:00 UTC whose open was submitted 5 ms before that and took 42 ms.
// The confirmed open is therefore at creation + 42 ms, which the row shows as +47ms because the
// offset counts from the submission. Profit, basis points and close times stay unset, so a test
// adds just those it is about.
ExecSetDto MakeSet(ExecSetStatus status, std::vector<ExecOrderDto> legs) {
    ExecSetDto dto;
    dto.Id = "set-1";
    dto.Strategy = ExecStrategyRef{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
    dto.Created = Instant::FromUtc(2024, 3, 5, 0, 30, 0);
    dto.OpenSubmittedAt = dto.Created - TimeSpan::FromMilliseconds(5);
    dto.Status = status;
    dto.LatencyMs = 42;
    dto.Symbols = {"XAUUSD", "GOLD"};
    dto.Accounts = {ExecAccountRef{"acc-a", "Alpha", "MT4", "#000000", "1", "A-Live"},
                    ExecAccountRef{"acc-b", "Beta", "MT4", "#000000", "2", "B-Live"}};
    dto.Legs = std::move(legs);
    return dto;
}

// Inherits the pinned time zone because the row prints local times: 12:00 UTC must come out as
// 20:00 on whatever machine the tests run.
class ExecSetRowTest : public PinnedZoneTest {
protected:
    // Builds the set row over order rows of its leg records, as the History screen does.
    ExecSetRow* Build(const ExecSetDto& dto) {
        std::vector<ExecOrderRow*> legs;
        for (const ExecOrderDto& leg : dto.Legs) legs.push_back(ExecOrderRow::FromDto(leg, Clock, &m_owner));
        return ExecSetRow::FromDto(dto, std::move(legs), Clock, &m_owner);
    }

private:
    // Handed to the rows as their owner. The tests keep raw row pointers and delete none of them,
    // so this object has to outlive the test body, which a fixture member does.
    QObject m_owner;
};

TEST_F(ExecSetRowTest, TheFinalStepDependsOnTheStatusAndTheCloseConfirmation) {
    const Instant closed = Instant::FromUtc(2024, 3, 5, 0, 31, 0);
    struct Case {
        ExecSetStatus status;
        bool hasCloseConfirmed;
        QString time, offset, label;
        bool failure;
        BadgeKind kind;
        QString statusText;
    };
    // Both expected times go through the production formatter, so this test fixes which instant is
    // shown. The format itself is pinned by the literal 20:00:00.000 in the date test.
    const QString closedTime = ExecOrderRow::FormatTime(closed);
    const QString openedTime = ExecOrderRow::FormatTime(Instant::FromUtc(2024, 3, 5, 0, 30, 0) + TimeSpan::FromMilliseconds(42));
    for (const Case& c : {
             // Running and Failed get a close confirmation as well, to show that their status
             // outranks it: time and offset stay dashes. Completed shows that time with +0ms
             // although it lies a minute after the open, so this offset is not counted from the
             // open's submission.
             Case{ExecSetStatus::Running, true, "—", "—", "In flight", false, BadgeKind::Running, "running"},
             Case{ExecSetStatus::Failed, true, "—", "—", "Failed", true, BadgeKind::Failed, "failed"},
             Case{ExecSetStatus::Completed, true, closedTime, "+0ms", "All filled", false, BadgeKind::Completed,
                  "completed"},
             // Without a stored open confirmation: the creation time plus the latency.
             Case{ExecSetStatus::Partial, false, openedTime, "+47ms", "All filled", false, BadgeKind::Partial, "partial"},
         }) {
        ExecSetDto dto = MakeSet(c.status, {});
        if (c.hasCloseConfirmed) dto.CloseConfirmedAt = closed;
        ExecSetRow* row = Build(dto);
        EXPECT_EQ(row->FinalStepTimeText(), c.time) << c.statusText.toStdString();
        EXPECT_EQ(row->FinalStepOffsetText(), c.offset) << c.statusText.toStdString();
        EXPECT_EQ(row->FinalStepLabel(), c.label) << c.statusText.toStdString();
        EXPECT_EQ(row->FinalStepLabelUpper(), c.label.toUpper()) << c.statusText.toStdString();
        EXPECT_EQ(row->FinalStepIsFailure(), c.failure) << c.statusText.toStdString();
        EXPECT_EQ(row->StatusKind(), c.kind) << c.statusText.toStdString();
        EXPECT_EQ(row->StatusText(), c.statusText);
    }
    ExecSetRow* running = Build(MakeSet(ExecSetStatus::Running, {}));
    // MakeSet stores a latency of 42 ms here too, so it is the Running status that holds the
    // confirmation back.
    EXPECT_EQ(running->OpenConfirmedTimeText(), "—") << "a running set has no confirmation yet";

    // A close sent and not confirmed: the last slot says how it stands, never "Open confirmed"
    // with the open's time in the close's place.
    struct Closing {
        const char* Scene;
        Norv::Vorerev::Engine::OrderStatus LegB;
        QString Label;
        bool Failure;
    };
    for (const Closing& c : {
             Closing{"a close the broker refused", Norv::Vorerev::Engine::OrderStatus::CloseFailed, "Close refused", true},
             Closing{"a close under way", Norv::Vorerev::Engine::OrderStatus::Closing, "In flight", false},
         }) {
        ExecOrderDto b = MakeLeg("T-2");
        b.Status = c.LegB;
        ExecSetDto dto = MakeSet(ExecSetStatus::Partial, {MakeLeg("T-1"), b});
        // A submitted close is what sets these scenes apart from the Partial case above, which has
        // none and shows the open's time. Here the label follows the second leg's status, and time
        // and offset stay dashes while no close is confirmed.
        dto.CloseSubmittedAt = closed;
        ExecSetRow* row = Build(dto);
        EXPECT_EQ(row->FinalStepLabel(), c.Label) << c.Scene;
        EXPECT_EQ(row->FinalStepTimeText(), "—") << c.Scene;
        EXPECT_EQ(row->FinalStepOffsetText(), "—") << c.Scene;
        EXPECT_EQ(row->FinalStepIsFailure(), c.Failure) << c.Scene;
    }
    EXPECT_EQ(running->SubmittedTimeText(), ExecOrderRow::FormatTime(Instant::FromUtc(2024, 3, 5, 0, 29, 59, 995)));
}

TEST_F(ExecSetRowTest, FeesShowOnlyWithABreakdownWhileTheProfitShowsWhateverTheStatus) {
    ExecOrderDto a = MakeLeg("T-1");
    a.Pnl = Norv::Vorerev::App::Figure::Known(Dec("10.00"));
    ExecOrderDto b = MakeLeg("T-2");
    b.Pnl = Norv::Vorerev::App::Figure::Known(Dec("-12.50"));
    ExecSetDto dto = MakeSet(ExecSetStatus::Running, {a, b});
    // The total is given to the set on its own. Here it equals the legs' sum, 10.00 - 12.50 =
    // -2.50, but further down the two differ.
    dto.Pnl = Norv::Vorerev::App::Figure::Known(Dec("-2.50"));
    ExecSetRow* row = Build(dto);
    EXPECT_EQ(row->PnlText(), QStringLiteral("-$2.50"));
    EXPECT_TRUE(row->PnlIsNegative());
    EXPECT_EQ(row->CommissionText(), "—");
    EXPECT_EQ(row->SwapText(), "—");
    EXPECT_EQ(row->NetText(), QStringLiteral("-$2.50")) << "the realized figure is the net";
    EXPECT_EQ(row->Legs()[0]->NetText(), "+$10.00") << "the order row shows its profit as net";

    // One leg with a breakdown is enough for the whole set to show commission and swap; the first
    // leg still has none.
    b.HasFeeBreakdown = true;
    b.Commission = Dec("-0.70");
    b.Swap = Dec("-0.30");
    dto.Legs = {a, b};
    dto.Pnl = Norv::Vorerev::App::Figure::Known(Dec("-3.50"));  // realized holds the legs' commission and swap
    ExecSetRow* withFees = Build(dto);
    EXPECT_TRUE(withFees->HasFeeBreakdown());
    EXPECT_EQ(withFees->CommissionText(), QStringLiteral("-$0.70"));
    EXPECT_EQ(withFees->SwapText(), QStringLiteral("-$0.30"));
    EXPECT_EQ(withFees->PnlText(), QStringLiteral("-$3.50"));
    // Net equals the profit, since -2.50 - 0.70 - 0.30 = -3.50 already holds the fees. Adding them
    // again would give -4.50.
    EXPECT_EQ(withFees->NetText(), QStringLiteral("-$3.50"));
    EXPECT_FALSE(withFees->NetIsPositive());

    // A set made without a figure has none: not read, never a known 0.
    EXPECT_EQ(Build(MakeSet(ExecSetStatus::Completed, {}))->PnlText(), QStringLiteral("—"));
    ExecSetDto even = MakeSet(ExecSetStatus::Completed, {});
    even.Pnl = Norv::Vorerev::App::Figure::Known(Dec("0"));
    EXPECT_EQ(Build(even)->PnlText(), "+$0.00");
    EXPECT_TRUE(Build(even)->PnlIsPositive()) << "0 counts as positive";

    // A leg without a stored profit: the total and the net are unknown, never a partial sum.
    dto.Pnl = Norv::Vorerev::App::Figure();
    // The legs still carry 10.00 and -12.50, so a row that summed them itself would print a number
    // here.
    ExecSetRow* unknown = Build(dto);
    EXPECT_EQ(unknown->PnlText(), "—");
    EXPECT_FALSE(unknown->PnlIsPositive());
    EXPECT_FALSE(unknown->PnlIsNegative());
    EXPECT_EQ(unknown->NetText(), "—");
}

TEST_F(ExecSetRowTest, CountsBasisAndLegTextsUseTheirFallbacksOrTheLanguageTable) {
    ExecOrderDto b = MakeLeg("T-2");
    b.Route = "LP-1";
    b.OrderType = "Market";
    ExecSetDto dto = MakeSet(ExecSetStatus::Completed, {MakeLeg("T-1"), b});
    dto.CandidateBasisPoints = Dec("12.5");
    dto.EntryBasisPoints = Dec("-3");
    ExecSetRow* row = Build(dto);
    EXPECT_EQ(row->AccountCountLabel(), "2 legs");
    EXPECT_EQ(row->LegsHeaderText(), "LEGS · 2 ORDERS");
    EXPECT_EQ(row->OrderCountText(), "2");
    EXPECT_EQ(row->SymbolsText(), "XAUUSD · GOLD");
    EXPECT_EQ(row->LatencyText(), "42ms");
    EXPECT_EQ(row->OrderTypesText(), "MARKET") << "distinct after upper-casing";
    EXPECT_EQ(row->Bridge(), "—") << "the first leg's route";
    EXPECT_EQ(row->CandidateBasisText(), "12.5 pts");
    EXPECT_EQ(row->EntryBasisText(), Minus + "3 pts");
    EXPECT_EQ(row->ExitBasisText(), "—");
    EXPECT_TRUE(row->CandidateBasisIsPositive());
    EXPECT_TRUE(row->EntryBasisIsNegative());
    // The exit basis was not set: a missing value shows a dash and raises neither sign flag.
    EXPECT_FALSE(row->ExitBasisIsPositive());
    EXPECT_FALSE(row->ExitBasisIsNegative());
    EXPECT_EQ(row->StrategyKindDisplay(), "multi_account_hedge_arbitrage");
    EXPECT_EQ(row->StrategyIdText(), "SI-1");

    ExecSetRow* empty = Build(MakeSet(ExecSetStatus::Completed, {}));
    EXPECT_EQ(empty->Bridge(), "—");
    EXPECT_EQ(empty->OrderTypesText(), "");
    EXPECT_EQ(empty->LegsHeaderText(), "LEGS · 0 ORDERS");

    FakeTranslator zh;
    zh.UseChinese(true);
    zh.Set("ExecLogAccountLegsFmt", "{0} 个账户");
    zh.Set("ExecLogLegsHeaderFmt", "腿 · {0} 笔订单");
    zh.Set("ExecLogPointsFmt", "{0} 点");
    zh.Set("ExecLogStepOpenConfirmed", "全部成交");
    zh.SetStrategyTypeName("multi_account_hedge_arbitrage", "对冲策略");
    // The same row is read again after this call, so texts made for the earlier checks must not be
    // kept. The set is Completed without a close confirmation, hence its last label comes from the
    // ExecLogStepOpenConfirmed entry.
    row->SetSettings(&zh);
    EXPECT_EQ(row->AccountCountLabel(), "2 个账户");
    EXPECT_EQ(row->LegsHeaderText(), "腿 · 2 笔订单");
    EXPECT_EQ(row->CandidateBasisText(), "12.5 点");
    EXPECT_EQ(row->FinalStepLabel(), "全部成交");
    EXPECT_EQ(row->StrategyKindDisplay(), "对冲策略");
    EXPECT_EQ(row->Legs()[0]->Settings(), &zh) << "the legs get the same settings";
}

TEST_F(ExecSetRowTest, ALatencyNotReadShowsADashAndGivesNoConfirmedOpen) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> latency;
        ExecSetStatus status;
        QString text;
        // An invalid QVariant stands for a latency that was not read, which keeps it apart from a
        // real 0.
        QVariant value;
        QString confirmedOffset;
    };
    const std::vector<Case> cases{
        {"read", 42, ExecSetStatus::Completed, "42ms", QVariant(42), "+47ms"},
        {"read as zero", 0, ExecSetStatus::Failed, "0ms", QVariant(0), "+5ms"},
        {"no open confirmed", std::nullopt, ExecSetStatus::Failed, "—", QVariant(), "—"},
        {"no open confirmed, completed", std::nullopt, ExecSetStatus::Completed, "—", QVariant(), "—"},
    };
    for (const Case& c : cases) {
        ExecSetDto dto = MakeSet(c.status, {MakeLeg("T-1")});
        dto.LatencyMs = c.latency;
        const ExecSetRow* row = Build(dto);
        EXPECT_EQ(row->LatencyText(), c.text) << c.name;
        EXPECT_EQ(row->property("LatencyMs"), c.value) << c.name;
        // Submission precedes creation by 5 ms: 5 + 42 = 47 and 5 + 0 = 5. Without a latency there
        // is no confirmed instant to count to, even when the set is Completed.
        EXPECT_EQ(row->OpenConfirmedOffsetText(), c.confirmedOffset) << c.name;
    }
}

TEST_F(ExecSetRowTest, SettingsAnnounceEveryLegFirstThenTheSetInOrder) {
    ExecSetRow* row = Build(MakeSet(ExecSetStatus::Completed, {MakeLeg("T-1"), MakeLeg("T-2")}));
    QStringList heard;
    // Makes one listener per object that appends to a shared list, so the order across objects can
    // be checked. The name is captured by copy because the listener outlives this call's argument.
    const auto record = [&heard](const QString& who) {
        return [&heard, who](const QString& name) { heard << who + ":" + name; };
    };
    QObject::connect(row->Legs()[0], &Norv::Vorerev::App::ObservableObject::PropertyChanged, record("leg0"));
    QObject::connect(row->Legs()[1], &Norv::Vorerev::App::ObservableObject::PropertyChanged, record("leg1"));
    QObject::connect(row, &Norv::Vorerev::App::ObservableObject::PropertyChanged, record("set"));
    QSignalSpy basisNotify(row, &ExecSetRow::CandidateBasisTextChanged);

    FakeTranslator en;
    row->SetSettings(&en);

    // The order of names is part of the check: the lists are compared whole, 11 names for each leg
    // and 11 for the set, 33 in all. A new text announced on a settings change has to be added at
    // its place here.
    const QStringList legNames{"StatusText", "DateText", "SideText", "SideLotText", "FinalStepLabel",
                               "FinalStepLabelUpper", "OrderMetaText", "SlipText", "SlipPipText", "SlipInlineText",
                               "SlipSignalText"};
    const QStringList setNames{"StatusText", "DateText", "AccountCountLabel", "FinalStepLabel", "FinalStepLabelUpper",
                               "LegsHeaderText", "StrategyKindDisplay", "CandidateBasisText", "EntryBasisText",
                               "ExitBasisText", "MetaText"};
    QStringList expected;
    for (const QString& name : legNames) expected << "leg0:" + name;
    for (const QString& name : legNames) expected << "leg1:" + name;
    for (const QString& name : setNames) expected << "set:" + name;
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(basisNotify.count(), 1);

    heard.clear();
    row->OnLanguageChanged();
    expected.clear();
    for (const QString& name : setNames) expected << "set:" + name;
    EXPECT_EQ(heard, expected) << "a language switch on the set announces the set alone";

    heard.clear();
    // A row starts collapsed, so setting false changes nothing and stays silent. The first true
    // announces once and the repeated one does not.
    row->SetIsExpanded(false);
    EXPECT_TRUE(heard.isEmpty());
    row->SetIsExpanded(true);
    row->SetIsExpanded(true);
    EXPECT_EQ(heard, QStringList{"set:IsExpanded"});
    EXPECT_TRUE(row->IsExpanded());
}

TEST_F(ExecSetRowTest, DatesFollowTheTranslatorsCulture) {
    ExecSetDto dto = MakeSet(ExecSetStatus::Completed, {});
    dto.Created = Instant::FromUtc(2024, 3, 1, 12, 0, 0);
    ExecSetRow* row = Build(dto);
    EXPECT_EQ(row->DateText(), "Mar 1");
    EXPECT_EQ(row->TimeText(), "20:00:00.000");
    FakeTranslator zh;
    zh.UseChinese(true);
    row->SetSettings(&zh);
    EXPECT_EQ(row->DateText(), "3月 1");
}

} // namespace
