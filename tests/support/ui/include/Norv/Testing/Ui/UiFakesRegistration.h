#pragma once

namespace Norv::Testing::Ui {

// Registers the stand-ins for QML as module Norv.Testing.Ui; call before loading QML.
void RegisterUiFakes();

} // namespace Norv::Testing::Ui
