/*
 * Checks how a view model takes itself apart: clean-ups registered with OnDispose run newest
 * first, each awaited to its end, and DisposeAsyncCore runs last. Each step writes a line to a log
 * that the test shares by reference, so one comparison checks both what ran and in which order.
 * The log is declared before the view model that writes to it and therefore outlives it. Suspended
 * clean-ups resume from the event loop, so a test has to pump events after releasing one.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norv::Vorerev::App {
namespace {

using Log = std::vector<std::string>;

// Holds an asynchronous clean-up until the test releases it.
class Latch : public QObject {
    Q_OBJECT
public:
    void Release() { emit Released(); }
signals:
    void Released();
};

class SampleViewModel : public ViewModelBase {
    Q_OBJECT
public:
    explicit SampleViewModel(Log& log) : m_log(log) {}
    // Lets a test act from inside the core step, after the clean-ups have run; left empty, the
    // step just logs.
    std::function<void()> DuringCore;

protected:
    QCoro::Task<void> DisposeAsyncCore() override {
        m_log.push_back("core");
        if (DuringCore) {
            DuringCore();
        }
        co_return;
    }

private:
    Log& m_log;
};

class Resource final : public Norv::Base::IDisposable {
public:
    explicit Resource(Log& log) : m_log(log) {}
    void Dispose() override { m_log.push_back("resource disposed"); }

private:
    Log& m_log;
};

class AsyncResource final : public IAsyncDisposable {
public:
    explicit AsyncResource(Log& log) : m_log(log) {}
    QCoro::Task<void> DisposeAsync() override {
        m_log.push_back("async resource disposed");
        co_return;
    }

private:
    Log& m_log;
};

// Runs posted work until the condition holds; a resumed coroutine continues from the event loop.
template<class Condition>
bool PumpUntil(Condition condition) {
    // The limit counts rounds, not time: processEvents returns at once when nothing is pending.
    // The condition is tested once more at the end, so one that came true in the last round still
    // counts.
    for (int round = 0; round < 1000 && !condition(); ++round) {
        QCoreApplication::processEvents();
    }
    return condition();
}

void Dispose(ViewModelBase& viewModel) {
    QCoro::waitFor(viewModel.DisposeAsync());
}

TEST(ViewModelBaseTests, CleanupsRunNewestFirstEachAfterThePreviousOneCompleted) {
    Log log;
    SampleViewModel viewModel(log);
    Latch latchA;
    Latch latchC;
    auto waiting = [&log](std::string name, Latch* latch) {
        return [&log, name, latch]() -> QCoro::Task<void> {
            log.push_back(name + " start");
            // Waits for the next emission, so a Release sent before the clean-up got here would be
            // lost. The test therefore releases a latch only after seeing its "start" entry.
            co_await qCoro(latch, &Latch::Released);
            log.push_back(name + " end");
        };
    };
    viewModel.OnDispose(waiting("A", &latchA));
    viewModel.OnDispose([&log] { log.push_back("B"); });
    viewModel.OnDispose(waiting("C", &latchC));

    auto disposal = viewModel.DisposeAsync();
    EXPECT_EQ(log, (Log{"C start"})); // B waits for C's result
    latchC.Release();
    // The four entries are C's start and end, B, and A's start. They need event rounds because C
    // continues from the loop.
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (Log{"C start", "C end", "B", "A start"}));
    // A is still suspended, so the disposal as a whole must be pending too.
    EXPECT_FALSE(disposal.isReady());
    latchA.Release();
    ASSERT_TRUE(PumpUntil([&] { return disposal.isReady(); }));
    EXPECT_EQ(log, (Log{"C start", "C end", "B", "A start", "A end", "core"}));
}

TEST(ViewModelBaseTests, DisposablesOfBothKindsAreReleasedInReverseOrder) {
    Log log;
    SampleViewModel viewModel(log);
    viewModel.OnDispose(std::make_shared<Resource>(log));
    viewModel.OnDispose(std::shared_ptr<IAsyncDisposable>(std::make_shared<AsyncResource>(log)));
    Dispose(viewModel);
    EXPECT_EQ(log, (Log{"async resource disposed", "resource disposed", "core"}));
}

TEST(ViewModelBaseTests, FailingCleanupsAreSkippedAndDisposalStillSucceeds) {
    struct Case {
        const char* Name;
        std::function<void(ViewModelBase&)> RegisterFailure;
    };
    const std::vector<Case> cases = {
        {"throws at once", [](ViewModelBase& vm) { vm.OnDispose([] { throw std::runtime_error("boom"); }); }},
        {"async throws at once",
         [](ViewModelBase& vm) {
             // Without a co_await or co_return this lambda is no coroutine, so it throws out of
             // the call itself, before there is a task that could carry the exception.
             vm.OnDispose(ViewModelBase::AsyncCleanup([]() -> QCoro::Task<void> { throw std::runtime_error("boom"); }));
         }},
        {"result fails after suspending",
         [](ViewModelBase& vm) {
             vm.OnDispose([&vm]() -> QCoro::Task<void> {
                 auto* latch = new Latch();
                 // The view model owns the latch, so it goes with the view model and outlasts the
                 // wait.
                 latch->setParent(&vm);
                 // Fires from the event loop, so only once the coroutine has suspended on the
                 // signal. The exception that follows travels in the task.
                 QTimer::singleShot(0, latch, &Latch::Release);
                 co_await qCoro(latch, &Latch::Released);
                 throw Norv::Base::InvalidOperationException("late boom");
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log log;
        SampleViewModel viewModel(log);
        // Registered before the failing clean-up and so run after it: its entry shows that the
        // failure did not end the chain.
        viewModel.OnDispose([&log] { log.push_back("older"); });
        c.RegisterFailure(viewModel);
        EXPECT_NO_THROW(Dispose(viewModel));
        EXPECT_EQ(log, (Log{"older", "core"}));
    }
}

TEST(ViewModelBaseTests, ASecondDisposalDoesNothing) {
    Log log;
    SampleViewModel viewModel(log);
    viewModel.OnDispose([&log] { log.push_back("cleanup"); });
    Dispose(viewModel);
    auto second = viewModel.DisposeAsync();
    // Ready at once, without an event round, since there is nothing left to wait for.
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(log, (Log{"cleanup", "core"}));
}

TEST(ViewModelBaseTests, TokenCallbacksHaveRunBeforeTheFirstCleanup) {
    Log log;
    SampleViewModel viewModel(log);
    // A stop callback runs on the thread that requests the stop, inside that request, so its entry
    // marks the moment of cancellation in the log.
    std::stop_callback callback(viewModel.LifetimeToken(), [&log] { log.push_back("token cancelled"); });
    viewModel.OnDispose([&log, &viewModel] {
        // Still readable during disposal, and cancelled.
        log.push_back(viewModel.LifetimeToken().stop_requested() ? "cleanup sees cancelled" : "cleanup sees live");
    });
    EXPECT_FALSE(viewModel.LifetimeToken().stop_requested());
    Dispose(viewModel);
    EXPECT_EQ(log, (Log{"token cancelled", "cleanup sees cancelled", "core"}));
}

TEST(ViewModelBaseTests, CleanupsRegisteredOnceCleanupsStartedNeverRun) {
    Log log;
    SampleViewModel viewModel(log);
    viewModel.OnDispose([&log] { log.push_back("first"); });
    viewModel.OnDispose([&log, &viewModel] {
        log.push_back("second");
        // Registered while the clean-ups are already running: it is neither run nor refused with
        // an exception.
        viewModel.OnDispose([&log] { log.push_back("added by a cleanup"); });
    });
    viewModel.DuringCore = [&log, &viewModel] {
        viewModel.OnDispose([&log] { log.push_back("added by the core"); });
    };
    Dispose(viewModel);
    viewModel.OnDispose([&log] { log.push_back("added after disposal"); });
    // Would run the late registration if the view model had kept it.
    Dispose(viewModel);
    EXPECT_EQ(log, (Log{"second", "first", "core"}));
}

TEST(ViewModelBaseTests, LifetimeTokenAfterDisposalThrowsObjectDisposed) {
    Log log;
    SampleViewModel viewModel(log);
    Dispose(viewModel);
    // Unlike during the disposal, when clean-ups can still read the token.
    EXPECT_THROW((void)viewModel.LifetimeToken(), Norv::Base::ObjectDisposedException);
}

TEST(ViewModelBaseTests, NullArgumentsAreRefusedNamingTheParameter) {
    struct Case {
        const char* Name;
        std::function<void(ViewModelBase&)> Call;
        std::string ParamName;
    };
    const std::vector<Case> cases = {
        {"disposable", [](ViewModelBase& vm) { vm.OnDispose(std::shared_ptr<Norv::Base::IDisposable>()); }, "disposable"},
        {"async disposable", [](ViewModelBase& vm) { vm.OnDispose(std::shared_ptr<IAsyncDisposable>()); }, "disposable"},
        {"action", [](ViewModelBase& vm) { vm.OnDispose(std::function<void()>()); }, "cleanup"},
        {"async cleanup", [](ViewModelBase& vm) { vm.OnDispose(ViewModelBase::AsyncCleanup()); }, "cleanup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log log;
        SampleViewModel viewModel(log);
        try {
            c.Call(viewModel);
            // Reached only when the call accepted the null argument.
            ADD_FAILURE() << "no exception";
        } catch (const Norv::Base::ArgumentNullException& error) {
            EXPECT_EQ(error.ParamName(), c.ParamName);
        }
        Dispose(viewModel); // nothing was registered
        EXPECT_EQ(log, (Log{"core"}));
    }
}

} // namespace
} // namespace Norv::Vorerev::App

#include "ViewModelBaseTests.moc"
