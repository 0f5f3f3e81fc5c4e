/*
 * Turns decimals, integers and doubles into text according to a .NET-style format string and a
 * culture. The FormatNumber overloads reduce the value to a sign, significant digits and a decimal
 * scale, and ParseStandard decides whether the format is a letter with an optional precision or a
 * custom pattern. Letters lead to fixed, general or integer-only layouts, while patterns are
 * measured by Analyse and printed by CustomText. Rounding has to come before layout, because the
 * layout code copies digits and does not round them. WithSign looks at the rounded digits, so a
 * value that became zero prints without a minus.
 */
#include "Norv/Base/NumberFormat.h"

#include "Norv/Base/Exceptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace Norv::Base {

namespace {

// Largest precision accepted after a standard format letter; far beyond any real use and
// small enough that a hostile format cannot ask for a huge allocation.
constexpr int MaxPrecision = 999;

// A number as significant decimal digits: value = 0.Digits x 10^Scale.
// Digits has no leading or trailing zeros; empty means zero.
struct DigitNumber {
    std::string Digits;
    // Places the decimal point relative to the start of Digits: 123.45 is "12345" with Scale 3,
    // and 0.05 is "5" with Scale -1.
    int Scale = 0;
    bool Negative = false;
};

// Restores the DigitNumber invariant. Each leading zero removed lowers Scale by one, while
// trailing zeros go without changing it: "00120" with Scale 5 becomes "12" with Scale 3, still
// 120. Zero always ends up as empty Digits with Scale 0.
void Normalize(DigitNumber& n) {
    std::size_t first = n.Digits.find_first_not_of('0');
    if (first == std::string::npos) {
        n.Digits.clear();
        n.Scale = 0;
        return;
    }
    n.Digits.erase(0, first);
    n.Scale -= static_cast<int>(first);
    n.Digits.erase(n.Digits.find_last_not_of('0') + 1);
}

// Keeps the first `keep` digits, rounding half away from zero on the digits dropped.
// The digits are exact, so a first dropped digit of 5 or more means at least one half.
void RoundAt(DigitNumber& n, int keep) {
    const int length = static_cast<int>(n.Digits.size());
    // Also covers zero with a non-negative `keep`, so the index used below is always within
    // Digits.
    if (keep >= length) return;
    // The cut lies at least one place left of the first digit, so the value is below a tenth of
    // the last kept unit and rounds to zero.
    if (keep < 0) {
        n.Digits.clear();
        n.Scale = 0;
        return;
    }
    const bool up = n.Digits[static_cast<std::size_t>(keep)] >= '5';
    n.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && n.Digits[static_cast<std::size_t>(i)] == '9') --i;
        // Only nines were kept, or nothing at all, so the carry adds a digit in front: 999.5 kept
        // to three digits becomes "1" with Scale 4, which is 1000. With `keep` 0, 0.006 at two
        // decimals becomes 0.01 in the same way.
        if (i < 0) {
            n.Digits = "1";
            ++n.Scale;
        } else {
            ++n.Digits[static_cast<std::size_t>(i)];
            // The nines passed over turned into zeros, and trailing zeros are not stored.
            n.Digits.resize(static_cast<std::size_t>(i) + 1);
        }
    }
    Normalize(n);
}

std::string ToDigits(unsigned __int128 value) {
    if (value == 0) return "0";
    // The largest 128-bit value has 39 digits, so 40 characters are enough; digits are filled in
    // from the end.
    char buffer[40];
    int pos = 40;
    while (value != 0) {
        buffer[--pos] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    return std::string(buffer + pos, buffer + 40);
}

DigitNumber FromInteger(unsigned __int128 magnitude, bool negative, int decimalScale = 0) {
    DigitNumber n;
    n.Digits = ToDigits(magnitude);
    // Moves the point left by the decimal scale: coefficient 150 with scale 2 gives Scale 1, and
    // Normalize then leaves "15", which is 1.5.
    n.Scale = static_cast<int>(n.Digits.size()) - decimalScale;
    n.Negative = negative;
    Normalize(n);
    return n;
}

DigitNumber FromDecimal(const Decimal& value) {
    return FromInteger(value.Coefficient(), value.IsNegative(), value.Scale());
}

// Reads printf's "%e" text ("-d.ddde+XX") into digits.
DigitNumber FromExponentText(const char* text) {
    DigitNumber n;
    const char* p = text;
    if (*p == '-') {
        n.Negative = true;
        ++p;
    }
    int integerDigits = 0;
    bool seenPoint = false;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        n.Digits.push_back(*p);
        if (!seenPoint) ++integerDigits;
    }
    const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
    // For "-1.25e+03" the digits are "125", one of them before the point, so Scale is 3 + 1 = 4
    // and 0.125 x 10^4 is 1250.
    n.Scale = exponent + integerDigits;
    Normalize(n);
    return n;
}

// The exact decimal value of a finite double (at most 767 significant digits).
DigitNumber ExactDigits(double value) {
    char buffer[1024];
    // Prints 781 significant digits, more than a double can have, so nothing is rounded here and
    // RoundAt later decides halves on the true value.
    std::snprintf(buffer, sizeof buffer, "%.780e", value);
    return FromExponentText(buffer);
}

// The fewest significant digits that read back as the same double.
DigitNumber ShortestDigits(double value) {
    char buffer[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        // Stops at the first precision that survives the round trip, so 0.1 stays "1" with Scale
        // 0. Seventeen digits identify every finite double, so the last pass always leaves a
        // usable result.
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return FromExponentText(buffer);
}

struct StandardFormat {
    char Letter = 'G';
    int Precision = -1;  // -1: none given
};

// A letter with up to three digits is a standard format; anything else is custom.
std::optional<StandardFormat> ParseStandard(std::string_view format) {
    // An empty format means "G" without a precision.
    if (format.empty()) return StandardFormat{};
    const char letter = format[0];
    // Patterns such as "#,0" or "0.00" leave here. A single unknown letter still counts as
    // standard, and the caller rejects it.
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return std::nullopt;
    int precision = -1;
    for (std::size_t i = 1; i < format.size(); ++i) {
        const char c = format[i];
        if (c < '0' || c > '9') return std::nullopt;
        // The first digit replaces the -1, which keeps "F" (no precision) apart from "F0".
        // Checking the limit after every digit also keeps the int from overflowing.
        precision = (precision < 0 ? 0 : precision) * 10 + (c - '0');
        if (precision > MaxPrecision) throw FormatException("Format specifier precision is too large.");
    }
    return StandardFormat{letter, precision};
}

[[noreturn]] void ThrowInvalid(std::string_view format) {
    throw FormatException("Format specifier '" + std::string(format) + "' was invalid.");
}

// The digits left of the point, at least "0".
std::string IntegerPart(const DigitNumber& n) {
    // Numbers below one have no stored integer digits. Otherwise the zeros dropped by Normalize
    // are put back: "12" with Scale 4 gives "1200", and "12345" with Scale 2 gives "12".
    if (n.Scale <= 0) return "0";
    std::string text = n.Digits.substr(0, std::min<std::size_t>(n.Digits.size(), static_cast<std::size_t>(n.Scale)));
    text.append(static_cast<std::size_t>(n.Scale) - text.size(), '0');
    return text;
}

std::string Grouped(const std::string& integerDigits, const Culture& culture) {
    // The group size serves as a divisor below, so it must not be zero.
    const std::size_t size = static_cast<std::size_t>(culture.GroupSize());
    std::string text;
    const std::size_t length = integerDigits.size();
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(integerDigits[i]);
        const std::size_t remaining = length - i - 1;
        // Groups are counted from the right: with size 3, "1234567" gets separators where 6 and 3
        // digits remain, giving "1,234,567". No separator follows the last digit.
        if (remaining > 0 && remaining % size == 0) text += culture.GroupSeparator();
    }
    return text;
}

// Exactly `fraction` digits after the point; n must already be rounded there.
std::string FixedText(const DigitNumber& n, int fraction, bool group, const Culture& culture) {
    const std::string integer = IntegerPart(n);
    std::string text = group ? Grouped(integer, culture) : integer;
    if (fraction > 0) {
        text += culture.DecimalSeparator();
        for (int i = 0; i < fraction; ++i) {
            // Position of this decimal place within Digits. A negative index is a zero between the
            // point and the first digit, and one past the end is padding: 0.05 with two places
            // reads indexes -1 and 0 and prints "0.05".
            const int index = n.Scale + i;
            text.push_back(index >= 0 && index < static_cast<int>(n.Digits.size())
                               ? n.Digits[static_cast<std::size_t>(index)]
                               : '0');
        }
    }
    return text;
}

std::string WithSign(const DigitNumber& n, std::string text, const Culture& culture) {
    // A value that rounded to zero carries no sign.
    if (n.Negative && !n.Digits.empty()) return culture.NegativeSign() + text;
    return text;
}

std::string ExponentText(int exponent, char letter, const Culture& culture) {
    std::string text(1, letter);
    text += exponent < 0 ? culture.NegativeSign() : culture.PositiveSign();
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    // The exponent has at least two digits, so 5 prints as "E+05".
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return text + digits;
}

// "G": fixed notation unless the exponent falls outside what maxDigits can show.
std::string GeneralText(const DigitNumber& n, int maxDigits, char exponentLetter, const Culture& culture) {
    if (n.Digits.empty()) return "0";
    int pointPos = n.Scale;
    bool scientific = false;
    // Scale is the number of digits before the point. 0.0001234 has Scale -3 and stays fixed;
    // 0.00001234 has Scale -4 and prints as "1.234E-05", with one digit before the point.
    if (pointPos > maxDigits || pointPos < -3) {
        pointPos = 1;
        scientific = true;
    }
    std::string text;
    const int length = static_cast<int>(n.Digits.size());
    int index = 0;
    if (pointPos > 0) {
        // Pads with zeros when the stored digits run out before the point, as in 1200, which is
        // stored as "12".
        for (; index < pointPos; ++index) text.push_back(index < length ? n.Digits[static_cast<std::size_t>(index)] : '0');
    } else {
        text.push_back('0');
    }
    if (index < length || pointPos < 0) {
        text += culture.DecimalSeparator();
        for (int i = pointPos; i < 0; ++i) text.push_back('0');
        for (; index < length; ++index) text.push_back(n.Digits[static_cast<std::size_t>(index)]);
    }
    // Scale assumes a point before the first digit, but the text shows one digit in front of it,
    // hence the minus one.
    if (scientific) text += ExponentText(n.Scale - 1, exponentLetter, culture);
    return WithSign(n, text, culture);
}

std::string PercentText(DigitNumber n, int precision, const Culture& culture) {
    // Multiplies by 100 before rounding, so 0.1234 with one decimal becomes 12.34 and then "12.3".
    // Zero must keep Scale 0, or IntegerPart would print it as "00".
    if (!n.Digits.empty()) n.Scale += 2;
    RoundAt(n, n.Scale + precision);
    std::string text = FixedText(n, precision, true, culture);
    text += culture.PercentSpaced() ? " " + culture.PercentSymbol() : culture.PercentSymbol();
    return WithSign(n, text, culture);
}

// F, N and P for every kind of number (n rounded here).
std::optional<std::string> FixedFamily(DigitNumber n, const StandardFormat& f, const Culture& culture) {
    // An empty result means the letter belongs to another family, and the caller goes on to its
    // own cases.
    switch (f.Letter) {
        case 'F':
        case 'f': {
            const int precision = f.Precision < 0 ? culture.NumberDecimalDigits() : f.Precision;
            // Digits to keep are those before the point plus the precision: 12.345 with precision
            // 2 has Scale 2, keeps four digits and gives 12.35.
            RoundAt(n, n.Scale + precision);
            return WithSign(n, FixedText(n, precision, false, culture), culture);
        }
        case 'N':
        case 'n': {
            const int precision = f.Precision < 0 ? culture.NumberDecimalDigits() : f.Precision;
            RoundAt(n, n.Scale + precision);
            return WithSign(n, FixedText(n, precision, true, culture), culture);
        }
        case 'P':
        case 'p':
            return PercentText(std::move(n), f.Precision < 0 ? culture.PercentDecimalDigits() : f.Precision, culture);
        default:
            return std::nullopt;
    }
}

// ---- Custom formats -------------------------------------------------------------------

// Start of section `index` (0 positive, 1 negative, 2 zero), or 0 when absent or empty,
// which means the first section serves.
std::size_t FindSection(std::string_view format, int index) {
    if (index == 0) return 0;
    std::size_t i = 0;
    int section = 0;
    while (i < format.size()) {
        const char c = format[i];
        // Quoted text is skipped whole, so a ';' inside it does not end a section; an unclosed
        // quote runs to the end of the format.
        if (c == '\'' || c == '"') {
            const std::size_t close = format.find(c, i + 1);
            i = close == std::string_view::npos ? format.size() : close + 1;
            continue;
        }
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == ';') {
            ++section;
            if (section == index) {
                // In "0.0;(0.0)" section 1 starts at offset 4. A section that exists starts at 1
                // or later, so 0 can only mean the first one.
                if (i + 1 < format.size() && format[i + 1] != ';') return i + 1;
                return 0;
            }
        }
        ++i;
    }
    return 0;
}

constexpr std::string_view PerMille = "\u2030";

// Layout of one section, measured before printing because rounding and padding depend on
// placeholders further right. For "#,##0.00" it holds DigitCount 6, DecimalPos 4, FirstZero 3,
// LastZero 6 and Grouping set.
struct SectionShape {
    int DigitCount = 0;     // placeholders '0' and '#'
    int DecimalPos = -1;    // placeholders before the point
    int FirstZero = -1;     // index of the first '0' placeholder
    int LastZero = -1;      // index after the last '0' placeholder
    bool Grouping = false;
    int ScaleAdjust = 0;    // powers of ten from '%', per mille and scaling commas
};

// Must skip quotes, escapes and the per mille sign just as the printing loop in CustomText does,
// or the placeholder counts would not match.
SectionShape Analyse(std::string_view format, std::size_t start) {
    SectionShape s;
    int commaPos = -1;   // placeholder count at the last run of commas
    int commaRun = 0;
    for (std::size_t i = start; i < format.size() && format[i] != ';'; ++i) {
        const char c = format[i];
        switch (c) {
            case '#':
                ++s.DigitCount;
                break;
            case '0':
                if (s.FirstZero < 0) s.FirstZero = s.DigitCount;
                ++s.DigitCount;
                s.LastZero = s.DigitCount;
                break;
            case '.':
                if (s.DecimalPos < 0) s.DecimalPos = s.DigitCount;
                break;
            case ',':
                // Commas before the first placeholder or after the point have no effect.
                if (s.DigitCount > 0 && s.DecimalPos < 0) {
                    if (commaPos >= 0 && commaPos == s.DigitCount) {
                        ++commaRun;
                    } else {
                        // Placeholders followed the earlier run of commas, so that run meant
                        // grouping, and a new run starts here. "#,0,," therefore both groups and
                        // divides by a million.
                        if (commaPos >= 0) s.Grouping = true;
                        commaPos = s.DigitCount;
                        commaRun = 1;
                    }
                }
                break;
            case '%':
                s.ScaleAdjust += 2;
                break;
            case '\'':
            case '"': {
                const std::size_t close = format.find(c, i + 1);
                // Leaves `i` on the closing quote, or on the last character if there is none; the
                // loop's own step moves past it.
                i = close == std::string_view::npos ? format.size() - 1 : close;
                break;
            }
            case '\\':
                if (i + 1 < format.size()) ++i;
                break;
            case 'E':
            case 'e':
                if (i + 1 < format.size() &&
                    (format[i + 1] == '0' ||
                     ((format[i + 1] == '+' || format[i + 1] == '-') && i + 2 < format.size() && format[i + 2] == '0'))) {
                    throw FormatException("Scientific notation is not supported in custom numeric formats.");
                }
                break;
            default:
                if (format.substr(i, PerMille.size()) == PerMille) {
                    s.ScaleAdjust += 3;
                    i += PerMille.size() - 1;
                }
                break;
        }
    }
    // Without a point, all placeholders belong to the integer part.
    if (s.DecimalPos < 0) s.DecimalPos = s.DigitCount;
    if (commaPos >= 0) {
        // Commas right before the point divide by a thousand each; any other comma groups.
        if (commaPos == s.DecimalPos) s.ScaleAdjust -= 3 * commaRun;
        else s.Grouping = true;
    }
    return s;
}

std::string CustomText(DigitNumber n, std::string_view format, const Culture& culture) {
    // Zero looks for the third section, negative numbers for the second and the rest use the
    // first; FindSection falls back to the first when the wanted one is missing or empty.
    std::size_t section = FindSection(format, n.Digits.empty() ? 2 : (n.Negative ? 1 : 0));
    SectionShape shape;
    for (;;) {
        shape = Analyse(format, section);
        // Zero needs neither scaling nor rounding, and its Scale must stay 0. This also ends the
        // loop after a switch to the zero section.
        if (n.Digits.empty()) break;
        n.Scale += shape.ScaleAdjust;
        // Keeps as many decimals as there are placeholders after the point. The percent, per mille
        // and comma scaling comes first, so "0,," rounds 1234567 as 1.234567 and prints "1".
        RoundAt(n, n.Scale + shape.DigitCount - shape.DecimalPos);
        if (n.Digits.empty()) {
            // Rounded to zero: the zero section takes over when there is one.
            const std::size_t zero = FindSection(format, 2);
            // With "0.0;(0.0)", -0.001 starts in the second section and rounds to zero. There is
            // no third section, so the first takes over and prints "0.0" without parentheses.
            if (zero != section) {
                section = zero;
                continue;
            }
        }
        break;
    }

    // Integer digits: the number's own, padded with zeros up to the first '0' placeholder.
    std::string integer = n.Scale > 0 ? IntegerPart(n) : std::string();
    // Counts the integer placeholders from the first '0' up to the point, so later '#' signs there
    // act as zeros too. "#00" needs two digits and prints 5 as "05".
    const int minInteger = (shape.FirstZero >= 0 && shape.FirstZero < shape.DecimalPos)
                               ? shape.DecimalPos - shape.FirstZero
                               : 0;
    if (static_cast<int>(integer.size()) < minInteger)
        integer.insert(0, static_cast<std::size_t>(minInteger) - integer.size(), '0');

    // Fraction digits: the number's own, padded with zeros up to the last '0' placeholder.
    std::string fraction;
    // When Scale is negative the fraction starts with zeros that are not in Digits: 0.05 has Scale
    // -1, so the inner loop writes one "0" before the "5".
    for (int index = std::max(n.Scale, 0); index < static_cast<int>(n.Digits.size()); ++index) {
        while (static_cast<int>(fraction.size()) < index - n.Scale) fraction.push_back('0');
        fraction.push_back(n.Digits[static_cast<std::size_t>(index)]);
    }
    // "0.0#" needs one decimal, so 3 prints as "3.0" while 3.25 keeps both of its decimals.
    const int minFraction = shape.LastZero > shape.DecimalPos ? shape.LastZero - shape.DecimalPos : 0;
    if (static_cast<int>(fraction.size()) < minFraction)
        fraction.append(static_cast<std::size_t>(minFraction) - fraction.size(), '0');

    std::string text;
    // The first section prints the sign; the others spell it themselves.
    if (section == 0 && n.Negative && !n.Digits.empty()) text += culture.NegativeSign();

    const int integerLength = static_cast<int>(integer.size());
    int placeholder = 0;       // placeholders seen so far
    int nextInteger = 0;       // next integer digit to print
    int fractionIndex = 0;
    bool pointWritten = false;
    // Writes integer digits until `upTo` of them are out. Separators depend on the digits still to
    // come, so they fall in the right place even when one placeholder prints several digits.
    auto emitInteger = [&](int upTo) {
        for (; nextInteger < upTo; ++nextInteger) {
            text.push_back(integer[static_cast<std::size_t>(nextInteger)]);
            const int remaining = integerLength - nextInteger - 1;
            if (shape.Grouping && remaining > 0 && remaining % culture.GroupSize() == 0)
                text += culture.GroupSeparator();
        }
    };
    for (std::size_t i = section; i < format.size() && format[i] != ';'; ++i) {
        const char c = format[i];
        switch (c) {
            case '#':
            case '0':
                if (placeholder < shape.DecimalPos) {
                    // Integer placeholder k of d prints the digits that line up with it; the
                    // first one also takes every digit beyond the placeholders.
                    const int fromRight = shape.DecimalPos - placeholder;  // 1 = last before the point
                    // With "00-00" and 12345, the first placeholder is fourth from the right and
                    // prints up to digit 2, "12". The others add one digit each, giving "123-45".
                    // If the number is shorter than the pattern, the leading '#' signs print
                    // nothing.
                    emitInteger(std::max(0, integerLength - fromRight + 1));
                } else {
                    if (fractionIndex < static_cast<int>(fraction.size()))
                        text.push_back(fraction[static_cast<std::size_t>(fractionIndex)]);
                    // Advances even when no digit is left, since unused '#' signs after the point
                    // print nothing.
                    ++fractionIndex;
                }
                ++placeholder;
                break;
            case '.':
                if (!pointWritten && placeholder == shape.DecimalPos) {
                    // A pattern such as ".00" has no integer placeholder, so the integer digits
                    // are written here and 12.5 becomes "12.50".
                    emitInteger(integerLength);
                    // No digits after the point means no separator: "0.##" prints 3 as "3".
                    if (!fraction.empty()) text += culture.DecimalSeparator();
                    pointWritten = true;
                }
                break;
            case ',':
                // Analyse has already turned commas into grouping or scaling, so they are not
                // printed.
                break;
            case '%':
                text += culture.PercentSymbol();
                break;
            case '\'':
            case '"': {
                const std::size_t close = format.find(c, i + 1);
                const std::size_t end = close == std::string_view::npos ? format.size() : close;
                text.append(format.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? format.size() - 1 : close;
                break;
            }
            case '\\':
                // The escaped character is copied as it is, even if it would otherwise be a
                // placeholder; a backslash at the very end prints nothing.
                if (i + 1 < format.size()) text.push_back(format[++i]);
                break;
            default:
                if (format.substr(i, PerMille.size()) == PerMille) {
                    text += culture.PerMilleSymbol();
                    // The sign takes several bytes in the format, and the loop's own step accounts
                    // for the last one.
                    i += PerMille.size() - 1;
                } else {
                    text.push_back(c);
                }
                break;
        }
    }
    return text;
}

// Fills `standard` as its second result, which callers may dereference only when this returns
// false.
bool IsCustom(std::string_view format, std::optional<StandardFormat>& standard) {
    standard = ParseStandard(format);
    return !standard.has_value();
}

// Needs both forms of the number: `n` for rounding and layout, and `magnitude` for D and X, which
// work on the plain integer.
std::string FormatIntegerDigits(DigitNumber n, bool negative, std::uint64_t magnitude, std::string_view format,
                                const Culture& culture) {
    std::optional<StandardFormat> f;
    if (IsCustom(format, f)) return CustomText(std::move(n), format, culture);
    if (auto fixed = FixedFamily(n, *f, culture)) return *fixed;
    switch (f->Letter) {
        case 'G':
        case 'g': {
            // "G" and "G0" print every digit without an exponent.
            if (f->Precision <= 0) return WithSign(n, IntegerPart(n), culture);
            RoundAt(n, f->Precision);
            return GeneralText(n, f->Precision, f->Letter == 'G' ? 'E' : 'e', culture);
        }
        case 'D':
        case 'd': {
            std::string digits = ToDigits(magnitude);
            // The precision is a minimum digit count without the sign, so -5 with "D3" gives
            // "-005".
            if (f->Precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(f->Precision) - digits.size(), '0');
            return (negative ? culture.NegativeSign() : std::string()) + digits;
        }
        case 'X':
        case 'x': {
            // Negative values print their 64-bit two's complement, as .NET does for Int64.
            std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
            const char* alphabet = f->Letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            std::string digits;
            // Runs at least once, so zero prints "0". Each round takes the lowest four bits and
            // puts the digit in front: 10 gives "A", or "0A" with "X2".
            do {
                digits.insert(digits.begin(), alphabet[bits & 0xF]);
                bits >>= 4;
            } while (bits != 0);
            if (f->Precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(f->Precision) - digits.size(), '0');
            return digits;
        }
        default:
            ThrowInvalid(format);
    }
}

} // namespace

std::string FormatNumber(const Decimal& value, std::string_view format, const Culture& culture) {
    std::optional<StandardFormat> f;
    DigitNumber n = FromDecimal(value);
    if (IsCustom(format, f)) return CustomText(std::move(n), format, culture);
    if (auto fixed = FixedFamily(n, *f, culture)) return *fixed;
    if (f->Letter == 'G' || f->Letter == 'g') {
        if (f->Precision <= 0) {
            // The general form keeps every digit of the scale ("1.50").
            std::string text = value.ToString();
            std::string result;
            for (char c : text) {
                if (c == '.') result += culture.DecimalSeparator();
                else if (c == '-') result += culture.NegativeSign();
                else result.push_back(c);
            }
            return result;
        }
        RoundAt(n, f->Precision);
        return GeneralText(n, f->Precision, f->Letter == 'G' ? 'E' : 'e', culture);
    }
    ThrowInvalid(format);
}

std::string FormatNumber(std::int64_t value, std::string_view format, const Culture& culture) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return FormatIntegerDigits(FromInteger(magnitude, negative), negative, magnitude, format, culture);
}

std::string FormatNumber(std::uint64_t value, std::string_view format, const Culture& culture) {
    return FormatIntegerDigits(FromInteger(value, false), false, value, format, culture);
}

std::string FormatNumber(double value, std::string_view format, const Culture& culture) {
    std::optional<StandardFormat> f;
    const bool custom = IsCustom(format, f);
    if (!custom) {
        const char letter = f->Letter;
        const bool known = letter == 'G' || letter == 'g' || letter == 'R' || letter == 'r' || letter == 'F' ||
                           letter == 'f' || letter == 'N' || letter == 'n' || letter == 'P' || letter == 'p';
        // Checked before NaN and infinity, so an unsupported letter such as "D" fails for every
        // double and not only for finite ones.
        if (!known) ThrowInvalid(format);
    }
    if (std::isnan(value)) return culture.NaNSymbol();
    if (std::isinf(value)) return value > 0 ? culture.PositiveInfinitySymbol() : culture.NegativeInfinitySymbol();

    if (custom) {
        // Custom formats see the double through its first 15 significant digits.
        DigitNumber n = ExactDigits(value);
        // Fifteen digits hide binary noise: 0.1 + 0.2 is stored as 0.3000000000000000444 and so
        // on, and is seen here as 0.3.
        RoundAt(n, 15);
        return CustomText(std::move(n), format, culture);
    }
    // Rounds the exact binary value. 2.675 is stored slightly below its written form, so "F2"
    // gives "2.67".
    if (auto fixed = FixedFamily(ExactDigits(value), *f, culture)) return *fixed;
    const char exponentLetter = (f->Letter == 'g' || f->Letter == 'r') ? 'e' : 'E';
    if (f->Letter == 'R' || f->Letter == 'r' || f->Precision <= 0) {
        const DigitNumber n = ShortestDigits(value);
        // Up to 15 integer digits stay in fixed notation, so 1e14 prints in full and 1e15 prints
        // as "1E+15". A number with more significant digits raises the limit to its own digit
        // count.
        return GeneralText(n, std::max(static_cast<int>(n.Digits.size()), 15), exponentLetter, culture);
    }
    DigitNumber n = ExactDigits(value);
    RoundAt(n, f->Precision);
    return GeneralText(n, f->Precision, exponentLetter, culture);
}

} // namespace Norv::Base
