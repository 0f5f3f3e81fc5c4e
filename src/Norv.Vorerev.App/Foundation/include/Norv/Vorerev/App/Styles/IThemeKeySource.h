#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Styles/StyleValues.h"
#include "Norv/Vorerev/App/AppEnums.h"

#include <QStringView>

#include <optional>

namespace Norv::Vorerev::App {

// The value of a theme key in one variant; nothing for a key no dictionary defines.
class IThemeKeySource {
public:
    virtual ~IThemeKeySource() = default;
    virtual std::optional<StyleValue> ValueOf(QStringView key, ThemeVariant variant) const = 0;
};

} // namespace Norv::Vorerev::App
