#include "Norv/Testing/Ui/UiFakesRegistration.h"

#include <QtGlobal>

namespace {

// The chart page feeds its equity curves through the account stand-in (import Norv.Testing.Ui).
void RegisterGalleryFakes() { Norv::Testing::Ui::RegisterUiFakes(); }
Q_CONSTRUCTOR_FUNCTION(RegisterGalleryFakes)

} // namespace
