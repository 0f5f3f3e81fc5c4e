/*
 * Makes the UI test types known to QML under the module Norv.Testing.Ui, version 1.0. It has to
 * run before an engine loads QML that imports the module, and further calls do nothing.
 */
#include "Norv/Testing/Ui/UiFakesRegistration.h"

#include "Norv/Testing/Ui/FakeAccountFormDialogViewModel.h"
#include "Norv/Testing/Ui/FakeCommand.h"
#include "Norv/Testing/Ui/FakeExecutionLogViewModel.h"
#include "Norv/Testing/Ui/FakeExecutionSetItem.h"
#include "Norv/Testing/Ui/FakeFailureProtectionForm.h"
#include "Norv/Testing/Ui/FakeInstancePanelsViewModel.h"
#include "Norv/Testing/Ui/FakeOrderLeg.h"
#include "Norv/Testing/Ui/FakeStrategiesIndexViewModel.h"
#include "Norv/Testing/Ui/FakeStrategyInstanceViewModel.h"
#include "Norv/Testing/Ui/FakeStrategyWizardViewModel.h"
#include "Norv/Testing/Ui/FakeTerminalAccountItem.h"
#include "Norv/Testing/Ui/FakeTerminalAccountsViewModel.h"
#include "Norv/Testing/Ui/FakeTerminalViewModel.h"
#include "Norv/Testing/Ui/FakeWizardLegSlot.h"
#include "Norv/Testing/Ui/InstanceRowBuilder.h"

#include <QQmlEngine>

namespace Norv::Testing::Ui {

void RegisterUiFakes() {
    // QML type registration holds for the whole process, not for one engine, so a single flag
    // serves several engines. It is a plain bool without a lock, so calls must not overlap on
    // different threads.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // QML creates these types itself, so each class needs a constructor callable without
    // arguments. FakeAccountConnectionPreview and FakeBrokerOption require arguments and are not
    // registered here. The last text is the name QML files write, so changing it breaks them even
    // when the C++ class keeps its name.
    qmlRegisterType<FakeTerminalAccountItem>("Norv.Testing.Ui", 1, 0, "FakeTerminalAccountItem");
    qmlRegisterType<FakeTerminalViewModel>("Norv.Testing.Ui", 1, 0, "FakeTerminalViewModel");
    qmlRegisterType<FakeExecutionSetItem>("Norv.Testing.Ui", 1, 0, "FakeExecutionSetItem");
    qmlRegisterType<FakeOrderLeg>("Norv.Testing.Ui", 1, 0, "FakeOrderLeg");
    qmlRegisterType<FakeExecutionLogViewModel>("Norv.Testing.Ui", 1, 0, "FakeExecutionLogViewModel");
    qmlRegisterType<FakeStrategyInstanceViewModel>("Norv.Testing.Ui", 1, 0, "FakeStrategyInstanceViewModel");
    qmlRegisterType<FakeStrategyWizardViewModel>("Norv.Testing.Ui", 1, 0, "FakeStrategyWizardViewModel");
    qmlRegisterType<FakeWizardLegSlot>("Norv.Testing.Ui", 1, 0, "FakeWizardLegSlot");
    qmlRegisterType<FakeFailureProtectionForm>("Norv.Testing.Ui", 1, 0, "FakeFailureProtectionForm");
    qmlRegisterType<FakeStrategiesIndexViewModel>("Norv.Testing.Ui", 1, 0, "FakeStrategiesIndexViewModel");
    qmlRegisterType<FakeTerminalAccountsViewModel>("Norv.Testing.Ui", 1, 0, "FakeTerminalAccountsViewModel");
    qmlRegisterType<FakeAccountFormDialogViewModel>("Norv.Testing.Ui", 1, 0, "FakeAccountFormDialogViewModel");
    // The strategy controls: commands that record their runs, and real instance rows.
    qmlRegisterType<FakeCommand>("Norv.Testing.Ui", 1, 0, "FakeCommand");
    qmlRegisterType<InstanceRowBuilder>("Norv.Testing.Ui", 1, 0, "InstanceRowBuilder");
    // The instance screen's summaries, past sets and set log.
    qmlRegisterType<FakeInstancePanelsViewModel>("Norv.Testing.Ui", 1, 0, "FakeInstancePanelsViewModel");
}

} // namespace Norv::Testing::Ui
