#pragma once

#include "Norv/Vorerev/App/Styles/StyleValues.h"

#include <QStringView>

#include <optional>

namespace Norv::Vorerev::App {

enum class StyleThemeVariant : std::uint8_t { Light, Dark };

// The value of a theme key in one variant; nothing for a key no dictionary defines.
class IThemeKeySource {
public:
    virtual ~IThemeKeySource() = default;
    virtual std::optional<StyleValue> ThemeValue(QStringView key, StyleThemeVariant variant) const = 0;
};

} // namespace Norv::Vorerev::App
