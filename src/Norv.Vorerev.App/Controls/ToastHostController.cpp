#include "Norv/Vorerev/App/Controls/ToastHostController.h"

#include "Norv/Base/IObserver.h"
#include "Norv/Base/SystemTimeProvider.h"

#include <QThread>

#include <mutex>

namespace Norv::Vorerev::App::Controls {

using Services::IToastService;
using Services::ToastMessage;

// What the stream's observer reaches of the host. The host clears it under the mutex before it
// drops the subscription or goes away, so a publisher in the middle of a delivery on another
// thread never posts to a host that is gone.
struct ToastHostController::Relay {
    std::mutex Gate;
    ToastHostController* Host = nullptr;
    std::uint64_t Generation = 0;
};

class ToastHostController::Observer final : public Norv::Base::IObserver<ToastMessage> {
public:
    explicit Observer(std::shared_ptr<Relay> relay) : m_relay(std::move(relay)) {}

    void OnNext(const ToastMessage& message) override {
        ToastHostController* host = nullptr;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_relay->Gate);
            host = m_relay->Host;
            generation = m_relay->Generation;
            if (host != nullptr && QThread::currentThread() != host->thread()) {
                QMetaObject::invokeMethod(
                    host, [host, message, generation] { host->OnStreamMessage(message, generation); },
                    Qt::QueuedConnection);
                return;
            }
        }
        // On the host's own thread the host cannot go away underneath; run the step at once
        // and outside the gate, since showing a toast may change the subscription.
        if (host != nullptr) {
            host->OnStreamMessage(message, generation);
        }
    }
    // The stream's end and errors change nothing; the subscription stays until the host drops it.
    void OnError(std::exception_ptr) override {}
    void OnCompleted() override {}

private:
    std::shared_ptr<Relay> m_relay;
};

ToastHostController::ToastHostController(QObject* parent)
    : QObject(parent), m_items(new RowListModel(ToastHostItem::staticMetaObject, this)) {}

ToastHostController::~ToastHostController() {
    Unsubscribe();
    for (QObject* row : m_items->Rows()) {
        static_cast<ToastHostItem*>(row)->CancelWait();
    }
}

void ToastHostController::SetService(QObject* service) {
    if (m_service == service) {
        return;
    }
    m_service = service;
    Resubscribe();
    emit serviceChanged();
}

void ToastHostController::SetAttached(bool attached) {
    if (m_attached == attached) {
        return;
    }
    m_attached = attached;
    if (attached) {
        Resubscribe();
    } else {
        Unsubscribe();
        DismissAll();
    }
    emit attachedChanged();
}

void ToastHostController::SetClock(TimeProviderHandle* clock) {
    if (m_clock != clock) {
        m_clock = clock;
        emit clockChanged();
    }
}

void ToastHostController::Resubscribe() {
    Unsubscribe();
    auto* service = qobject_cast<IToastService*>(m_service.data());
    if (service == nullptr || !m_attached) {
        return;
    }
    auto relay = std::make_shared<Relay>();
    relay->Host = this;
    relay->Generation = m_generation;
    m_relay = relay;
    m_subscription = service->Messages().Subscribe(std::make_shared<Observer>(relay));
}

void ToastHostController::Unsubscribe() {
    // A new generation makes messages already posted by the old subscription drop on arrival.
    ++m_generation;
    if (m_relay) {
        std::lock_guard lock(m_relay->Gate);
        m_relay->Host = nullptr;
    }
    m_relay.reset();
    m_subscription.Dispose();
}

void ToastHostController::DismissAll() {
    const QList<QObject*> snapshot = m_items->Rows();
    for (QObject* row : snapshot) {
        auto* item = static_cast<ToastHostItem*>(row);
        item->CancelWait();
        item->Dismiss();
    }
    m_items->Clear();
}

void ToastHostController::OnStreamMessage(const ToastMessage& message, std::uint64_t generation) {
    if (generation == m_generation && m_relay) {
        AddMessage(message);
    }
}

void ToastHostController::AddMessage(const ToastMessage& message) {
    Q_ASSERT(QThread::currentThread() == thread());
    auto* item = new ToastHostItem(message, this);
    m_items->Append(item);
    item->StartAutoDismiss(CurrentClock());
}

void ToastHostController::RemoveItem(ToastHostItem* item) {
    if (m_items->Remove(item)) {
        item->CancelWait();
        item->deleteLater();
    }
}

std::shared_ptr<Norv::Base::ITimeProvider> ToastHostController::CurrentClock() const {
    if (m_clock && m_clock->Provider()) {
        return m_clock->Provider();
    }
    // Shared, so a toast still waiting at exit keeps the clock its timer belongs to.
    static const std::shared_ptr<Norv::Base::ITimeProvider> systemClock =
        std::make_shared<Norv::Base::SystemTimeProvider>();
    return systemClock;
}

} // namespace Norv::Vorerev::App::Controls
