#include "ControlsTestTypes.h"

#include <QQmlEngine>

namespace {

// The control tests create these from QML (import Norv.Testing.Controls).
void RegisterControlsTestTypes() {
    qmlRegisterType<Norv::Testing::ScreenViewModelStandIn>("Norv.Testing.Controls", 1, 0, "ScreenViewModel");
    qmlRegisterType<Norv::Testing::CountingCommand>("Norv.Testing.Controls", 1, 0, "CountingCommand");
}
Q_CONSTRUCTOR_FUNCTION(RegisterControlsTestTypes)

} // namespace
