#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QString>

namespace Norv::Vorerev::App::ViewModels::Home::Detail {

inline const QString Dash = QStringLiteral("\u2014");

// The key's language format filled with one text argument in the settings' culture.
QString FormatKey(const AppSettingsViewModel& settings, const char* key, const QString& argument);

// The slippage texts of a leg and of a whole set: "—" without data, else improved / worse /
// slip with the magnitude in points.
QString FormatSlippage(bool hasData, const Norv::Base::Decimal& points, const AppSettingsViewModel* settings);

} // namespace Norv::Vorerev::App::ViewModels::Home::Detail
