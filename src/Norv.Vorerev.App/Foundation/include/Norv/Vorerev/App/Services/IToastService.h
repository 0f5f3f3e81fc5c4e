#pragma once

#include "Norv/Base/IObservable.h"
#include "Norv/Vorerev/App/Services/ToastMessage.h"

#include <QObject>

#include <optional>

namespace Norv::Vorerev::App::Services {

// Shows toasts from any thread; delivery to the subscribers runs on the caller's thread.
class IToastService {
public:
    virtual ~IToastService() = default;

    virtual Norv::Base::IObservable<ToastMessage>& Messages() = 0;
    virtual void Show(const ToastMessage& message) = 0;

    // No title; an absent duration is the only case that gets the 4-second default.
    void Show(StatusKind severity, const QString& message,
              std::optional<Norv::Base::TimeSpan> duration = std::nullopt) {
        Show(ToastMessage{severity, std::nullopt, message, duration.value_or(ToastMessage::DefaultDuration)});
    }
    void Error(const QString& message, std::optional<Norv::Base::TimeSpan> duration = std::nullopt) {
        Show(StatusKind::Danger, message, duration);
    }
};

} // namespace Norv::Vorerev::App::Services

// Lets a QML host take the process's toast service as a QObject (qobject_cast).
Q_DECLARE_INTERFACE(Norv::Vorerev::App::Services::IToastService, "norv.vorerev.app.IToastService/1.0")
