#pragma once

#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"

#include <memory>

namespace Norv::Vorerev::App::Shell {

namespace Detail {
class UiLoopEnd;
}

// Asks the user through the modal alert window, owned by the main window (never whichever
// window is active). Without a main window a single-choice alert answers Primary at once and
// a two-choice one is refused: a destructive choice is never made for the user. Callable from
// any thread: the window work runs on the UI thread and the answer comes back on the caller's.
class ModalAlertService final : public ViewModels::Dialogs::IModalAlertService {
public:
    ModalAlertService(std::shared_ptr<const IMainWindowProvider> mainWindow, std::shared_ptr<IUiPost> ui);
    ~ModalAlertService() override;

    // OperationCanceledException when the token is already stopped (looked at only on entry).
    // Off the UI thread it blocks the calling thread like Show.
    QCoro::Task<ViewModels::Dialogs::ModalAlertResult> ShowAsync(ViewModels::Dialogs::ModalAlertRequest request,
                                                                 std::stop_token token) override;
    // Worker threads only (InvalidOperationException on the UI thread, which it would block).
    // OperationCanceledException when the UI loop has ended.
    ViewModels::Dialogs::ModalAlertResult Show(const ViewModels::Dialogs::ModalAlertRequest& request,
                                               std::stop_token token) override;

private:
    QCoro::Task<ViewModels::Dialogs::ModalAlertResult> ShowOnUiThreadAsync(ViewModels::Dialogs::ModalAlertRequest request);

    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
    std::shared_ptr<IUiPost> m_ui;
    std::unique_ptr<Detail::UiLoopEnd> m_loopEnd;
};

} // namespace Norv::Vorerev::App::Shell
