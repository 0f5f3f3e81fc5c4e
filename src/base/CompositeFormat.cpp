/*
 * Expands composite format strings. FormatComposite walks the text once, copies literals, turns
 * doubled braces into single ones, hands each item's argument and specifier to FormatValue and
 * pads the outcome to the item's width. Malformed text and an index with no argument throw
 * FormatException, so no partial result is returned.
 */
#include "Norv/Base/CompositeFormat.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"

namespace Norv::Base {

namespace {

// Same bound as .NET for indexes and widths, so a stray huge number cannot allocate a lot.
constexpr int MaxItemNumber = 1'000'000;

[[noreturn]] void ThrowMalformed() {
    throw FormatException("Input string was not in a correct format.");
}

void SkipSpaces(std::string_view format, std::size_t& pos) {
    while (pos < format.size() && format[pos] == ' ') ++pos;
}

// Needs at least one digit at pos and leaves pos just past the last one. The largest number
// accepted is 999999, and the limit is tested after each digit, so value cannot overflow an int.
int ReadNumber(std::string_view format, std::size_t& pos) {
    if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') ThrowMalformed();
    int value = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        value = value * 10 + (format[pos] - '0');
        if (value >= MaxItemNumber) ThrowMalformed();
        ++pos;
    }
    return value;
}

} // namespace

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args, const Culture& culture) {
    std::string result;
    result.reserve(format.size() + 16 * args.size());
    std::size_t pos = 0;
    while (pos < format.size()) {
        const char c = format[pos];
        if (c == '}') {
            if (pos + 1 < format.size() && format[pos + 1] == '}') {
                result.push_back('}');
                pos += 2;
                continue;
            }
            ThrowMalformed();
        }
        if (c != '{') {
            result.push_back(c);
            ++pos;
            continue;
        }
        if (pos + 1 < format.size() && format[pos + 1] == '{') {
            result.push_back('{');
            pos += 2;
            continue;
        }

        // A format item: {index[,alignment][:format]}
        ++pos;
        const int index = ReadNumber(format, pos);
        SkipSpaces(format, pos);
        int width = 0;
        bool leftAlign = false;
        if (pos < format.size() && format[pos] == ',') {
            ++pos;
            SkipSpaces(format, pos);
            if (pos < format.size() && format[pos] == '-') {
                leftAlign = true;
                ++pos;
            }
            width = ReadNumber(format, pos);
            SkipSpaces(format, pos);
        }
        std::string_view itemFormat;
        if (pos < format.size() && format[pos] == ':') {
            const std::size_t start = ++pos;
            while (pos < format.size() && format[pos] != '}') {
                // A specifier runs to the first closing brace, spaces included, and cannot hold a
                // brace of its own.
                if (format[pos] == '{') ThrowMalformed();
                ++pos;
            }
            itemFormat = format.substr(start, pos - start);
        }
        if (pos >= format.size() || format[pos] != '}') ThrowMalformed();
        ++pos;

        // The index is tested after the whole item has been read, so a malformed item reports the
        // format error even if its index is also out of range.
        if (static_cast<std::size_t>(index) >= args.size())
            throw FormatException(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");

        std::string text = FormatValue(args[static_cast<std::size_t>(index)], itemFormat, culture);
        const std::size_t length = Utf16Length(text);
        // Width is a minimum counted in UTF-16 units, not UTF-8 bytes; longer text is kept whole.
        // For {0,-5} and the text abc, padding is 2 and goes on the right.
        const std::size_t padding = static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
        if (!leftAlign) result.append(padding, ' ');
        result += text;
        if (leftAlign) result.append(padding, ' ');
    }
    return result;
}

} // namespace Norv::Base
