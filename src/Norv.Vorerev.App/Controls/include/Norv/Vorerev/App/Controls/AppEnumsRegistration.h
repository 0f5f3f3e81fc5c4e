#pragma once

namespace Norv::Vorerev::App::Controls {

// Makes the application's shared enumerations known to QML in module Norv.Vorerev.Controls as
// AppEnums, scoped by type name: AppEnums.ConnState.Connecting, AppEnums.KpiTone.Negative.
// Also registers the connection-colour function under Norv.Vorerev.Controls.Brushes, a module
// of C++ types only: the ConnStateColors singleton imports it, because importing its own
// module from two singletons of one module is a load cycle.
// Runs by itself when the application object is made; calling it again does nothing.
void RegisterAppEnums();

} // namespace Norv::Vorerev::App::Controls
