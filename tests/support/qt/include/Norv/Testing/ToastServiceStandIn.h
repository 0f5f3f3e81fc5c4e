#pragma once

#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/App/Services/IToastService.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace Norv::Testing {

// A toast service for tests: publishes to its subscribers on the calling thread, or from a
// worker thread that has finished by the time the call returns, so whatever the host posted
// is waiting in the UI thread's queue.
class ToastServiceStandIn : public QObject, public Norv::Vorerev::App::Services::IToastService {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Services::IToastService)
    Q_PROPERTY(int observerCount READ ObserverCount)
public:
    using QObject::QObject;
    using IToastService::Show;

    Norv::Base::IObservable<Norv::Vorerev::App::Services::ToastMessage>& Messages() override { return m_hub; }
    void Show(const Norv::Vorerev::App::Services::ToastMessage& message) override { m_hub.Publish(message); }

    int ObserverCount() const { return static_cast<int>(m_hub.ObserverCount()); }

    // A negative duration is kept (the toast never times out); a null title publishes none.
    Q_INVOKABLE void publish(int severity, const QVariant& title, const QString& body, int durationMs);
    // Publishes `count` messages "<prefix> 1".."<prefix> count" from one worker thread, in order.
    Q_INVOKABLE void publishFromWorker(int count, const QString& prefix, int durationMs);
    // Ends the stream for the current observers (they are removed).
    Q_INVOKABLE void complete() { m_hub.Complete(); }

    static Norv::Vorerev::App::Services::ToastMessage Message(int severity, const QVariant& title,
                                                               const QString& body, int durationMs);

private:
    Norv::Base::ObservableHub<Norv::Vorerev::App::Services::ToastMessage> m_hub;
};

} // namespace Norv::Testing
