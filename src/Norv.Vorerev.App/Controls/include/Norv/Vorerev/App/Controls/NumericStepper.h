#pragma once

// moc cannot read the standard library's concepts, which these headers pull in.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Norv::Vorerev::App::Controls {

// The logic behind NumericUpDownField: a decimal value with inclusive bounds, a step and a
// number of fraction digits, and the text the user types. Typed text that is a value of the
// field (the typed number form, within the bounds, with no more fraction digits than the field
// has) reaches the value at once without being reformatted. Any other text stays as typed,
// marked, with a message that says why and what the field takes; Enter and focus loss then
// leave it so and put the value back to what it was before the edit, so the value is never a
// prefix or a rounding of what was typed. A step, Escape and outside changes of the value or
// the digit count reformat the text. Decimals cross to QML as invariant text ("1.50"); the
// bounds and the step also take a QML number, read by its shortest text. A host's value finer
// than the digit count is shown whole, and Enter or focus loss writes back only text the user
// edited.
class NumericStepper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ ValueText WRITE SetValueText NOTIFY valueChanged)
    Q_PROPERTY(QVariant min READ MinText WRITE SetMinVariant RESET ResetMin NOTIFY minChanged)
    Q_PROPERTY(QVariant max READ MaxText WRITE SetMaxVariant RESET ResetMax NOTIFY maxChanged)
    Q_PROPERTY(QVariant step READ StepText WRITE SetStepVariant RESET ResetStep NOTIFY stepChanged)
    Q_PROPERTY(int decimalPlaces READ DecimalPlaces WRITE SetDecimalPlaces NOTIFY decimalPlacesChanged)
    Q_PROPERTY(QString hint READ Hint WRITE SetHint NOTIFY hintChanged)
    Q_PROPERTY(QString displayText READ DisplayText WRITE SetDisplayText NOTIFY displayTextChanged)
    Q_PROPERTY(bool hasValidationError READ HasValidationError NOTIFY hasValidationErrorChanged)
    Q_PROPERTY(QString validationMessage READ ValidationMessage NOTIFY validationMessageChanged)
    Q_PROPERTY(bool hintIsVisible READ HintIsVisible NOTIFY hintIsVisibleChanged)
    // The text is the user's, edited since the value last set it.
    Q_PROPERTY(bool textIsTyped READ TextIsTyped NOTIFY textIsTypedChanged)
public:
    using Decimal = Norv::Base::Decimal;

    explicit NumericStepper(QObject* parent = nullptr);

    // Invariant number text: white space around, a leading or trailing sign, one '.', ','
    // group separators in the integer part; no exponent, nothing beyond the decimal range.
    static std::optional<Decimal> ParseNumber(const QString& text);
    // What the user types, read by TypedNumber.
    static std::optional<Decimal> ParseTyped(const QString& text);
    // Fixed point with max(0, places) fraction digits, invariant, half away from zero.
    static QString FormatNumber(const Decimal& value, int places);

    const Decimal& Value() const { return m_value; }
    void SetValue(const Decimal& value);
    const Decimal& Min() const { return m_min; }
    void SetMin(const Decimal& min);
    const Decimal& Max() const { return m_max; }
    void SetMax(const Decimal& max);
    const Decimal& Step() const { return m_step; }
    void SetStep(const Decimal& step);
    int DecimalPlaces() const { return m_decimalPlaces; }
    void SetDecimalPlaces(int places);
    const QString& Hint() const { return m_hint; }
    void SetHint(const QString& hint);

    const QString& DisplayText() const { return m_displayText; }
    // The text box's write on every keystroke: validates and commits a valid text as typed.
    void SetDisplayText(const QString& text);
    bool HasValidationError() const { return m_hasValidationError; }
    // Empty while there is no error.
    const QString& ValidationMessage() const { return m_validationMessage; }
    bool HintIsVisible() const { return !m_hasValidationError && !m_hint.isEmpty(); }
    bool TextIsTyped() const { return !m_textIsValue; }

    // The text of a bound in the message: "-∞" and "∞" for the decimal extremes.
    QString FormatBound(const Decimal& bound) const;

    // Plus button and Up (positive), minus button and Down (negative).
    void StepApply(const Decimal& delta);
    // Enter and focus loss.
    void CommitText();
    // Every outside change of the value or the digit count.
    void SyncDisplayFromValue();
    // Escape: the value from before the edit, and its text.
    void DiscardText();

    Q_INVOKABLE void increment() { StepApply(m_step); }
    Q_INVOKABLE void decrement() { StepApply(-m_step); }
    Q_INVOKABLE void commitText() { CommitText(); }
    Q_INVOKABLE void discardText() { DiscardText(); }

signals:
    void valueChanged();
    void minChanged();
    void maxChanged();
    void stepChanged();
    void decimalPlacesChanged();
    void hintChanged();
    void displayTextChanged();
    void hasValidationErrorChanged();
    void validationMessageChanged();
    void hintIsVisibleChanged();
    void textIsTypedChanged();

private:
    QString ValueText() const;
    void SetValueText(const QString& text);
    QVariant MinText() const;
    QVariant MaxText() const;
    QVariant StepText() const;
    void SetMinVariant(const QVariant& value);
    void SetMaxVariant(const QVariant& value);
    void SetStepVariant(const QVariant& value);
    void ResetMin() { SetMin(Decimal::MinValue()); }
    void ResetMax() { SetMax(Decimal::MaxValue()); }
    void ResetStep() { SetStep(Decimal(1)); }

    int Places() const;
    Decimal RoundToPlaces(const Decimal& value) const;
    Decimal Clamp(const Decimal& value) const;
    // The control's own write: rounded, then kept within the bounds.
    void WriteValue(const Decimal& value);
    QString ValueDisplay() const;
    void UpdateValidationFromText(const QString& text);
    // Within the bounds, and with a minus only where the field takes negatives.
    bool IsAllowed(const QString& text, const Decimal& number) const;
    void CommitValidDisplayTextWithoutFormatting(const QString& text);
    // Writes a value without reformatting the text under the user's cursor.
    void WriteTyped(const Decimal& value);
    std::optional<QString> Problem(const QString& text) const;
    QString RangeText() const;
    QString FormText() const;
    void SetValidation(bool hasError, const QString& message);
    void SetTextIsValue(bool value);

    Decimal m_value;
    Decimal m_min = Decimal::MinValue();
    Decimal m_max = Decimal::MaxValue();
    Decimal m_step = Decimal(1);
    int m_decimalPlaces = 0;
    QString m_hint;
    QString m_displayText = QStringLiteral("0");
    bool m_hasValidationError = false;
    QString m_validationMessage;
    // Set only while a typed number is being written to the value, so the text under the
    // user's cursor is not reformatted.
    bool m_typedCommit = false;
    // Whether the text is the value's own, unedited since the last reformat.
    bool m_textIsValue = true;
    // The value when the user began editing; what Escape and an invalid commit go back to.
    std::optional<Decimal> m_valueBeforeEdit;
};

} // namespace Norv::Vorerev::App::Controls
