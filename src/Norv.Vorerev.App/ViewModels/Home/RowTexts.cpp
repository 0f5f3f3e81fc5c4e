/*
 * Shared text helpers for leg and set rows, so both word slippage alike. The sign of the points
 * picks the wording, and the result comes from a translated format or an English prefix.
 */
#include "RowTexts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

namespace Norv::Vorerev::App::ViewModels::Home::Detail {

using Norv::Base::Decimal;
using Services::ExecOrderRow;

QString FormatKey(const AppSettingsViewModel& settings, const char* key, const QString& argument) {
    const std::string format = settings.Translate(QString::fromLatin1(key)).toStdString();
    return QString::fromStdString(Norv::Base::FormatIn(settings.Culture(), format, argument.toStdString()));
}

QString FormatSlippage(bool hasData, const Decimal& points, const AppSettingsViewModel* settings) {
    if (!hasData) return Dash;
    // The sign is removed because the wording carries the direction: -3 points takes the
    // "improved" wording with magnitude 3, 3 points takes "worse", and exactly 0 keeps the neutral
    // "slip".
    const QString magnitude = ExecOrderRow::FormatPoints(Decimal::Abs(points), false, settings);
    const char* key = "ExecLogSlipInlineFmt";
    QString fallback = QStringLiteral("slip ");
    if (points < Decimal()) {
        key = "ExecLogSlipImprovementFmt";
        fallback = QStringLiteral("improved ");
    } else if (points > Decimal()) {
        key = "ExecLogSlipAdverseFmt";
        fallback = QStringLiteral("worse ");
    }
    if (settings == nullptr) return fallback + magnitude;
    return FormatKey(*settings, key, magnitude);
}

} // namespace Norv::Vorerev::App::ViewModels::Home::Detail
