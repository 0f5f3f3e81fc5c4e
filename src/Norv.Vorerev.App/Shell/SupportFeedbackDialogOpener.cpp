/*
 * Opens the feedback dialog on the main window with a fresh view model from the factory for each
 * call, and completes when the dialog is over.
 */
#include "Norv/Vorerev/App/Shell/SupportFeedbackDialogOpener.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Shell/SupportFeedbackDialog.h"

namespace Norv::Vorerev::App::Shell {

SupportFeedbackDialogOpener::SupportFeedbackDialogOpener(std::shared_ptr<const IMainWindowProvider> mainWindow,
                                                         ModelFactory createModel)
    : m_mainWindow(std::move(mainWindow)), m_createModel(std::move(createModel)) {
    if (!m_mainWindow) {
        throw Norv::Base::ArgumentNullException("mainWindow");
    }
    if (!m_createModel) {
        throw Norv::Base::ArgumentNullException("createModel");
    }
}

QCoro::Task<void> SupportFeedbackDialogOpener::OpenAsync() {
    QWindow* owner = m_mainWindow->MainWindow();
    if (owner == nullptr) {
        co_return;
    }
    // Created only once an owner is known, because ShowAsync is what disposes the model; an early
    // return leaves none behind undisposed.
    auto model = m_createModel();
    auto show = SupportFeedbackDialog::ShowAsync(owner, std::move(model));
    co_await std::move(show);
}

} // namespace Norv::Vorerev::App::Shell
