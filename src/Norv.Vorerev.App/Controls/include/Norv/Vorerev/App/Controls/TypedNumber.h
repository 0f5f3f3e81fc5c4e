#pragma once

#include "Norv/Base/Decimal.h"

#include <QString>

#include <optional>

namespace Norv::Vorerev::App::Controls {

// The one reading of a number the user typed: ASCII digits with at most one '.', and a '-'
// only in front. No white space, group separators, exponents, prefixes or other digit sets,
// so no typed text is read as another number. Stored invariant text has its own, lenient
// reading (Decimal::TryParse); typed text never goes through it.
struct TypedNumber {
    enum class Form {
        Number,
        // Empty: nothing typed.
        Blank,
        // Not of the typed form at all ("1e3", "10-", "  7 ", "-12,5").
        NotANumber,
        // Of the typed form but beyond the decimal range.
        TooLarge,
    };

    Form Kind = Form::Blank;
    // Set exactly when Kind is Number; keeps the typed scale ("12.50").
    std::optional<Norv::Base::Decimal> Value;
    bool Negative = false;
    // The digits typed after the '.', trailing zeros included.
    int FractionDigits = 0;

    static TypedNumber Read(const QString& text);
    // The value, or none for every other form.
    static std::optional<Norv::Base::Decimal> Parse(const QString& text) { return Read(text).Value; }
};

} // namespace Norv::Vorerev::App::Controls
