/*
 * Holds one toast's content and takes the toast off its host when its time runs out or its command
 * runs. The timer callback shares only the wait state with the item, and the removal itself goes
 * through the host's RemoveItem. Cancelling marks that shared state, which stops callbacks that
 * are still on their way.
 */
#include "Norv/Vorerev/App/Controls/ToastHostItem.h"

#include "Norv/Vorerev/App/Controls/ToastHostController.h"
#include "Norv/Vorerev/App/RelayCommand.h"

#include <QCoreApplication>
#include <QThread>

namespace Norv::Vorerev::App::Controls {

using Norv::Base::InfiniteTimeSpan;
using Norv::Base::TimeSpan;

ToastHostItem::ToastHostItem(const Services::ToastMessage& message, ToastHostController* host)
    : ObservableObject(host),
      m_severity(message.Severity),
      m_title(message.Title),
      m_body(message.Body),
      m_duration(message.Duration),
      m_host(host),
      m_dismissCommand(new RelayCommand(
          [this](const QVariant&) {
              CancelWait();
              Dismiss();
          },
          {}, this)),
      m_wait(std::make_shared<WaitState>()) {
    m_wait->Item = this;
}

ToastHostItem::~ToastHostItem() { CancelWait(); }

void ToastHostItem::StartAutoDismiss(std::shared_ptr<Norv::Base::ITimeProvider> clock) {
    // A negative duration starts no timer, so the toast stays until something dismisses it.
    if (m_duration < TimeSpan::Zero() || m_wait->Cancelled.load()) {
        return;
    }
    if (m_duration == TimeSpan::Zero()) {
        Dismiss();
        return;
    }
    m_clock = std::move(clock);
    // The callback captures the wait state and not the item, so it may outlive the item.
    m_timer = m_clock->CreateTimer(
        [wait = m_wait] {
            if (wait->Cancelled.load()) {
                return;
            }
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) {
                return;
            }
            auto finish = [wait] {
                // Checked again because a queued call can arrive after the wait was cancelled.
                if (!wait->Cancelled.load() && wait->Item) {
                    wait->Item->Dismiss();
                }
            };
            // The item lives on the UI thread; the wait state is all that crosses over.
            if (QThread::currentThread() == app->thread()) {
                finish();
            } else {
                QMetaObject::invokeMethod(app, finish, Qt::QueuedConnection);
            }
        },
        m_duration, InfiniteTimeSpan);
}

void ToastHostItem::Dismiss() {
    // The host's row list is changed on the item's own thread, so a call from elsewhere is queued
    // there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { Dismiss(); }, Qt::QueuedConnection);
        return;
    }
    if (m_host) {
        m_host->RemoveItem(this);
    }
}

void ToastHostItem::CancelWait() {
    // The flag is set before the timer is disposed, so a callback that has already started can
    // still see it.
    m_wait->Cancelled.store(true);
    if (m_timer) {
        m_timer->Dispose();
    }
}

} // namespace Norv::Vorerev::App::Controls
