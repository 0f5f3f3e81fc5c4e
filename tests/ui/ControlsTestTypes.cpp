#include "ControlsTestTypes.h"

#include "Norv/Testing/ShellViewModelStandIn.h"
#include "Norv/Testing/ToastServiceStandIn.h"

#include <QQmlEngine>

namespace {

// The control tests create these from QML (import Norv.Testing.Controls).
void RegisterControlsTestTypes() {
    qmlRegisterType<Norv::Testing::ScreenViewModelStandIn>("Norv.Testing.Controls", 1, 0, "ScreenViewModel");
    qmlRegisterType<Norv::Testing::CountingCommand>("Norv.Testing.Controls", 1, 0, "CountingCommand");
    qmlRegisterType<Norv::Testing::ToastServiceStandIn>("Norv.Testing.Controls", 1, 0, "ToastServiceStandIn");
    qmlRegisterType<Norv::Testing::ManualClock>("Norv.Testing.Controls", 1, 0, "ManualClock");
    qmlRegisterType<Norv::Testing::ShellViewModelStandIn>("Norv.Testing.Controls", 1, 0, "ShellViewModelStandIn");
    // QML can use this type's members but cannot create one; trying to gives the message below.
    qmlRegisterUncreatableType<Norv::Testing::RecordingCommand>("Norv.Testing.Controls", 1, 0, "RecordingCommand",
                                                               QStringLiteral("Made by the stand-ins"));
}
Q_CONSTRUCTOR_FUNCTION(RegisterControlsTestTypes)

} // namespace
