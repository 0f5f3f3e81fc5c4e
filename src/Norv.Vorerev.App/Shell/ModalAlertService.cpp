/*
 * Shows a modal alert and gives back which of its one or two choices was taken. ShowAsync awaits
 * the dialog directly on the UI thread; on another thread it goes through Show, which posts the
 * same coroutine to the UI thread and blocks until it ends. Both paths meet in
 * ShowOnUiThreadAsync.
 */
#include "Norv/Vorerev/App/Shell/ModalAlertService.h"

#include "DialogWindows.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"

#include <QQuickWindow>

namespace Norv::Vorerev::App::Shell {

namespace Dialogs = ViewModels::Dialogs;

// Needs a running QCoreApplication: without one, UiLoopEnd starts out stopped and a blocking Show
// throws OperationCanceledException.
ModalAlertService::ModalAlertService(std::shared_ptr<const IMainWindowProvider> mainWindow, std::shared_ptr<IUiPost> ui)
    : m_mainWindow(std::move(mainWindow)), m_ui(std::move(ui)), m_loopEnd(std::make_unique<Detail::UiLoopEnd>()) {
    if (!m_mainWindow) {
        throw Norv::Base::ArgumentNullException("mainWindow");
    }
    if (!m_ui) {
        throw Norv::Base::ArgumentNullException("ui");
    }
}

ModalAlertService::~ModalAlertService() = default;

QCoro::Task<Dialogs::ModalAlertResult> ModalAlertService::ShowAsync(Dialogs::ModalAlertRequest request,
                                                                   std::stop_token token) {
    // The token counts only until the alert opens; a later cancel does not close it.
    Norv::Base::ThrowIfCancellationRequested(token);
    if (!m_ui->IsUiThread()) {
        co_return Show(request, token);
    }
    auto show = ShowOnUiThreadAsync(std::move(request));
    co_return co_await std::move(show);
}

Dialogs::ModalAlertResult ModalAlertService::Show(const Dialogs::ModalAlertRequest& request, std::stop_token token) {
    // Waiting here would stop the very event loop that has to run the posted dialog.
    if (m_ui->IsUiThread()) {
        throw Norv::Base::InvalidOperationException("The blocking modal alert would block the UI thread; use ShowAsync.");
    }
    Norv::Base::ThrowIfCancellationRequested(token);
    // The request is copied into the work, which may outlive this call when the wait ends early
    // with the UI loop.
    return Detail::RunOnUiThreadAndWait<Dialogs::ModalAlertResult>(
        *m_ui, *m_loopEnd, [this, request] { return ShowOnUiThreadAsync(request); });
}

QCoro::Task<Dialogs::ModalAlertResult> ModalAlertService::ShowOnUiThreadAsync(Dialogs::ModalAlertRequest request) {
    QWindow* owner = m_mainWindow->MainWindow();
    if (owner == nullptr) {
        // With no window to show over, a single-choice alert has just one possible answer, so it
        // counts as given; two choices cannot be decided unseen.
        if (request.SecondaryLabel) {
            throw Norv::Base::InvalidOperationException(Dialogs::NoOwnerTwoChoiceMessage);
        }
        co_return Dialogs::ModalAlertResult::Primary;
    }
    // An empty label is passed on as no second choice.
    const QString secondary = request.SecondaryLabel.value_or(QString());
    QQuickWindow* window = Detail::CreateDialogWindow(owner, Detail::DialogUrl("ModalAlertDialog.qml"),
                                                      {{QStringLiteral("headerText"), request.Title},
                                                       {QStringLiteral("messageText"), request.Body},
                                                       {QStringLiteral("primaryText"), request.PrimaryLabel},
                                                       {QStringLiteral("secondaryText"), secondary},
                                                       {QStringLiteral("hasSecondary"), !secondary.isEmpty()}});
    auto run = Detail::RunDialogWindowAsync(window);
    const std::optional<int> result = co_await std::move(run);
    if (!result) {
        // The window went with the program before anyone answered.
        throw Norv::Base::OperationCanceledException();
    }
    // A number other than Secondary's counts as Primary.
    co_return *result == static_cast<int>(Dialogs::ModalAlertResult::Secondary) ? Dialogs::ModalAlertResult::Secondary
                                                                                 : Dialogs::ModalAlertResult::Primary;
}

} // namespace Norv::Vorerev::App::Shell
