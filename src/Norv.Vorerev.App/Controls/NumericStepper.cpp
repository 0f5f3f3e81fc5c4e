#include "Norv/Vorerev/App/Controls/NumericStepper.h"

#include "Norv/Vorerev/App/Controls/TypedNumber.h"

#include "Norv/Base/Culture.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <string>

namespace Norv::Vorerev::App::Controls {

namespace {

constexpr int MaxPlaces = Norv::Base::Decimal::MaxScale;

// A bound or step from QML: a number is read by its shortest text, so 0.01 is 0.01 and not
// the binary value nearest to it; text is read as invariant number text.
std::optional<Norv::Base::Decimal> FromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return NumericStepper::ParseNumber(QString::number(number, 'g', QLocale::FloatingPointShortest));
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return NumericStepper::ParseNumber(value.toString());
    default:
        return std::nullopt;
    }
}

} // namespace

NumericStepper::NumericStepper(QObject* parent) : QObject(parent) {
    SyncDisplayFromValue();
}

std::optional<Norv::Base::Decimal> NumericStepper::ParseNumber(const QString& text) {
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return Decimal::TryParse(text.toStdString());
}

std::optional<Norv::Base::Decimal> NumericStepper::ParseTyped(const QString& text) {
    return TypedNumber::Parse(text);
}

QString NumericStepper::FormatNumber(const Decimal& value, int places) {
    const int digits = std::clamp(places, 0, MaxPlaces);
    const std::string format = "F" + std::to_string(digits);
    return QString::fromStdString(Norv::Base::FormatNumber(value, format, Norv::Base::Culture::Invariant()));
}

int NumericStepper::Places() const {
    return std::clamp(m_decimalPlaces, 0, MaxPlaces);
}

Norv::Base::Decimal NumericStepper::RoundToPlaces(const Decimal& value) const {
    return Decimal::Round(value, Places(), Norv::Base::MidpointRounding::AwayFromZero);
}

Norv::Base::Decimal NumericStepper::Clamp(const Decimal& value) const {
    Decimal result = value;
    if (result < m_min) {
        result = m_min;
    }
    // Checked second, so with Min above Max the result is Max.
    if (result > m_max) {
        result = m_max;
    }
    return result;
}

void NumericStepper::WriteValue(const Decimal& value) {
    SetValue(Clamp(RoundToPlaces(value)));
}

void NumericStepper::SetValue(const Decimal& value) {
    if (value == m_value && value.Scale() == m_value.Scale()) {
        return;
    }
    m_value = value;
    emit valueChanged();
    if (!m_typedCommit) {
        SyncDisplayFromValue();
    }
}

QString NumericStepper::ValueText() const {
    return QString::fromStdString(m_value.ToString());
}

void NumericStepper::SetValueText(const QString& text) {
    // A host text that is not a number leaves the value as it is.
    if (const std::optional<Decimal> parsed = ParseNumber(text)) {
        SetValue(*parsed);
    }
}

QVariant NumericStepper::MinText() const {
    return QString::fromStdString(m_min.ToString());
}

QVariant NumericStepper::MaxText() const {
    return QString::fromStdString(m_max.ToString());
}

QVariant NumericStepper::StepText() const {
    return QString::fromStdString(m_step.ToString());
}

void NumericStepper::SetMinVariant(const QVariant& value) {
    SetMin(FromVariant(value).value_or(Decimal::MinValue()));
}

void NumericStepper::SetMaxVariant(const QVariant& value) {
    SetMax(FromVariant(value).value_or(Decimal::MaxValue()));
}

void NumericStepper::SetStepVariant(const QVariant& value) {
    SetStep(FromVariant(value).value_or(Decimal(1)));
}

void NumericStepper::SetMin(const Decimal& min) {
    if (min == m_min && min.Scale() == m_min.Scale()) {
        return;
    }
    m_min = min;
    emit minChanged();
    UpdateValidationFromText(m_displayText);
}

void NumericStepper::SetMax(const Decimal& max) {
    if (max == m_max && max.Scale() == m_max.Scale()) {
        return;
    }
    m_max = max;
    emit maxChanged();
    UpdateValidationFromText(m_displayText);
}

void NumericStepper::SetStep(const Decimal& step) {
    if (step == m_step && step.Scale() == m_step.Scale()) {
        return;
    }
    m_step = step;
    emit stepChanged();
}

void NumericStepper::SetDecimalPlaces(int places) {
    if (places == m_decimalPlaces) {
        return;
    }
    m_decimalPlaces = places;
    emit decimalPlacesChanged();
    SyncDisplayFromValue();
}

void NumericStepper::SetHint(const QString& hint) {
    if (hint == m_hint) {
        return;
    }
    const bool wasVisible = HintIsVisible();
    m_hint = hint;
    emit hintChanged();
    if (HintIsVisible() != wasVisible) {
        emit hintIsVisibleChanged();
    }
}

void NumericStepper::SetDisplayText(const QString& text) {
    // Only the user's edits come here: from now on the text is theirs, not the value's.
    if (m_textIsValue) {
        m_valueBeforeEdit = m_value;
    }
    SetTextIsValue(false);
    if (text != m_displayText) {
        m_displayText = text;
        emit displayTextChanged();
    }
    UpdateValidationFromText(text);
    CommitValidDisplayTextWithoutFormatting(text);
}

QString NumericStepper::ValueDisplay() const {
    const QString formatted = FormatNumber(m_value, m_decimalPlaces);
    // A value finer than the digit count (set by the host) is shown whole, never rounded.
    if (ParseNumber(formatted) == m_value) {
        return formatted;
    }
    return FormatNumber(m_value, std::max(m_decimalPlaces, m_value.Scale()));
}

void NumericStepper::SetTextIsValue(bool value) {
    if (value == m_textIsValue) {
        return;
    }
    m_textIsValue = value;
    emit textIsTypedChanged();
}

void NumericStepper::SyncDisplayFromValue() {
    m_valueBeforeEdit.reset();
    // Announced after the text and its check, so a listener sees them as they now are.
    const bool wasTyped = !m_textIsValue;
    m_textIsValue = true;
    const QString formatted = ValueDisplay();
    if (formatted != m_displayText) {
        m_displayText = formatted;
        emit displayTextChanged();
    }
    UpdateValidationFromText(m_displayText);
    if (wasTyped) {
        emit textIsTypedChanged();
    }
}

void NumericStepper::UpdateValidationFromText(const QString& text) {
    const std::optional<QString> problem = Problem(text);
    SetValidation(problem.has_value(), problem.value_or(QString()));
}

QString NumericStepper::RangeText() const {
    return QStringLiteral("between %1 and %2").arg(FormatBound(m_min), FormatBound(m_max));
}

QString NumericStepper::FormText() const {
    const int places = Places();
    if (places == 0) {
        return QStringLiteral("a whole number");
    }
    return places == 1 ? QStringLiteral("a number with at most 1 decimal place")
                       : QStringLiteral("a number with at most %1 decimal places").arg(places);
}

// Why the text is no value of this field, in words that say what it takes; none for a value.
std::optional<QString> NumericStepper::Problem(const QString& text) const {
    const TypedNumber typed = TypedNumber::Read(text);
    const QString range = RangeText();
    switch (typed.Kind) {
    case TypedNumber::Form::Blank:
        return QStringLiteral("Enter %1 %2.").arg(FormText(), range);
    case TypedNumber::Form::NotANumber: {
        const bool negatives = m_min < Decimal();
        const QString characters = Places() == 0 ? (negatives ? QStringLiteral("digits and a leading '-'")
                                                              : QStringLiteral("digits"))
                                                 : (negatives ? QStringLiteral("digits, one '.' and a leading '-'")
                                                              : QStringLiteral("digits and one '.'"));
        return QStringLiteral("Not a number: type %1 only (no spaces, commas or exponents), %2 %3.")
            .arg(characters, FormText(), range);
    }
    case TypedNumber::Form::TooLarge:
        return QStringLiteral("Must be %1.").arg(range);
    case TypedNumber::Form::Number:
        break;
    }
    if (!IsAllowed(text, *typed.Value)) {
        return QStringLiteral("Must be %1.").arg(range);
    }
    // A finer typed number would be rounded, and the field would hold a value nobody typed.
    // A host's finer value is its own and is shown whole.
    if (!m_textIsValue && typed.FractionDigits > Places() && RoundToPlaces(*typed.Value) != *typed.Value) {
        return Places() == 0 ? QStringLiteral("Must be a whole number %1.").arg(range)
                             : QStringLiteral("Use at most %1 decimal place%2 (a number %3).")
                                   .arg(QString::number(Places()), Places() == 1 ? QString() : QStringLiteral("s"), range);
    }
    return std::nullopt;
}

void NumericStepper::SetValidation(bool hasError, const QString& message) {
    const bool wasVisible = HintIsVisible();
    if (hasError != m_hasValidationError) {
        m_hasValidationError = hasError;
        emit hasValidationErrorChanged();
    }
    if (message != m_validationMessage) {
        m_validationMessage = message;
        emit validationMessageChanged();
    }
    if (HintIsVisible() != wasVisible) {
        emit hintIsVisibleChanged();
    }
}

bool NumericStepper::IsAllowed(const QString& text, const Decimal& number) const {
    // "-0" is no number a field without negatives takes.
    if (text.startsWith(QLatin1Char('-')) && m_min >= Decimal()) {
        return false;
    }
    return number >= m_min && number <= m_max;
}

void NumericStepper::CommitValidDisplayTextWithoutFormatting(const QString& text) {
    if (Problem(text)) {
        return;
    }
    // Only trailing zeros beyond the places go: "2.0" in a whole-number field is 2.
    const Decimal number = RoundToPlaces(*ParseTyped(text));
    if (number == m_value) {
        return;
    }
    WriteTyped(number);
}

void NumericStepper::WriteTyped(const Decimal& value) {
    m_typedCommit = true;
    try {
        SetValue(value);
    } catch (...) {
        m_typedCommit = false;
        throw;
    }
    m_typedCommit = false;
}

QString NumericStepper::FormatBound(const Decimal& bound) const {
    if (bound == Decimal::MinValue()) {
        return QStringLiteral("-∞");
    }
    if (bound == Decimal::MaxValue()) {
        return QStringLiteral("∞");
    }
    return FormatNumber(bound, m_decimalPlaces);
}

void NumericStepper::StepApply(const Decimal& delta) {
    const Decimal base = ParseTyped(m_displayText).value_or(m_value);
    Decimal sum;
    try {
        sum = base + delta;
    } catch (const Norv::Base::OverflowException&) {
        // Beyond the decimal range: take the bound on the side of the step.
        sum = delta < Decimal() ? m_min : m_max;
    }
    WriteValue(sum);
    SyncDisplayFromValue();
}

void NumericStepper::CommitText() {
    // Text the user did not touch writes nothing back: focusing through a field must not
    // round the host's value.
    if (m_textIsValue) {
        SyncDisplayFromValue();
        return;
    }
    if (!Problem(m_displayText)) {
        WriteValue(*ParseTyped(m_displayText));
        SyncDisplayFromValue();
        return;
    }
    // The text stays as typed and marked, and the value goes back to what it was before the
    // edit: a prefix taken on the way ("10" of "10-") is not what the user typed.
    if (m_valueBeforeEdit) {
        WriteTyped(*m_valueBeforeEdit);
    }
}

void NumericStepper::DiscardText() {
    // A valid text is the value already; an invalid one may have left a prefix in it.
    if (!m_textIsValue && m_valueBeforeEdit && Problem(m_displayText)) {
        WriteTyped(*m_valueBeforeEdit);
    }
    SyncDisplayFromValue();
}

} // namespace Norv::Vorerev::App::Controls
