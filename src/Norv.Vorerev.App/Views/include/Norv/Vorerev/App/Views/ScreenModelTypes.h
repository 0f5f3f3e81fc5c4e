#pragma once

#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Norv::Vorerev::App::Views {

// The tab view models as QML types, so a view can take its data context as exactly that type
// (`viewModel as VorerevTerminalViewModel`) and treat anything else as none. Made in C++ only.
struct VorerevTerminalViewModelType {
    Q_GADGET
    QML_FOREIGN(Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel)
    QML_NAMED_ELEMENT(VorerevTerminalViewModel)
    QML_UNCREATABLE("The Home tab's view model is made by the shell.")
};

struct ExecutionLogViewModelType {
    Q_GADGET
    QML_FOREIGN(Norv::Vorerev::App::ViewModels::ExecutionLogViewModel)
    QML_NAMED_ELEMENT(ExecutionLogViewModel)
    QML_UNCREATABLE("The History tab's view model is made by the shell.")
};

} // namespace Norv::Vorerev::App::Views
