#pragma once

#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Norv::Vorerev::App::Views {

// The Strategy tab's view model as a QML type, so its page takes the data context as exactly
// that type (`viewModel as StrategiesIndexViewModel`) and treats anything else as none.
struct StrategiesIndexViewModelType {
    Q_GADGET
    QML_FOREIGN(Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel)
    QML_NAMED_ELEMENT(StrategiesIndexViewModel)
    QML_UNCREATABLE("The Strategy tab's view model is made by the shell.")
};

} // namespace Norv::Vorerev::App::Views
