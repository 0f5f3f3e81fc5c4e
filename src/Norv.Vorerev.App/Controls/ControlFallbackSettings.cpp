#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"

#include <QCoreApplication>
#include <QPointer>

namespace Norv::Vorerev::App::Controls {

AppSettingsViewModel* ControlFallbackSettings::Instance() {
    static QPointer<AppSettingsViewModel> instance;
    if (!instance) {
        // No theme manager: the object only gives texts and leaves the application's theme alone.
        instance = new AppSettingsViewModel(nullptr, nullptr, QCoreApplication::instance());
    }
    return instance;
}

} // namespace Norv::Vorerev::App::Controls
