#include "Norv/Testing/Ui/UiFakesRegistration.h"

#include "Norv/Testing/Ui/FakeTerminalAccountItem.h"

#include <QQmlEngine>

namespace Norv::Testing::Ui {

void RegisterUiFakes() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    qmlRegisterType<FakeTerminalAccountItem>("Norv.Testing.Ui", 1, 0, "FakeTerminalAccountItem");
}

} // namespace Norv::Testing::Ui
