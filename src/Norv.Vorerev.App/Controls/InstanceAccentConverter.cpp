/*
 * Picks an accent colour from a list of flags: the first true flag decides, so index 0 wins over
 * index 1, and with neither set the muted tone is used. A tone that cannot be used becomes
 * transparent.
 */
#include "Norv/Vorerev/App/Controls/InstanceAccentConverter.h"

#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QJSValue>

namespace Norv::Vorerev::App::Controls {

namespace {

bool IsTrue(const QVariantList& values, qsizetype index) {
    // A list that is too short counts as false, so an empty list gives the muted tone.
    if (index >= values.size()) return false;
    const QVariant& value = values.at(index);
    const QVariant plain = value.metaType() == QMetaType::fromType<QJSValue>()
                               ? value.value<QJSValue>().toVariant()
                               : value;
    return plain.metaType() == QMetaType::fromType<bool>() && plain.toBool();
}

} // namespace

QColor InstanceAccentConverter::Convert(const QVariantList& values, const Tones& tones) {
    const QColor transparent(Qt::transparent);
    if (IsTrue(values, 0)) return ThemeColors::ColorOr(tones.Blue, transparent);
    if (IsTrue(values, 1)) return ThemeColors::ColorOr(tones.Amber, transparent);
    return ThemeColors::ColorOr(tones.Muted2, transparent);
}

} // namespace Norv::Vorerev::App::Controls
