#pragma once

#include "Norv/Vorerev/App/Styles/IThemeKeySource.h"
#include "Norv/Vorerev/App/Theme/ThemeResources.h"

namespace Norv::Vorerev::App {

// Theme keys for the style sheets, read from the application's theme resources. Durations and
// easings give nothing: no style property takes one.
class ThemeStyleSource final : public IThemeKeySource {
public:
    explicit ThemeStyleSource(const ThemeResources& resources = ThemeResources::Standard());

    std::optional<StyleValue> ValueOf(QStringView key, ThemeVariant variant) const override;

    // The style form of one theme value.
    static std::optional<StyleValue> Convert(const ThemeValue& value);

private:
    const ThemeResources& m_resources;
};

} // namespace Norv::Vorerev::App
