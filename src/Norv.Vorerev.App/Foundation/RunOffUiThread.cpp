#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>

namespace Norv::Vorerev::App::Detail {

namespace {

// Blocking calls (broker connects with their own time-outs, file and database work) may take
// seconds each; a pool sized for CPU work would queue a click behind them. Never destroyed:
// the shutdown sequence, not a static destructor, decides what must finish before exit.
QThreadPool& BlockingCallPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(64);
        created->setExpiryTimeout(30000);
        return created;
    }();
    return *pool;
}

std::atomic<std::uint64_t> g_started{0};
std::atomic<std::uint64_t> g_resumed{0};

} // namespace

void RunOnWorkerThenResumeHere(std::function<void()> job, std::function<void()> resume) {
    // A receiver on the calling thread; queued calls to it run there.
    auto* receiver = new QObject();
    g_started.fetch_add(1);
    BlockingCallPool().start([job = std::move(job), resume = std::move(resume), receiver]() mutable {
        Norv::Base::SetThreadSignalStack();
        job();
        QMetaObject::invokeMethod(
            receiver,
            [receiver, resume = std::move(resume)] {
                receiver->deleteLater();
                g_resumed.fetch_add(1);
                resume();
            },
            Qt::QueuedConnection);
    });
}

} // namespace Norv::Vorerev::App::Detail

namespace Norv::Vorerev::App {

bool WaitForOffThreadCalls(std::chrono::milliseconds limit) {
    return Detail::BlockingCallPool().waitForDone(static_cast<int>(limit.count()));
}

OffThreadCallCounts CountOffThreadCalls() {
    return OffThreadCallCounts{Detail::g_started.load(), Detail::g_resumed.load()};
}

} // namespace Norv::Vorerev::App
