/*
 * Shows the session-ended notice over the main window and completes once its dialog has run. Both
 * entry points end in the same coroutine, which must run on the UI thread: callers there await it,
 * callers elsewhere block until it is over.
 */
#include "Norv/Vorerev/App/Shell/SessionEndedDialogService.h"

#include "DialogWindows.h"
#include "Norv/Base/Exceptions.h"

#include <QQuickWindow>

namespace Norv::Vorerev::App::Shell {

namespace Dialogs = ViewModels::Dialogs;

SessionEndedDialogService::SessionEndedDialogService(std::shared_ptr<const IMainWindowProvider> mainWindow,
                                                     std::shared_ptr<IUiPost> ui)
    : m_mainWindow(std::move(mainWindow)), m_ui(std::move(ui)), m_loopEnd(std::make_unique<Detail::UiLoopEnd>()) {
    if (!m_mainWindow) {
        throw Norv::Base::ArgumentNullException("mainWindow");
    }
    if (!m_ui) {
        throw Norv::Base::ArgumentNullException("ui");
    }
}

SessionEndedDialogService::~SessionEndedDialogService() = default;

// Off the UI thread this blocks the caller inside Show rather than suspending, so the task is
// already complete when it is returned.
QCoro::Task<void> SessionEndedDialogService::ShowAsync(Dialogs::SessionEndedRequest request) {
    if (!m_ui->IsUiThread()) {
        Show(request);
        co_return;
    }
    auto show = ShowOnUiThreadAsync(std::move(request));
    co_await std::move(show);
}

void SessionEndedDialogService::Show(const Dialogs::SessionEndedRequest& request) {
    // Waiting here on the UI thread would stop the event loop the dialog itself needs, so the call
    // is refused before anything is queued.
    if (m_ui->IsUiThread()) {
        throw Norv::Base::InvalidOperationException("The blocking session-ended notice would block the UI thread; use ShowAsync.");
    }
    // The lambda captures a copy of the request, so the work on the other thread does not lean on
    // the caller's reference.
    Detail::RunOnUiThreadAndWait<void>(*m_ui, *m_loopEnd, [this, request] { return ShowOnUiThreadAsync(request); });
}

// Takes the request by value so that it lives in the coroutine frame across the wait.
QCoro::Task<void> SessionEndedDialogService::ShowOnUiThreadAsync(Dialogs::SessionEndedRequest request) {
    QWindow* owner = m_mainWindow->MainWindow();
    // Without a main window the notice is dropped and the caller sees a normal completion.
    if (owner == nullptr) {
        co_return;
    }
    QQuickWindow* window = Detail::CreateDialogWindow(owner, Detail::DialogUrl("SessionEndedDialog.qml"),
                                                      {{QStringLiteral("headerText"), request.Title},
                                                       {QStringLiteral("messageText"), request.Body},
                                                       {QStringLiteral("continueText"), request.ContinueLabel}});
    auto run = Detail::RunDialogWindowAsync(window);
    co_await std::move(run);
}

} // namespace Norv::Vorerev::App::Shell
