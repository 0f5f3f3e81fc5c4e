/*
 * Queues work to run in the thread of a context object, by default the application object.
 */
#include "Norv/Vorerev/App/UiPost.h"

#include <QCoreApplication>
#include <QThread>

namespace Norv::Vorerev::App {

QtUiPost::QtUiPost(QObject* context) : m_context(context ? context : QCoreApplication::instance()) {}

// Even a call from the UI thread is queued and returns before the action runs. Without a context
// the action is dropped.
void QtUiPost::Post(std::function<void()> action) {
    if (!m_context) {
        return;
    }
    // Queued calls to one receiver keep their order.
    QMetaObject::invokeMethod(m_context, std::move(action), Qt::QueuedConnection);
}

bool QtUiPost::IsUiThread() const {
    return m_context && m_context->thread() == QThread::currentThread();
}

} // namespace Norv::Vorerev::App
