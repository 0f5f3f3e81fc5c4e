#pragma once

#include <QString>

namespace Norv::Vorerev::App::ViewModels {

// The program's version as major.minor.patch; "0.0.0" when it cannot be read.
QString AppVersionString();
// Three numeric components of the text, or "0.0.0" (exposed for tests).
QString NormalizeVersion(const QString& text);

} // namespace Norv::Vorerev::App::ViewModels
