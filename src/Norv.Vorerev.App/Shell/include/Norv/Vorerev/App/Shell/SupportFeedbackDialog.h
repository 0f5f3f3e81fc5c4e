#pragma once

#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"

#include <QCoro/QCoroTask>

#include <memory>

class QWindow;

namespace Norv::Vorerev::App::Shell {

// The "Report an issue" window (Views/Dialogs/SupportFeedbackDialog.qml) over its owner.
class SupportFeedbackDialog {
public:
    // Shows the model modally over the owner and completes once the window has closed and the
    // model's disposal (which stops a build or upload still running and keeps or deletes its
    // bundle) has finished; a failure to show the window is passed on after that disposal.
    // ArgumentNullException naming "owner" or "viewModel", before anything is shown or disposed.
    // UI thread only.
    static QCoro::Task<void> ShowAsync(QWindow* owner,
                                       std::shared_ptr<ViewModels::Dialogs::SupportFeedbackViewModel> viewModel);
};

} // namespace Norv::Vorerev::App::Shell
