#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace Norv::Vorerev::Auth::Http::Detail {

// Hands callbacks from any thread (timer threads, stop callbacks) to the event loop of the
// thread that made it. Close() runs on that thread; posts after it are dropped, and so are
// posts still queued, because the context object goes with it.
class ThreadPoster {
public:
    ThreadPoster() : m_context(new QObject) {}
    ~ThreadPoster() { Close(); }
    ThreadPoster(const ThreadPoster&) = delete;
    ThreadPoster& operator=(const ThreadPoster&) = delete;

    void Post(std::function<void()> callback) {
        std::lock_guard guard(m_mutex);
        if (m_context != nullptr) {
            QMetaObject::invokeMethod(m_context, std::move(callback), Qt::QueuedConnection);
        }
    }

    void Close() {
        QObject* context = nullptr;
        {
            std::lock_guard guard(m_mutex);
            context = m_context;
            m_context = nullptr;
        }
        delete context;
    }

private:
    std::mutex m_mutex;
    QObject* m_context;
};

} // namespace Norv::Vorerev::Auth::Http::Detail
