#pragma once

#include <QCoro/QCoroTask>

namespace Norv::Vorerev::App::ViewModels::Dialogs {

// Opens the "Report an issue" dialog over the main window with a fresh model, for the commands
// of the Mine tab and the header. UI thread only.
class ISupportFeedbackOpener {
public:
    virtual ~ISupportFeedbackOpener() = default;

    // Completes once the dialog has closed and its model is disposed; at once, showing
    // nothing, while there is no main window. A failure to build or show the dialog reaches
    // the caller.
    virtual QCoro::Task<void> OpenAsync() = 0;
};

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
