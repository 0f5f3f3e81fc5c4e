/*
 * Drives the two-step confirm and the manual entry panel through their commands, with time, the UI
 * queue and slow operations under the test's control. In the close tests a first click arms a
 * target, and a second one at least 400 ms later but before 3 s starts a coroutine that records
 * the target. The clock makes an expiry due and the UI queue carries it to the row, so a test has
 * to advance the one and drain the other. The open tests record the requested directions and read
 * the shared gate through CanExecute. An operation that must stay in flight waits on a signal the
 * test emits.
 */
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPanel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/TwoStepConfirm.h"

#include <QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::ManualUiQueue;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::Engine::HedgingDirection;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

// Prices are written as text because a double literal cannot hold a value such as 0.01 exactly.
Decimal D(const char* text) { return Decimal::Parse(text); }

// An answer a test releases by hand.
class Answer : public QObject {
    Q_OBJECT
signals:
    // The awaiting coroutine resumes with this argument as its result. A signal is not stored, so
    // the command has to be executed, and be waiting, before the test emits.
    void Given(bool accepted);
};

// The order id and the "Opened" status make CanCloseAtBroker true, which the confirm asks before
// it arms.
std::unique_ptr<PositionRow> OpenedRow(const char* ticket) {
    auto row = std::make_unique<PositionRow>(PositionRow::Account{true, "a", "1", "S", "B", "mt4", ""},
                                             PositionRow::Order{LegRole::LegA, "EURUSD", "BUY", 5}, nullptr);
    row->SetBrokerOrderId(ticket);
    row->SetStatus("Opened");
    row->SetFill(D("1.1"), D("0.1"));
    return row;
}

// The row converts to QObject* in the call, so the variant holds that type for any row class, and
// a null row gives a variant holding a null pointer.
QVariant Param(QObject* row) { return QVariant::fromValue(row); }

// The close of one leg as the instance screen builds it: the arm shows on the row.
class TwoStepCloseTest : public ::testing::Test {
protected:
    // The callbacks are, in order, the action of the confirming click, the test whether a target
    // may be used, and the display of the arm. The null at the end of the options leaves the
    // target to the command parameter.
    TwoStepCloseTest() {
        confirm = std::make_unique<TwoStepConfirm>(
            clock, ui,
            [this](QPointer<QObject> target) -> QCoro::Task<void> {
                // Recorded before any wait, so the list counts closes that have started, including
                // one still held.
                sent.push_back(target.data());
                // Without hold the coroutine ends without suspending, and the command is free
                // again when Click returns.
                if (hold) co_await qCoro(&answer, &Answer::Given);
            },
            [](QObject* target) {
                // The cast yields null for a null target or another class, and both are then
                // refused.
                auto* row = qobject_cast<PositionRow*>(target);
                return row && row->CanCloseAtBroker();
            },
            [](QObject* target, bool armed) { static_cast<PositionRow*>(target)->SetIsCloseArmed(armed); },
            TwoStepConfirm::Options{TimeSpan::FromSeconds(3), TimeSpan::FromMilliseconds(400), nullptr});
    }

    // Execute is called without asking CanExecute first, so the refusal tests rely on the
    // command's own check.
    void Click(QObject* row) { confirm->Command()->Execute(Param(row)); }
    void Advance(int ms) {
        clock->Advance(TimeSpan::FromMilliseconds(ms));
        ui->Drain();
    }

    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>();
    std::shared_ptr<ManualUiQueue> ui = std::make_shared<ManualUiQueue>();
    std::unique_ptr<TwoStepConfirm> confirm;
    std::vector<QObject*> sent;
    bool hold = false;
    Answer answer;
};

TEST_F(TwoStepCloseTest, ArmThenConfirmSendsOnce) {
    auto row = OpenedRow("1");
    Click(row.get());
    EXPECT_TRUE(row->IsCloseArmed());
    EXPECT_TRUE(sent.empty());
    Advance(1000);
    Click(row.get());
    EXPECT_FALSE(row->IsCloseArmed());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], row.get());
    // The next click arms again rather than sending a second close.
    Click(row.get());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(row->IsCloseArmed());
}

TEST_F(TwoStepCloseTest, TheArmExpiresAfterThreeSecondsOnTheUiThread) {
    auto row = OpenedRow("1");
    Click(row.get());
    // One millisecond short of the expiry nothing is queued; the next one queues a single
    // callback.
    clock->Advance(TimeSpan::FromMilliseconds(2999));
    EXPECT_EQ(ui->Drain(), 0);
    EXPECT_TRUE(row->IsCloseArmed());
    clock->Advance(TimeSpan::FromMilliseconds(1));
    // The expiry waits for the UI thread.
    EXPECT_TRUE(row->IsCloseArmed());
    EXPECT_EQ(ui->Drain(), 1);
    EXPECT_FALSE(row->IsCloseArmed());
    Click(row.get()); // a first click again
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(row->IsCloseArmed());
}

TEST_F(TwoStepCloseTest, AConfirmWithinTheDoubleClickIntervalIsIgnoredAndTheArmStays) {
    auto row = OpenedRow("1");
    Click(row.get());
    // One millisecond short of the 400 ms interval, so the next click counts as part of a double
    // click.
    Advance(399);
    Click(row.get());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(row->IsCloseArmed());
    // The arm keeps its first expiry.
    Advance(2601);
    // 399 + 2601 = 3000 ms since the first click. Had the ignored click restarted the arm, it
    // would last until 3399 ms and still show here.
    EXPECT_FALSE(row->IsCloseArmed());
    Click(row.get());
    // Exactly 400 ms is already enough to confirm.
    Advance(400);
    Click(row.get());
    EXPECT_EQ(sent.size(), 1u);
}

// The first row is armed at 0 ms, the second at 2000 ms, and the check comes at 3500 ms. The first
// expiry was due at 3000 ms and the second is due at 5000 ms, so an expiry has to know which arm
// it belongs to.
TEST_F(TwoStepCloseTest, AnotherRowMovesTheArmAndAnOldExpiryDoesNotDisarmIt) {
    auto first = OpenedRow("1");
    auto second = OpenedRow("2");
    Click(first.get());
    Advance(2000);
    Click(second.get());
    EXPECT_FALSE(first->IsCloseArmed());
    EXPECT_TRUE(second->IsCloseArmed());
    Advance(1500); // the first arm's expiry would have come here
    EXPECT_TRUE(second->IsCloseArmed());
    Click(second.get());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], second.get());
}

TEST_F(TwoStepCloseTest, WhileACloseRunsEveryRowIsRefused) {
    hold = true;
    auto first = OpenedRow("1");
    auto second = OpenedRow("2");
    Click(first.get());
    Advance(500);
    // This confirms 500 ms after the arm, and the close then stays suspended because hold is set.
    Click(first.get());
    EXPECT_FALSE(confirm->Command()->CanExecute(Param(second.get())));
    Click(second.get());
    Click(first.get());
    EXPECT_FALSE(second->IsCloseArmed());
    EXPECT_EQ(sent.size(), 1u);
    emit answer.Given(true);
    // The event loop runs until the command accepts clicks again; 60000 ms is just the upper limit
    // of the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->Command()->CanExecute(Param(second.get())); }, 60000));
    Click(second.get());
    EXPECT_TRUE(second->IsCloseArmed());
}

TEST_F(TwoStepCloseTest, ARowThatCannotCloseIsNeitherArmedNorSent) {
    auto row = OpenedRow("1");
    // "Closing" rules out a close although the order id is still there.
    row->SetStatus("Closing");
    Click(row.get());
    EXPECT_FALSE(row->IsCloseArmed());
    Click(nullptr);
    EXPECT_EQ(confirm->ArmedTarget(), nullptr);
}

TEST_F(TwoStepCloseTest, ARowLeavingOpenedOrDestroyedIsDisarmed) {
    auto row = OpenedRow("1");
    Click(row.get());
    // The status change alone drops the arm, with no click and no clock step.
    row->SetStatus("Closing");
    EXPECT_FALSE(row->IsCloseArmed());
    EXPECT_EQ(confirm->ArmedTarget(), nullptr);

    auto other = OpenedRow("2");
    Click(other.get());
    other.reset();
    EXPECT_EQ(confirm->ArmedTarget(), nullptr);
    Advance(3000); // the dead row's expiry touches nothing
    // A replacement row in the same place is armed, not closed.
    auto replacement = OpenedRow("2");
    // The replacement carries the destroyed row's ticket and may even get its address, yet its
    // first click is an arm.
    Click(replacement.get());
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(replacement->IsCloseArmed());
}

TEST(TwoStepForceCloseTest, AFixedTargetIgnoresTheParameterAndFollowsTheCanRunTest) {
    auto clock = std::make_shared<ManualTimeProvider>();
    auto ui = std::make_shared<ManualUiQueue>();
    QObject owner;
    bool hedging = true;
    bool armedShown = false;
    int sent = 0;
    // Declared after the locals its callbacks capture by reference, so it is destroyed before
    // them. The &owner option fixes the target.
    TwoStepConfirm confirm(
        clock, ui, [&](QPointer<QObject>) -> QCoro::Task<void> { ++sent; co_return; },
        [&](QObject*) { return hedging; }, [&](QObject*, bool armed) { armedShown = armed; },
        TwoStepConfirm::Options{TimeSpan::FromSeconds(3), TimeSpan::FromMilliseconds(400), &owner});
    EXPECT_TRUE(confirm.Command()->CanExecute());
    confirm.Command()->Execute();
    EXPECT_TRUE(armedShown);
    // The engine leaves hedging: the arm goes and the command refuses.
    hedging = false;
    // A plain bool announces nothing, so Revalidate is what makes the confirm ask its test again.
    confirm.Revalidate();
    EXPECT_FALSE(armedShown);
    EXPECT_FALSE(confirm.Command()->CanExecute());
    confirm.Command()->Execute();
    hedging = true;
    confirm.Command()->Execute();
    clock->Advance(TimeSpan::FromSeconds(1));
    // The arming call had no parameter and this one names the owner; both mean the fixed target,
    // so this confirms after 1 s.
    confirm.Command()->Execute(QVariant::fromValue(&owner));
    EXPECT_EQ(sent, 1);
}

// The manual entry plans over a fake session whose force-open answer a test holds.
class ManualOpenTest : public ::testing::Test {
protected:
    ManualOpenTest() {
        panel = std::make_unique<ManualEntryPanel>(
            nullptr,
            [this](HedgingDirection direction) -> QCoro::Task<bool> {
                opens.push_back(direction);
                // Without hold the answer is ready at once and the open ends inside Execute.
                if (!hold) co_return accept;
                const bool given = co_await qCoro(&answer, &Answer::Given);
                co_return given;
            },
            [this] { return available; });
        // A long, B short gives 100.2 - 100.1 = 0.1, or 10 points; A short, B long gives 100.0 -
        // 100.3 = -0.3, or -30 points. The gate does not look at the sign.
        a.ApplyTick(D("100.0"), D("100.1"), D("0.01"), Instant::FromUtc(2025, 3, 1));
        b.ApplyTick(D("100.2"), D("100.3"), D("0.01"), Instant::FromUtc(2025, 3, 1));
    }
    Norv::Vorerev::App::CommandBase* Long() { return panel->ALongBShort()->OpenCommand(); }
    Norv::Vorerev::App::CommandBase* Short() { return panel->AShortBLong()->OpenCommand(); }

    std::unique_ptr<ManualEntryPanel> panel;
    QuoteRow a{LegRole::LegA, {}, 2};
    QuoteRow b{LegRole::LegB, {}, 2};
    std::vector<HedgingDirection> opens;
    bool available = true;
    bool hold = false;
    bool accept = true;
    Answer answer;
};

TEST_F(ManualOpenTest, NoOpenWithoutABasisOrOutsideWaitingEntry) {
    // The quotes already have ticks, but a plan has no basis until UpdateBasis is called.
    EXPECT_FALSE(Long()->CanExecute());
    Long()->Execute();
    EXPECT_TRUE(opens.empty());
    panel->UpdateBasis(a, b, D("0.01"));
    EXPECT_TRUE(Long()->CanExecute());
    available = false;
    panel->OnAvailabilityChanged();
    EXPECT_FALSE(Long()->CanExecute());
    EXPECT_FALSE(Short()->CanExecute());
    Short()->Execute();
    EXPECT_TRUE(opens.empty());
}

TEST_F(ManualOpenTest, EachPlanOpensItsOwnDirection) {
    panel->UpdateBasis(a, b, D("0.01"));
    accept = false; // a refusal reopens the gate at once
    Long()->Execute();
    Short()->Execute();
    EXPECT_EQ(opens, (std::vector{HedgingDirection::ALongBShort, HedgingDirection::AShortBLong}));
}

TEST_F(ManualOpenTest, BothPlansShutWhileEitherRunsAndAfterAnAcceptedOpen) {
    panel->UpdateBasis(a, b, D("0.01"));
    hold = true;
    Long()->Execute();
    EXPECT_FALSE(Long()->CanExecute());
    EXPECT_FALSE(Short()->CanExecute());
    Short()->Execute();
    Long()->Execute();
    EXPECT_EQ(opens.size(), 1u);
    emit answer.Given(true);
    // Waits for the end of the run, since after an accepted open CanExecute stays false and
    // waiting for it would use up the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Long()->IsRunning(); }, 60000));
    // Accepted: shut until the instance's status moves on.
    EXPECT_TRUE(panel->IsAwaitingStatus());
    Short()->Execute();
    EXPECT_EQ(opens.size(), 1u);
    // The flag was true throughout; the call itself ends the wait for a new status.
    panel->OnAvailabilityChanged();
    EXPECT_TRUE(Short()->CanExecute());
}

TEST_F(ManualOpenTest, ARefusedOrFailedOpenReopensTheGate) {
    panel->UpdateBasis(a, b, D("0.01"));
    hold = true;
    Long()->Execute();
    emit answer.Given(false);
    // Long ran, but Short is asked, because both plans share the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Short()->CanExecute(); }, 60000));

    auto failing = std::make_unique<ManualEntryPanel>(
        nullptr, [](HedgingDirection) -> QCoro::Task<bool> {
            throw Norv::Base::InvalidOperationException("not connected");
            // Not reached, but it makes the lambda a coroutine, so the exception is kept in the
            // task and surfaces when the task is awaited.
            co_return true;
        },
        [] { return true; });
    failing->UpdateBasis(a, b, D("0.01"));
    failing->ALongBShort()->OpenCommand()->Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->AShortBLong()->OpenCommand()->CanExecute(); }, 60000));
    EXPECT_FALSE(failing->IsAwaitingStatus());
}

} // namespace

#include "StrategyDetailCommandsTests.moc"
