#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QJSValue>

namespace Norv::Vorerev::App::Controls {

QColor ThemeColors::ColorOr(const QVariant& value, const QColor& fallback) {
    // A value from QML may arrive wrapped.
    const QVariant plain = value.metaType() == QMetaType::fromType<QJSValue>()
                               ? value.value<QJSValue>().toVariant()
                               : value;
    if (plain.metaType() == QMetaType::fromType<QColor>()) {
        return plain.value<QColor>();
    }
    return fallback;
}

QColor ThemeColors::ColorOr(const QObject* theme, const QString& key, const QColor& fallback) {
    if (!theme || key.isEmpty()) {
        return fallback;
    }
    // A key the theme does not define reads as an invalid value.
    return ColorOr(theme->property(key.toUtf8().constData()), fallback);
}

} // namespace Norv::Vorerev::App::Controls
