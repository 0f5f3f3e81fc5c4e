/*
 * Reduces a version text to three plain numbers, falling back to "0.0.0" for text it cannot read
 * or a build without NORV_APP_VERSION.
 */
#include "Norv/Vorerev/App/ViewModels/AppVersion.h"

#include <QStringList>

namespace Norv::Vorerev::App::ViewModels {

QString NormalizeVersion(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 3) {
        return QStringLiteral("0.0.0");
    }
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        if (!ok || value < 0) {
            return QStringLiteral("0.0.0");
        }
        kept << QString::number(value);
    }
    return kept.join(QLatin1Char('.'));
}

QString AppVersionString() {
#ifdef NORV_APP_VERSION
    return NormalizeVersion(QStringLiteral(NORV_APP_VERSION));
#else
    return QStringLiteral("0.0.0");
#endif
}

} // namespace Norv::Vorerev::App::ViewModels
