#pragma once

#include "Norv/Vorerev/App/Styles/IThemeKeySource.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace Norv::Testing {

// A theme with a made-up but distinct value for every key, per variant: brushes are colours,
// radii corner radii, every other key a number. Keys can be left undefined or given a value of
// the wrong kind.
class StyleTestTheme final : public Vorerev::App::IThemeKeySource {
public:
    std::optional<Vorerev::App::StyleValue> ValueOf(
        QStringView key, Vorerev::App::ThemeVariant variant) const override {
        const QString name = key.toString();
        if (Undefined.contains(name)) {
            return std::nullopt;
        }
        if (const auto found = Overrides.constFind(name); found != Overrides.cend()) {
            return found.value();
        }
        return Expected(name, variant);
    }

    // The value a defined key has in the variant.
    static Vorerev::App::StyleValue Expected(const QString& key, Vorerev::App::ThemeVariant variant) {
        const auto seed = qHash(key, 7U) & 0xFFFFFFU;
        const bool dark = variant == Vorerev::App::ThemeVariant::Dark;
        if (key.endsWith(u"Brush")) {
            return QColor::fromRgba(0xFF000000U | (dark ? ~seed & 0xFFFFFFU : seed));
        }
        const double number = static_cast<double>(seed % 97U) + 1;
        if (key.startsWith(u"NorvRadius")) {
            return Vorerev::App::CornerRadius{number, number, number, number};
        }
        return number;
    }

    QSet<QString> Undefined;
    QHash<QString, Vorerev::App::StyleValue> Overrides;
};

} // namespace Norv::Testing
