/*
 * Reads typed text as a decimal and reports its form, sign and count of fraction digits.
 */
#include "Norv/Vorerev/App/Controls/TypedNumber.h"

#include <QRegularExpression>

namespace Norv::Vorerev::App::Controls {

TypedNumber TypedNumber::Read(const QString& text) {
    TypedNumber result;
    if (text.isEmpty()) {
        return result;
    }
    // Takes 5, 5. and .5, but no plus sign, exponent or grouping.
    static const QRegularExpression strict(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!strict.match(text).hasMatch()) {
        result.Kind = Form::NotANumber;
        return result;
    }
    result.Negative = text.startsWith(QLatin1Char('-'));
    const auto point = text.indexOf(QLatin1Char('.'));
    // Counts typed digits, trailing zeros included: 1.50 gives 4 - 1 - 1 = 2, and 5. gives 0.
    result.FractionDigits = point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
    result.Value = Norv::Base::Decimal::TryParseFloat(text.toStdString());
    // The form is right, so only the range can have failed.
    result.Kind = result.Value ? Form::Number : Form::TooLarge;
    return result;
}

} // namespace Norv::Vorerev::App::Controls
