/*
 * Checks text helpers that work on UTF-8 bytes: trimming and blank tests by Unicode white space,
 * comparison and hashing that fold ASCII letters only, and the length a text would have in UTF-16.
 * The tables put well-formed text beside broken byte sequences, since the helpers must give a
 * defined result for both. Comparison, equality, ordering and hash are checked on the same pairs
 * because containers need them to agree.
 */
#include "Norv/Base/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>

using namespace Norv::Base;

namespace {

TEST(TextTests, WhiteSpaceIsTheDotNetSet) {
    const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                              0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Printed as a hexadecimal number, so that a failure names the character even when it is
    // invisible.
    for (char32_t c : white) EXPECT_TRUE(IsUnicodeWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);

    // Zero-width and format characters look blank but are not white space.
    const char32_t notWhite[] = {0x00, 0x08, 0x0E, 0x1F, 0x21, 'a', 0x84, 0x86, 0x9F, 0x1FFF, 0x200B,
                                 0x200C, 0x2027, 0x202A, 0x2060, 0x180E, 0xFEFF, 0x3001, 0x10FFFF};
    // Many of these are direct neighbours of white space, such as 0x84 and 0x86 around 0x85 or
    // 0x200B after 0x200A, and catch a range that is off by one.
    for (char32_t c : notWhite) EXPECT_FALSE(IsUnicodeWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TextTests, TrimHandlesUnicodeWhiteSpaceAndLeavesInvalidBytes) {
    struct Case {
        std::string Input;
        std::string Both;
        std::string Start;
        std::string End;
    };
    // For a lead byte followed by a space, TrimEnd removes the space and keeps the lone byte,
    // while TrimStart changes nothing because the text does not begin with white space. The last
    // row passes a length of 2, since a plain literal would end at the zero byte; that byte counts
    // as content.
    const Case cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"  a  ", "a", "a  ", "  a"},
        {"\t\r\n a b \v\f", "a b", "a b \v\f", "\t\r\n a b"},
        {"\xC2\xA0x\xC2\xA0", "x", "x\xC2\xA0", "\xC2\xA0x"},                                      // NBSP
        {"\xE3\x80\x80\xE5\x90\x8D\xE3\x80\x80", "\xE5\x90\x8D", "\xE5\x90\x8D\xE3\x80\x80",
         "\xE3\x80\x80\xE5\x90\x8D"},                                                                 // U+3000 around 名
        {"\xE2\x80\x87\xE2\x81\x9Fx\xE2\x80\xA8", "x", "x\xE2\x80\xA8", "\xE2\x80\x87\xE2\x81\x9Fx"},  // U+2007 U+205F U+2028
        {"\xC2\x85x\xE1\x9A\x80", "x", "x\xE1\x9A\x80", "\xC2\x85x"},                                // U+0085, U+1680
        // Invalid or truncated sequences are never white space.
        {"\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF"},
        {" \xC2", "\xC2", "\xC2", " \xC2"},
        {"\xC2 ", "\xC2", "\xC2 ", "\xC2"},
        {" \xE3\x80", "\xE3\x80", "\xE3\x80", " \xE3\x80"},                                         // U+3000 cut short
        {"\xC0\xA0", "\xC0\xA0", "\xC0\xA0", "\xC0\xA0"},                                           // overlong space
        {"\xA0 ", "\xA0", "\xA0 ", "\xA0"},                                                         // lone continuation
        {"a\xE2\x80\x8B", "a\xE2\x80\x8B", "a\xE2\x80\x8B", "a\xE2\x80\x8B"},                       // U+200B stays
        {std::string("\0 ", 2), std::string("\0", 1), std::string("\0 ", 2), std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.Input), c.Both) << c.Input;
        EXPECT_EQ(TrimStart(c.Input), c.Start) << c.Input;
        EXPECT_EQ(TrimEnd(c.Input), c.End) << c.Input;
    }
}

TEST(TextTests, BlankMeansEmptyOrWhiteSpaceOrAbsent) {
    // A default string_view has a null data pointer and length 0.
    EXPECT_TRUE(IsBlank(std::string_view()));
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_TRUE(IsBlank("\xC2\xA0\xE3\x80\x80"));
    EXPECT_TRUE(IsBlank(std::optional<std::string>()));
    EXPECT_TRUE(IsBlank(std::optional<std::string>("")));
    EXPECT_TRUE(IsBlank(std::optional<std::string>("\xE2\x80\x83")));
    EXPECT_FALSE(IsBlank("x"));
    EXPECT_FALSE(IsBlank(" . "));
    // A byte that is not valid UTF-8 counts as content, as it does when trimming.
    EXPECT_FALSE(IsBlank("\xFF"));
    EXPECT_FALSE(IsBlank("\xE2\x80\x8B"));
    EXPECT_FALSE(IsBlank(std::optional<std::string>(" a ")));
    EXPECT_TRUE(IsBlank(std::string("\xE3\x80\x80")));
    EXPECT_FALSE(IsBlank(std::string(" a")));
    // The cast selects the pointer form. Null is an accepted input here, whereas building a
    // string_view from it would be undefined.
    EXPECT_TRUE(IsBlank(static_cast<const char*>(nullptr)));
}

TEST(TextTests, CaseFoldingIsAsciiOnlyAndOrdinal) {
    struct Case {
        const char* A;
        const char* B;
        int Compare;  // sign
    };
    // Folding to upper case compares '_' (0x5F) with 'A' (0x41), which gives 1; folding to lower
    // case would compare it with 'a' (0x61) and turn the order round. In the row with ß the first
    // four letters match, then 0xC3 is greater than 'S' (0x53). That literal is split because the
    // following e would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"XAUUSD", "xauusd", 0},
        {"EurUsd.c", "EURUSD.C", 0},
        {"", "", 0},
        {"a", "B", -1},
        {"B", "a", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        {"_", "a", 1},                       // upper-case folding: '_' sorts after letters
        {"\xC3\xA9", "z", 1},                // bytes compare unsigned
        {"\xC3\xA9", "\xC3\x89", 1},         // é and É are not folded
        {"stra\xC3\x9F" "e", "STRASSE", 1},  // no full case mapping
        {":memory:", ":MEMORY:", 0},
    };
    for (const auto& c : cases) {
        const int result = CompareIgnoreCase(c.A, c.B);
        // Only the sign is promised, so the result is reduced to it: 5 gives 1 - 0 = 1 and -3
        // gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.Compare) << c.A << " vs " << c.B;
        EXPECT_EQ(EqualsIgnoreCase(c.A, c.B), c.Compare == 0) << c.A << " vs " << c.B;
        EXPECT_EQ(CaseInsensitiveLess{}(c.A, c.B), c.Compare < 0) << c.A << " vs " << c.B;
        // Equal keys must have equal hashes, or a hashed container would miss them. Different keys
        // may collide, so nothing is checked for them.
        if (c.Compare == 0) {
            EXPECT_EQ(CaseInsensitiveHash{}(c.A), CaseInsensitiveHash{}(c.B)) << c.A;
        }
    }

    EXPECT_EQ(ToLowerAscii("XauUSD.c"), "xauusd.c");
    EXPECT_EQ(ToUpperAscii("XauUSD.c"), "XAUUSD.C");
    // The bytes of Ä pass through unchanged and only the ASCII letters after it are converted.
    EXPECT_EQ(ToLowerAscii("\xC3\x84" "bC"), "\xC3\x84" "bc");
    EXPECT_EQ(ToUpperAscii("\xC3\xA4" "bc"), "\xC3\xA4" "BC");

    EXPECT_TRUE(StartsWithIgnoreCase("XAUUSD.c", "xau"));
    EXPECT_TRUE(StartsWithIgnoreCase("abc", ""));
    // A prefix longer than the text is a plain mismatch and must not read past its end.
    EXPECT_FALSE(StartsWithIgnoreCase("xa", "xau"));
    EXPECT_TRUE(EndsWithIgnoreCase("XAUUSD.c", ".C"));
    EXPECT_FALSE(EndsWithIgnoreCase("c", ".c"));
    // The letters occur in the text but not at its end, where ".c" follows.
    EXPECT_FALSE(EndsWithIgnoreCase("XAUUSD.c", "usd"));
}

TEST(TextTests, CaseInsensitiveContainersFindAnySpelling) {
    std::map<std::string, int, CaseInsensitiveLess> ordered{{"XAUUSD", 1}, {"EURUSD", 2}};
    EXPECT_EQ(ordered.count("xauusd"), 1u);
    // Looking up by string_view avoids building a string; it works only because the comparer
    // accepts mixed types.
    EXPECT_EQ(ordered.find(std::string_view("EurUsd"))->second, 2);
    // Another spelling is the same key, so nothing is inserted and the value 2 stays.
    EXPECT_FALSE(ordered.emplace("eurusd", 3).second);

    // Hash and equality must both ignore case: the hash leads to the bucket, and the equality then
    // decides within it.
    std::unordered_map<std::string, int, CaseInsensitiveHash, CaseInsensitiveEqual> hashed{{"XAUUSD", 1}};
    EXPECT_EQ(hashed.count("xAuUsD"), 1u);
    EXPECT_EQ(hashed.find(std::string_view("xauusd"))->second, 1);
    EXPECT_FALSE(hashed.emplace("xauusd", 2).second);
    EXPECT_EQ(hashed.count("XAUUSD.c"), 0u);
}

TEST(TextTests, Utf16LengthCountsCodeUnits) {
    struct Case {
        std::string Text;
        std::size_t Units;
    };
    // Characters up to U+FFFF take one unit and higher ones two, so a, U+10FFFF and b give 1 + 2 +
    // 1 = 4. Broken input is counted as its replacement characters: a sequence cut short gives
    // one, so the last row is one replacement plus x, or 2. Bytes that can never form a valid
    // character give one each, as in the surrogate row with 3.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE5\x90\x8D\xE5\xAD\x97", 2},   // 名字
        {"\xC2\xA0", 1},
        {"\xF0\x9F\x98\x80", 2},           // U+1F600 needs a surrogate pair
        {"a\xF4\x8F\xBF\xBF" "b", 4},     // U+10FFFF
        {"\xFF", 1},
        {"\xE2\x82", 1},                   // a cut-short sequence is one replacement
        {"\xF0\x9F\x98", 1},
        {"a\xC0\xAF" "b", 4},              // overlong: each byte is replaced
        {"\xED\xA0\x80", 3},               // encoded surrogate
        {"\xF4\x90\x80\x80", 4},           // above U+10FFFF
        {"\xE2\x82x", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16Length(c.Text), c.Units) << c.Text;
}

} // namespace
