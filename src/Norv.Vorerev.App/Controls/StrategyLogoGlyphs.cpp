/*
 * Turns an icon key into a glyph name, with LayersOutline for an unknown key or one that is not a
 * string.
 */
#include "Norv/Vorerev/App/Controls/StrategyLogoGlyphs.h"

#include <QJSValue>

namespace Norv::Vorerev::App::Controls {

QString StrategyLogoGlyphs::GlyphFor(const QVariant& iconKey) {
    // A key wrapped in a QJSValue is unwrapped first, or it would fail the string check below.
    const QVariant plain = iconKey.metaType() == QMetaType::fromType<QJSValue>()
                               ? iconKey.value<QJSValue>().toVariant()
                               : iconKey;
    if (plain.metaType() == QMetaType::fromType<QString>()) {
        const QString key = plain.toString();
        if (key == u"Pulse") return QStringLiteral("Pulse");
        if (key == u"Lightning") return QStringLiteral("LightningBolt");
        if (key == u"Filter") return QStringLiteral("FilterOutline");
    }
    return QStringLiteral("LayersOutline");
}

} // namespace Norv::Vorerev::App::Controls
