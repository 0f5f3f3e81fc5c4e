/*
 * Stores an action key and, when it changes, raises IsPauseAction after it so that both are read
 * again.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/FailureProtectionFormViewModel.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

void FailureProtectionFormViewModel::SetActionKey(const QString& value) {
    if (SetProperty(m_actionKey, value, "ActionKey")) {
        OnPropertyChanged(QStringLiteral("IsPauseAction"));
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
