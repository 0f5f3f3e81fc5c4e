#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/Services/ToastMessage.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

namespace Norv::Vorerev::App::Controls {

class ToastHostController;

// One toast on screen, filled once from its message. Its wait for the message's duration runs
// on the host's clock; closing it cancels that wait first, so a closed toast is never touched
// by a late timer.
class ToastHostItem : public ObservableObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the toast host.")
    Q_PROPERTY(Norv::Vorerev::App::StatusKind Severity READ Severity CONSTANT)
    Q_PROPERTY(QVariant Title READ Title CONSTANT)
    Q_PROPERTY(QString Body READ Body CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* DismissCommand READ DismissCommand CONSTANT)
public:
    ToastHostItem(const Services::ToastMessage& message, ToastHostController* host);
    ~ToastHostItem() override;

    StatusKind Severity() const { return m_severity; }
    // Null when the message has no title.
    QVariant Title() const { return m_title ? QVariant(*m_title) : QVariant(); }
    QString Body() const { return m_body; }
    CommandBase* DismissCommand() const { return m_dismissCommand; }
    Norv::Base::TimeSpan Duration() const { return m_duration; }

    // Zero dismisses at once, a negative duration starts no wait. Not awaited by the caller.
    // The item keeps the clock alive while its timer may still need it.
    void StartAutoDismiss(std::shared_ptr<Norv::Base::ITimeProvider> clock);
    // Removes the item from its host (posted when called off the host's thread).
    void Dismiss();
    // Ends the pending wait quietly; idempotent.
    void CancelWait();
    bool IsWaitCancelled() const { return m_wait->Cancelled.load(); }

private:
    // Shared with the timer's callback, which may run on the clock's thread.
    struct WaitState {
        std::atomic<bool> Cancelled{false};
        QPointer<ToastHostItem> Item;  // read on the item's thread only
    };

    StatusKind m_severity;
    std::optional<QString> m_title;
    QString m_body;
    Norv::Base::TimeSpan m_duration;
    QPointer<ToastHostController> m_host;
    CommandBase* m_dismissCommand;
    std::shared_ptr<WaitState> m_wait;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;  // outlives m_timer
    std::unique_ptr<Norv::Base::ITimer> m_timer;
};

} // namespace Norv::Vorerev::App::Controls
