#pragma once

#include "Norv/Testing/ExpectPropertySurface.h"

#include <vector>

namespace Norv::Testing::Ui {

// The members the display controls read of the screens' view models and rows: name, type,
// access and notification. The stand-ins are held to these lists, and the real view models can be.
std::vector<PropertyExpectation> VorerevTerminalViewModelSurface();
std::vector<PropertyExpectation> ExecutionSetItemSurface();
std::vector<PropertyExpectation> OrderLegSurface();
std::vector<PropertyExpectation> ExecutionLogViewModelSurface();
std::vector<PropertyExpectation> StrategyInstanceViewModelSurface();
std::vector<PropertyExpectation> StrategyWizardViewModelSurface();
std::vector<PropertyExpectation> WizardLegSlotSurface();
std::vector<PropertyExpectation> FailureProtectionFormViewModelSurface();
std::vector<PropertyExpectation> StrategiesIndexViewModelSurface();
std::vector<PropertyExpectation> TerminalAccountItemSurface();
// The account side of the Home screen and its bind form.
std::vector<PropertyExpectation> TerminalAccountsViewModelSurface();
std::vector<PropertyExpectation> AccountFormDialogViewModelSurface();

} // namespace Norv::Testing::Ui
