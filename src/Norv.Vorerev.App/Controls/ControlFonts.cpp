/*
 * Turns a comma-separated list of font names into one family, trying the names from left to right.
 * The two generic names end the search with a system font, as does running out of names.
 */
#include "Norv/Vorerev/App/Controls/ControlFonts.h"

#include <QFontDatabase>

namespace Norv::Vorerev::App::Controls {

QString ControlFonts::Resolve(const QString& familyList) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& part : familyList.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.compare(QLatin1String("monospace"), Qt::CaseInsensitive) == 0) {
            return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        }
        if (name.compare(QLatin1String("sans-serif"), Qt::CaseInsensitive) == 0) {
            return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        }
        for (const QString& family : installed) {
            if (family.compare(name, Qt::CaseInsensitive) == 0) {
                // Returns the font database's spelling, so "arial" can give "Arial".
                return family;
            }
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString ControlFonts::MonoFamily() {
    // Resolved on the first call and then kept, so fonts added later are not considered.
    static const QString family = Resolve(QStringLiteral("Menlo,Consolas,monospace"));
    return family;
}

QString ControlFonts::UiFamily() {
    static const QString family = Resolve(QStringLiteral("Inter,Segoe UI,Helvetica Neue,Arial,sans-serif"));
    return family;
}

} // namespace Norv::Vorerev::App::Controls
