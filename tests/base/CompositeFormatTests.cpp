/*
 * Pins down composite formatting, where items such as {0,8:F2} in a text are replaced by formatted
 * arguments. Arguments of many kinds are wrapped in FormatArg, then the format string, the culture
 * and the argument's kind together decide the output. One table covers accepted texts and another
 * the malformed ones, which must throw; the last tests cover the variadic helpers and the wrapping
 * of single values.
 */
#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Culture.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/FormatArg.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Norv::Base::Culture;
using Norv::Base::Decimal;
using Norv::Base::Format;
using Norv::Base::FormatArg;
using Norv::Base::FormatComposite;
using Norv::Base::FormatException;
using Norv::Base::FormatIn;
using Norv::Base::FormatValue;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

Decimal D(const char* text) { return Decimal::Parse(text); }

struct CompositeCase {
    const char* Format;
    std::vector<FormatArg> Args;
    // A function rather than a reference, so the culture is fetched when the case runs.
    const Culture& (*CultureOf)();
    const char* Expected;
};

TEST(CompositeFormatTests, FormatsItemsWithAlignmentFormatsAndEscapes) {
    const Culture& (*inv)() = Culture::Invariant;
    const Instant at = Instant::FromUtc(2024, 1, 2, 3, 4, 5);
    // Number formats round halves away from zero: 35.5 with F0 gives 36, -3.5 gives -4 and 1.005
    // with F2 gives 1.01. Doubled braces pair up from the left, so "{{{0}}}" is a literal brace,
    // the item and a literal brace, giving "{5}". The two Chinese characters count as 2 towards a
    // width of 4, not as their 6 UTF-8 bytes, hence two spaces. Null arguments print as nothing
    // but are still padded.
    const std::vector<CompositeCase> cases = {
        {"{0} {1:F0} pts", {"EURUSD", D("35.5")}, inv, "EURUSD 36 pts"},
        {"{0} {1:F0}p", {"Basis", D("-3.5")}, inv, "Basis -4p"},
        {"{0:F2} lot", {D("0.1")}, inv, "0.10 lot"},
        {"{0} \u00B7 {1:F2} lot \u00B7 {2}ms", {"Buy", D("1.005"), 42}, inv, "Buy \u00B7 1.01 lot \u00B7 42ms"},
        {"{0:0}\u2013{1:0}", {1.5, 2.5}, inv, "2\u20133"},
        {"{0:00}h local", {7}, inv, "07h local"},
        {"{0:N1} sets/hr", {1234.56}, inv, "1,234.6 sets/hr"},
        {"{1:N2}", {"unused", D("1234.5")}, inv, "1,234.50"},
        {"{0:P1}", {D("0.1234")}, Culture::EnUs, "12.3%"},
        {"{0:P1}", {D("0.1234")}, inv, "12.3 %"},
        {"{1}{0}{1}", {"a", "b"}, inv, "bab"},
        {"no items", {}, inv, "no items"},
        {"", {}, inv, ""},
        // Escaped braces, also right next to an item.
        {"{{{0}}}", {5}, inv, "{5}"},
        {"{{0}}", {5}, inv, "{0}"},
        {"a}}b{{c", {}, inv, "a}b{c"},
        // Alignment pads to the width in UTF-16 units; a longer text is never cut.
        {"{0,-8}|", {"ab"}, inv, "ab      |"},
        {"{0,8}|", {"ab"}, inv, "      ab|"},
        {"{0,6:F1}", {3.14159}, inv, "   3.1"},
        {"{0,-6:F1}|", {D("-2.25")}, inv, "-2.3  |"},
        {"{0,2}", {"long text"}, inv, "long text"},
        {"{0,4}", {"\u4E2D\u6587"}, inv, "  \u4E2D\u6587"},
        {"{0 , 3 }", {1}, inv, "  1"},
        // Kinds without a number format.
        {"[{0}]", {nullptr}, inv, "[]"},
        {"[{0,3}]", {FormatArg()}, inv, "[   ]"},
        {"{0}/{1}", {true, false}, inv, "True/False"},
        {"{0:F2}", {true}, inv, "True"},
        {"{0:F2}", {"text"}, inv, "text"},
        {"{0}", {std::optional<Decimal>()}, inv, ""},
        {"{0}", {std::optional<Decimal>(D("1.50"))}, inv, "1.50"},
        {"{0}", {static_cast<const char*>(nullptr)}, inv, ""},
        {"{0}", {TimeSpan::FromSeconds(30)}, inv, "00:00:30"},
        {"{0:c}", {TimeSpan::FromSeconds(-1)}, inv, "-00:00:01"},
        {"{0}", {-7LL}, inv, "-7"},
        {"{0}", {18446744073709551615ULL}, inv, "18446744073709551615"},
        {"{0}", {0.1 + 0.2}, inv, "0.30000000000000004"},
        // Instants: a pattern, or the culture's general pattern with the offset.
        {"{0}", {at}, inv, "01/02/2024 03:04:05 +00:00"},
        {"{0}", {at.ToOffset(TimeSpan::FromHours(8))}, inv, "01/02/2024 11:04:05 +08:00"},
        {"{0}", {at}, Culture::EnUs, "1/2/2024 3:04:05 AM +00:00"},
        {"{0}", {at}, Culture::ZhCn, "2024/1/2 03:04:05 +00:00"},
        {"{0:yyyy-MM-dd HH:mm:ss}", {at}, inv, "2024-01-02 03:04:05"},
        {"{0:MMM d}", {at}, Culture::EnUs, "Jan 2"},
        {"{0:MMM d}", {at}, Culture::ZhCn, "1\u6708 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatComposite(c.Format, c.Args, c.CultureOf()), c.Expected) << c.Format;
    }
}

TEST(CompositeFormatTests, MalformedTextOrMissingArgumentsThrow) {
    const std::vector<FormatArg> one{1};
    // With a single argument, "{1}" is well formed but has nothing to refer to; it fails in the
    // same way as the malformed texts. Spaces are refused before the index, as in "{ 0}", although
    // the table above accepts them after it, as in "{0 , 3 }". An oversized width such as 1000000
    // is refused rather than padded.
    for (const char* format : {"{", "}", "a{", "a}b", "{0", "{0:F2", "{a}", "{ 0}", "{-1}", "{}", "{1}",
                               "{0,}", "{0,-}", "{0,x}", "{0:{}}", "{0{", "{0 1}", "{1000000}", "{0,1000000}",
                               "{0:F2}}"}) {
        EXPECT_THROW(FormatComposite(format, one), FormatException) << format;
    }
    // A format the argument's kind does not know.
    EXPECT_THROW(FormatComposite("{0:D2}", std::vector<FormatArg>{D("1")}), FormatException);
    // Numbers and time spans refuse a format they don't know, while booleans and text ignore one:
    // true with F2 is still "True".
    EXPECT_THROW(FormatComposite("{0:X}", std::vector<FormatArg>{1.5}), FormatException);
    EXPECT_THROW(FormatComposite("{0:g}", std::vector<FormatArg>{TimeSpan::FromSeconds(1)}), FormatException);
}

TEST(CompositeFormatTests, VariadicHelpersWrapEveryArgumentKind) {
    EXPECT_EQ(Format("Leg {0} lot must be no higher than {1:F2}.", "A", D("0.5")),
              "Leg A lot must be no higher than 0.50.");
    // Arguments of different types can be mixed in one call.
    EXPECT_EQ(Format("{0}|{1}|{2}|{3}|{4}", 1, 2L, 3U, 4.5, std::string("s")), "1|2|3|4.5|s");
    EXPECT_EQ(FormatIn(Culture::EnUs(), "{0:P0}", D("0.5")), "50%");
    EXPECT_EQ(Format("none"), "none");
}

TEST(CompositeFormatTests, FormatValueKeepsNullDistinctFromEmptyText) {
    EXPECT_TRUE(FormatArg().IsNull());
    EXPECT_TRUE(FormatArg(std::optional<int>()).IsNull());
    EXPECT_FALSE(FormatArg("").IsNull());
    EXPECT_FALSE(FormatArg(std::optional<int>(0)).IsNull());
    // A null formats to the same empty text as "", so a caller that must tell them apart has to
    // ask IsNull first.
    EXPECT_EQ(FormatValue(FormatArg(), "F2"), "");
    // The half goes up to 3 here, whereas Decimal::Round in its default mode would give 2.
    EXPECT_EQ(FormatValue(FormatArg(D("2.5")), "F0"), "3");
    // Optionals are unwrapped and integers widened by signedness. Unsigned values need their own
    // alternative because 18446744073709551615 does not fit in a signed 64-bit integer.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(FormatArg(std::optional<int>(3)).Get()));
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(FormatArg(3U).Get()));
}

} // namespace
