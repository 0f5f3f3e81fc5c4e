#include "Norv/Testing/Ui/UiFakesRegistration.h"

#include <QtGlobal>

namespace {

// The chart tests create the account stand-in from QML (import Norv.Testing.Ui).
void RegisterChartTestTypes() { Norv::Testing::Ui::RegisterUiFakes(); }
Q_CONSTRUCTOR_FUNCTION(RegisterChartTestTypes)

} // namespace
