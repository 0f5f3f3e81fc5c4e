/*
 * Dialog services that open no window themselves: toasts are logged and passed on to a hub, while
 * modal alerts are logged and refused with an exception. The logger is optional in both, and its
 * absence changes only what is logged.
 */
#include "Norv/Vorerev/App/Shell/StandInDialogServices.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::Shell {

namespace Dialogs = ViewModels::Dialogs;

LoggingToastService::LoggingToastService(std::shared_ptr<Norv::Base::ILogger> logger) : m_logger(std::move(logger)) {}

void LoggingToastService::Show(const Services::ToastMessage& message) {
    if (m_logger) {
        m_logger->LogInformation("Toast ({Severity}): {Title} {Body}", static_cast<int>(message.Severity),
                                 message.Title.value_or(QString()).toStdString(), message.Body.toStdString());
    }
    // Runs with or without a logger, so publishing never depends on logging.
    m_hub.Publish(message);
}

UnavailableModalAlertService::UnavailableModalAlertService(std::shared_ptr<Norv::Base::ILogger> logger)
    : m_logger(std::move(logger)) {}

// Show throws inside the coroutine body, so the exception is kept in the task and surfaces when
// the caller awaits it.
QCoro::Task<Dialogs::ModalAlertResult> UnavailableModalAlertService::ShowAsync(Dialogs::ModalAlertRequest request,
                                                                             std::stop_token token) {
    co_return Show(request, token);
}

// Always throws, so no caller can mistake a default result for the user's answer; the stop token
// is not looked at.
Dialogs::ModalAlertResult UnavailableModalAlertService::Show(const Dialogs::ModalAlertRequest& request,
                                                             std::stop_token) {
    if (m_logger) {
        m_logger->LogWarning("Modal alert '{Title}' could not be shown: {Reason}", request.Title.toStdString(),
                             std::string(Message));
    }
    throw Norv::Base::InvalidOperationException(Message);
}

} // namespace Norv::Vorerev::App::Shell
