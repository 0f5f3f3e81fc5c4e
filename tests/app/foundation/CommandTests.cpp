/*
 * Checks when a command starts its work, when it refuses, and how it reports a failure. The
 * asynchronous tests hand AsyncRelayCommand a coroutine that waits on a Gate, so the test decides
 * when the work ends and can look at the command in between. Signal spies count the announcements,
 * and WarningCapture collects what was logged. RelayCommand gets one plain test of its predicate.
 * Gate is a Q_OBJECT defined in a source file, so the moc include at the end is required.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RelayCommand.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace Norv::Vorerev::App {
namespace {

// The work suspends until Release is emitted, like a real money action waiting on a service.
class Gate : public QObject {
    Q_OBJECT
signals:
    // The coroutine sees only an emission that comes after it has begun to wait, so a test must
    // call Execute before it emits.
    void Released();
};

// Captures Qt warnings for the life of the object.
class WarningCapture {
public:
    WarningCapture() {
        s_lines.clear();
        // While this handler is installed the previous one is not called, so messages of other
        // types are dropped.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) {
                s_lines.push_back(text);
            }
        });
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    static const QStringList& Lines() { return s_lines; }

private:
    QtMessageHandler m_previous;
    // Static because a Qt message handler is a plain function pointer and its lambda cannot
    // capture. All captures share this list and the constructor clears it, so only one may be
    // alive at a time.
    static inline QStringList s_lines;
};

TEST(AsyncRelayCommandTests, RunsFromTheFirstExecuteAndRefusesASecondUntilTheWorkEnds) {
    Gate gate;
    int starts = 0;
    int ends = 0;
    AsyncRelayCommand command([&](QVariant) -> QCoro::Task<void> {
        ++starts;
        co_await qCoro(&gate, &Gate::Released);
        ++ends;
    });
    QSignalSpy canExecute(&command, &CommandBase::CanExecuteChanged);

    command.Execute(); // the double click: both in the same event
    EXPECT_TRUE(command.IsRunning());
    EXPECT_FALSE(command.CanExecute());
    command.Execute();
    // The work starts inside Execute itself, before any event loop runs, and the second call is
    // dropped rather than queued.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(canExecute.count(), 1);

    emit gate.Released();
    // The work may resume through the event loop, so the test pumps it. The minute is only an
    // upper limit; the wait ends as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 60000));
    EXPECT_FALSE(command.IsRunning());
    EXPECT_TRUE(command.CanExecute());
    // One announcement came when the work began and one when it ended.
    EXPECT_EQ(canExecute.count(), 2);

    command.Execute();
    EXPECT_EQ(starts, 2);
    emit gate.Released();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends == 2; }, 60000));
}

TEST(AsyncRelayCommandTests, APredicateThatRefusesKeepsTheWorkFromStarting) {
    int starts = 0;
    AsyncRelayCommand command(
        [&](QVariant) -> QCoro::Task<void> {
            ++starts;
            co_return;
        },
        [](const QVariant& parameter) { return parameter.toInt() > 0; });
    // The predicate sees the parameter of this very call: 0 is refused and 1 passes. The work
    // never suspends, so it is already over when Execute returns.
    command.Execute(0);
    EXPECT_EQ(starts, 0);
    command.Execute(1);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(command.IsRunning());
}

TEST(AsyncRelayCommandTests, AFailureIsLoggedAndAnnouncedAndTheCommandCanRunAgain) {
    WarningCapture warnings;
    Gate gate;
    AsyncRelayCommand command([&](QVariant) -> QCoro::Task<void> {
        co_await qCoro(&gate, &Gate::Released);
        throw Norv::Base::InvalidOperationException("The account is not connected.");
    });
    QSignalSpy failed(&command, &AsyncRelayCommand::Failed);
    command.Execute();
    emit gate.Released();
    // An ASSERT, because failed.at(0) below needs an entry to read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 60000));
    const QString message = failed.at(0).at(0).toString();
    EXPECT_TRUE(message.contains("The account is not connected.")) << message.toStdString();
    ASSERT_EQ(WarningCapture::Lines().size(), 1);
    EXPECT_TRUE(WarningCapture::Lines()[0].contains("The account is not connected."));
    EXPECT_FALSE(command.IsRunning());
    EXPECT_TRUE(command.CanExecute());
}

TEST(AsyncRelayCommandTests, AFailureBeforeTheFirstSuspensionIsLoggedToo) {
    WarningCapture warnings;
    // Without a co_await or co_return this lambda is an ordinary function, so the exception leaves
    // the call itself instead of being stored in the task. Execute has to catch that case too, and
    // the failure is announced before it returns.
    AsyncRelayCommand command([](QVariant) -> QCoro::Task<void> { throw std::runtime_error("at once"); });
    QSignalSpy failed(&command, &AsyncRelayCommand::Failed);
    command.Execute();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(WarningCapture::Lines().size(), 1);
    EXPECT_FALSE(command.IsRunning());
}

TEST(AsyncRelayCommandTests, TheCommandMayGoAwayWhileItsWorkRuns) {
    WarningCapture warnings;
    Gate gate;
    bool ended = false;
    // The captures live in the lambda object, not in the coroutine's frame. Reading state after
    // the command is gone therefore works only if something keeps the lambda alive until the work
    // ends.
    auto command = std::make_unique<AsyncRelayCommand>([&, state = std::make_shared<int>(5)](QVariant) -> QCoro::Task<void> {
        co_await qCoro(&gate, &Gate::Released);
        ended = *state == 5;
    });
    command->Execute();
    command.reset();
    emit gate.Released();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    EXPECT_TRUE(WarningCapture::Lines().isEmpty());
}

TEST(RelayCommandTests, ExecutesOnlyWhenThePredicateAllows) {
    bool allowed = false;
    int runs = 0;
    RelayCommand command([&] { ++runs; }, [&] { return allowed; });
    command.Execute();
    EXPECT_EQ(runs, 0);
    // Nothing is announced here; the predicate is asked afresh at each Execute.
    allowed = true;
    command.Execute();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace Norv::Vorerev::App

#include "CommandTests.moc"
