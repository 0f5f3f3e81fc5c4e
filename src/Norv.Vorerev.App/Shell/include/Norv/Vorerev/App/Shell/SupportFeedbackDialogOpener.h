#pragma once

#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ISupportFeedbackOpener.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"

#include <functional>
#include <memory>

namespace Norv::Vorerev::App::Shell {

// The open-feedback operation: a fresh model from the container for each opening, shown over
// the main window (not the active one), disposed when the dialog closes.
class SupportFeedbackDialogOpener final : public ViewModels::Dialogs::ISupportFeedbackOpener {
public:
    using ModelFactory = std::function<std::shared_ptr<ViewModels::Dialogs::SupportFeedbackViewModel>()>;

    SupportFeedbackDialogOpener(std::shared_ptr<const IMainWindowProvider> mainWindow, ModelFactory createModel);

    QCoro::Task<void> OpenAsync() override;

private:
    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
    ModelFactory m_createModel;
};

} // namespace Norv::Vorerev::App::Shell
