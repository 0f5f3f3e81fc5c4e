#pragma once

#include "Norv/Base/FormatArg.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"

#include <QString>

namespace Norv::Vorerev::App::ViewModels {

// Texts the start-up and sign-in screens share.
namespace ScreenTexts {

// "简体中文" when the language is Simplified Chinese, else "English" (also without settings).
QString LanguageName(const IScreenSettings* settings);
// The key's text formatted in the settings' culture with one argument; a text that does not
// format is shown as it stands.
QString FormatKey(const IScreenSettings& settings, const QString& key, const Norv::Base::FormatArg& argument);
// LoginAppVersion with the version; "v" + version without settings.
QString VersionLabel(const IScreenSettings* settings);
// LoginCopyrightLine with the clock's UTC year; "© " + year + " NORV" without settings.
QString CopyrightLine(const IScreenSettings* settings, const Norv::Base::ITimeProvider& clock);

} // namespace ScreenTexts

} // namespace Norv::Vorerev::App::ViewModels
