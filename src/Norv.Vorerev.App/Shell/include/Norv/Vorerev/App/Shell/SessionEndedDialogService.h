#pragma once

#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"

#include <memory>

namespace Norv::Vorerev::App::Shell {

namespace Detail {
class UiLoopEnd;
}

// Tells the user that the signed-in session is over, in the session-ended window owned by the
// main window; without a main window it completes at once. Callable from any thread, as the
// modal alert service.
class SessionEndedDialogService final : public ViewModels::Dialogs::ISessionEndedDialogService {
public:
    SessionEndedDialogService(std::shared_ptr<const IMainWindowProvider> mainWindow, std::shared_ptr<IUiPost> ui);
    ~SessionEndedDialogService() override;

    // Completes once the notice has been closed. Off the UI thread it blocks like Show.
    QCoro::Task<void> ShowAsync(ViewModels::Dialogs::SessionEndedRequest request) override;
    // Worker threads only (InvalidOperationException on the UI thread).
    // OperationCanceledException when the UI loop has ended.
    void Show(const ViewModels::Dialogs::SessionEndedRequest& request) override;

private:
    QCoro::Task<void> ShowOnUiThreadAsync(ViewModels::Dialogs::SessionEndedRequest request);

    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
    std::shared_ptr<IUiPost> m_ui;
    std::unique_ptr<Detail::UiLoopEnd> m_loopEnd;
};

} // namespace Norv::Vorerev::App::Shell
