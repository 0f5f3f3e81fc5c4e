#include "Norv/Vorerev/App/Shell/ShutdownSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>

namespace {

using Norv::Vorerev::App::Shell::ShutdownSignals;
using Norv::Vorerev::App::Shell::UrgentUiCall;

// Work that holds the UI thread for a while, as an update with a text layout does.
void Busy(qint64 nanoseconds) {
    QElapsedTimer spent;
    spent.start();
    while (spent.nsecsElapsed() < nanoseconds) {
    }
}

struct SignalCase {
    const char* Name;
    int Signal;
    int Queued;  // work items of 100 µs each already queued on the UI thread
};

// The signal is read off the UI thread and the shut-down begins ahead of what the UI thread
// has queued: with two seconds of work queued it begins within a second, before the queue has
// run out; with nothing queued it begins at once.
TEST(ShutdownSignalsTest, ASignalBeginsTheShutDownAheadOfTheQueuedWork) {
    const SignalCase cases[] = {
        {"SIGTERM, flooded queue", SIGTERM, 20000},
        {"SIGINT, flooded queue", SIGINT, 20000},
        {"SIGTERM, idle", SIGTERM, 0},
    };
    for (const SignalCase& test : cases) {
        SCOPED_TRACE(test.Name);
        int ran = 0;
        std::optional<int> ranBeforeShutdown;
        std::atomic<bool> readOffTheUiThread{false};
        const auto uiThread = QCoreApplication::instance()->thread();
        QElapsedTimer sinceSignal;
        qint64 startedAfter = -1;
        {
            UrgentUiCall urgent([&] {
                if (!ranBeforeShutdown) {
                    ranBeforeShutdown = ran;
                    startedAfter = sinceSignal.elapsed();
                }
            });
            ShutdownSignals handlers([&] {
                readOffTheUiThread = QThread::currentThread() != uiThread;
                urgent.Request();
            });
            for (int i = 0; i < test.Queued; ++i) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&ran] {
                        ++ran;
                        Busy(100000);
                    },
                    Qt::QueuedConnection);
            }
            sinceSignal.start();
            ASSERT_EQ(::raise(test.Signal), 0);
            QElapsedTimer guard;
            guard.start();
            while ((!ranBeforeShutdown || ran < test.Queued) && guard.elapsed() < 120000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        ASSERT_TRUE(ranBeforeShutdown.has_value()) << "the signal never began the shut-down";
        EXPECT_TRUE(readOffTheUiThread.load());
        EXPECT_LE(startedAfter, 1000);
        if (test.Queued > 0) {
            EXPECT_LT(*ranBeforeShutdown, test.Queued / 2) << "the shut-down waited behind the queue";
        }
        EXPECT_EQ(ran, test.Queued) << "queued work is not dropped";
    }
}

// While the handlers are in place the default action (ending the process) never runs; once
// they end, the handler that was there before is back.
TEST(ShutdownSignalsTest, ThePreviousHandlersAreBackOnceItEnds) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction savedTerm {};
    struct sigaction savedInt {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &savedTerm), 0);
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &savedInt), 0);
    {
        ShutdownSignals handlers([] {});
        struct sigaction current {};
        ::sigaction(SIGTERM, nullptr, &current);
        EXPECT_NE(current.sa_handler, SIG_IGN);
        EXPECT_NE(current.sa_handler, SIG_DFL);
    }
    for (const int signal : {SIGTERM, SIGINT}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << signal;
    }
    ::sigaction(SIGTERM, &savedTerm, nullptr);
    ::sigaction(SIGINT, &savedInt, nullptr);
}

// A request made twice before the UI thread gets to it runs the action once; a later request
// runs it again (the shut-down itself ignores a second start).
TEST(ShutdownSignalsTest, RequestsBeforeTheRunGiveOneRun) {
    int runs = 0;
    UrgentUiCall urgent([&] { ++runs; });
    urgent.Request();
    urgent.Request();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    urgent.Request();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

} // namespace
