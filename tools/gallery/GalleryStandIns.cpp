// Stand-ins the gallery's pages create: the shell view model behind the header and a toast
// service that the toast layer listens to (import Norv.Gallery).
#include "Norv/Testing/RecordingCommand.h"
#include "Norv/Testing/ShellViewModelStandIn.h"
#include "Norv/Testing/ToastServiceStandIn.h"

#include <QtQml/qqml.h>

namespace {

void RegisterGalleryStandIns() {
    qmlRegisterType<Norv::Testing::ShellViewModelStandIn>("Norv.Gallery", 1, 0, "ShellViewModelStandIn");
    qmlRegisterType<Norv::Testing::ToastServiceStandIn>("Norv.Gallery", 1, 0, "ToastServiceStandIn");
    qmlRegisterUncreatableType<Norv::Testing::RecordingCommand>("Norv.Gallery", 1, 0, "RecordingCommand",
                                                               QStringLiteral("Made by the stand-ins"));
}
Q_CONSTRUCTOR_FUNCTION(RegisterGalleryStandIns)

} // namespace
