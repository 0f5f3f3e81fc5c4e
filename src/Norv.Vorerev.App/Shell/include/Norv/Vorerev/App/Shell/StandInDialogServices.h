#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"

#include <memory>

namespace Norv::Vorerev::App::Shell {

// Until the main window hosts toasts: every toast goes to its subscribers and to the log.
class LoggingToastService final : public Services::IToastService {
public:
    explicit LoggingToastService(std::shared_ptr<Norv::Base::ILogger> logger);

    Norv::Base::IObservable<Services::ToastMessage>& Messages() override { return m_hub; }
    void Show(const Services::ToastMessage& message) override;

private:
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    Norv::Base::ObservableHub<Services::ToastMessage> m_hub;
};

// Until the main window hosts dialogs: a question that needs the user is never answered on
// their behalf. Each request is logged as a Warning and fails with InvalidOperationException.
class UnavailableModalAlertService final : public ViewModels::Dialogs::IModalAlertService {
public:
    static constexpr const char* Message = "No dialog host is available to ask the user.";

    explicit UnavailableModalAlertService(std::shared_ptr<Norv::Base::ILogger> logger);

    QCoro::Task<ViewModels::Dialogs::ModalAlertResult> ShowAsync(ViewModels::Dialogs::ModalAlertRequest request,
                                                                 std::stop_token token) override;
    ViewModels::Dialogs::ModalAlertResult Show(const ViewModels::Dialogs::ModalAlertRequest& request,
                                               std::stop_token token) override;

private:
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Shell
