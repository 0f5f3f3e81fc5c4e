/*
 * Picks the name of the view for a screen model by testing the object's runtime type with
 * qobject_cast, one known type after another.
 */
#include "Norv/Vorerev/App/Views/ScreenKinds.h"

#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"

namespace Norv::Vorerev::App::Views {

QString ScreenKinds::kindOf(QObject* model) {
    namespace Vm = Norv::Vorerev::App::ViewModels;
    if (qobject_cast<Vm::Startup::StartupStatusViewModel*>(model)) {
        return QStringLiteral("status");
    }
    if (qobject_cast<Vm::Login::DeviceLoginViewModel*>(model)) {
        return QStringLiteral("signin");
    }
    if (qobject_cast<Vm::ShellViewModel*>(model)) {
        return QStringLiteral("shell");
    }
    // A null model ends here too, because qobject_cast of null gives null.
    return {};
}

} // namespace Norv::Vorerev::App::Views
