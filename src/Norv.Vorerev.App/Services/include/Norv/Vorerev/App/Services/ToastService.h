#pragma once

#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/ToastMessage.h"

#include <QObject>

namespace Norv::Vorerev::App::Services {

// The process's one toast service: every request becomes a ToastMessage published on a hub.
// It draws nothing and keeps nothing; the main window's toast layer subscribes and shows them.
// Delivery runs on the caller's thread, in subscription order; a subscriber's failure reaches
// the caller and the subscribers after it miss that message. No replay for late subscribers.
class ToastService final : public QObject, public IToastService {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Services::IToastService)
public:
    using IToastService::Show;

    explicit ToastService(QObject* parent = nullptr);

    Norv::Base::IObservable<ToastMessage>& Messages() override { return m_hub; }
    // Published as given: neither the duration nor the texts are checked.
    void Show(const ToastMessage& message) override;
    // For callers holding a message that may be missing: ArgumentNullException("message").
    void Show(const ToastMessage* message);

private:
    AppObservableHub<ToastMessage> m_hub;
};

} // namespace Norv::Vorerev::App::Services
