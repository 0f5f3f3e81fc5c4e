#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/ToastMessage.h"
#include "TimeProviderHandle.h"
#include "ToastHostItem.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace Norv::Vorerev::App::Controls {

// The toast layer's state: the subscription to the current service's stream, the toasts shown
// (oldest first) and their waits. Messages may arrive on any thread; every change of `Items`
// happens on this object's thread. The layer listens only while it sits in a window: leaving
// it drops the subscription and every toast, coming back subscribes again when a service is set.
class ToastHostController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* service READ Service WRITE SetService NOTIFY serviceChanged)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Items READ Items CONSTANT)
    Q_PROPERTY(bool attached READ Attached WRITE SetAttached NOTIFY attachedChanged)
    Q_PROPERTY(Norv::Vorerev::App::Controls::TimeProviderHandle* clock READ Clock WRITE SetClock NOTIFY clockChanged)
public:
    explicit ToastHostController(QObject* parent = nullptr);
    ~ToastHostController() override;

    // A QObject that implements IToastService, or null; anything else counts as no service.
    QObject* Service() const { return m_service; }
    void SetService(QObject* service);
    RowListModel* Items() const { return m_items; }
    bool Attached() const { return m_attached; }
    void SetAttached(bool attached);
    TimeProviderHandle* Clock() const { return m_clock; }
    void SetClock(TimeProviderHandle* clock);

    // UI thread only: shows the message and starts its wait.
    void AddMessage(const Services::ToastMessage& message);
    bool IsSubscribed() const { return static_cast<bool>(m_relay); }

signals:
    void serviceChanged();
    void attachedChanged();
    void clockChanged();

private:
    friend class ToastHostItem;
    struct Relay;
    class Observer;

    void Resubscribe();
    void Unsubscribe();
    void DismissAll();
    void OnStreamMessage(const Services::ToastMessage& message, std::uint64_t generation);
    void RemoveItem(ToastHostItem* item);
    std::shared_ptr<Norv::Base::ITimeProvider> CurrentClock() const;

    QPointer<QObject> m_service;
    RowListModel* m_items;
    bool m_attached = false;
    QPointer<TimeProviderHandle> m_clock;
    std::shared_ptr<Relay> m_relay;
    Norv::Base::Subscription m_subscription;
    std::uint64_t m_generation = 0;
};

} // namespace Norv::Vorerev::App::Controls
