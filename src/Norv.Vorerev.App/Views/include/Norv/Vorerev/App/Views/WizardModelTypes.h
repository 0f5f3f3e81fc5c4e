#pragma once

#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Norv::Vorerev::App::Views {

// The wizard's view model as a QML type, so the wizard view takes its data context as exactly
// that type (`viewModel as StrategyWizardViewModel`) and treats anything else as none.
struct StrategyWizardViewModelType {
    Q_GADGET
    QML_FOREIGN(Norv::Vorerev::App::ViewModels::Strategies::StrategyWizardViewModel)
    QML_NAMED_ELEMENT(StrategyWizardViewModel)
    QML_UNCREATABLE("The wizard's view model is made by the Strategy tab.")
};

} // namespace Norv::Vorerev::App::Views
