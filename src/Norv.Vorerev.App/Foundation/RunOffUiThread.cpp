#include "Norv/Vorerev/App/RunOffUiThread.h"

#include <QObject>
#include <QRunnable>
#include <QThreadPool>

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

} // namespace

void RunOnWorkerThenResumeHere(std::function<void()> job, std::function<void()> resume) {
    // A receiver on the calling thread; queued calls to it run there.
    auto* receiver = new QObject();
    BlockingCallPool().start([job = std::move(job), resume = std::move(resume), receiver]() mutable {
        job();
        QMetaObject::invokeMethod(
            receiver,
            [receiver, resume = std::move(resume)] {
                receiver->deleteLater();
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

} // namespace Norv::Vorerev::App
