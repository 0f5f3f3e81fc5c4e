/*
 * Checks two helpers for account display and connection data: one derives a stable colour from a
 * text's hash, the other cleans, stores and reloads lists of server addresses. The colour tests
 * follow the path from hash through hue to rounded channel bytes. The address tests cover the
 * shared clean-up rules, the JSON form and the fallback to a primary address when the stored text
 * is unusable.
 */
#include "Norv/Vorerev/App/Services/Accounts/BrokerServerAddressBook.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services {
namespace {

using Texts = std::vector<std::string>;
using OptionalTexts = std::vector<std::optional<std::string>>;

TEST(ColorHashTests, WorkedValuesAndUtf16Hashing) {
    EXPECT_EQ(ColorHash::Fnv1A32("abc"), 440920331U);
    EXPECT_EQ(ColorHash::Fnv1A32(""), 2166136261U);
    // The expected colour agrees with a hue of hash mod 360: 440920331 gives 251, and at
    // saturation 0.65 and lightness 0.5 the channels round to 75, 45 and 210, or 4B 2D D2.
    EXPECT_EQ(ColorHash::DeriveHex("abc"), "#4B2DD2");
    EXPECT_EQ(ColorHash::DeriveHex(""), "#D0D22D");
    EXPECT_EQ(ColorHash::DeriveHex("abc"), ColorHash::DeriveHex("abc"));
    EXPECT_NE(ColorHash::DeriveHex("abc"), ColorHash::DeriveHex("ABC"));

    // "账户" is two UTF-16 units (U+8D26, U+6237) but six UTF-8 bytes: the units are hashed.
    std::uint32_t expected = 2166136261U;
    // FNV-1a step: xor first, then multiply, wrapping modulo 2^32 in unsigned arithmetic.
    for (const std::uint32_t unit : {0x8D26U, 0x6237U}) {
        expected = (expected ^ unit) * 16777619U;
    }
    EXPECT_EQ(ColorHash::Fnv1A32("账户"), expected);
    EXPECT_EQ(ColorHash::Fnv1A32(u"账户"), expected);
    // A character beyond the basic plane counts as its two surrogate units.
    EXPECT_EQ(ColorHash::Fnv1A32("😀"), ColorHash::Fnv1A32(u"\xD83D\xDE00"));
}

TEST(ColorHashTests, ToByteRoundsHalfToEvenAndClamps) {
    struct Case {
        double In;
        int Out;
    };
    // Scaled by 255, the last three inputs are the ties 0.5, 1.5 and 2.5, which go to the even
    // neighbours 0, 2 and 2. Values outside 0 to 1 clamp to 0 or 255.
    for (const Case c : {Case{0.175, 45}, Case{-0.2, 0}, Case{1.3, 255}, Case{0.0, 0}, Case{1.0, 255},
                         Case{0.5 / 255.0, 0}, Case{1.5 / 255.0, 2}, Case{2.5 / 255.0, 2}}) {
        EXPECT_EQ(ColorHash::ToByte(c.In), c.Out) << c.In;
    }
}

TEST(ColorHashTests, HslToRgbCoversEverySextant) {
    struct Case {
        int Hue;
        ColorHash::Rgb Out;
    };
    // Saturation 1 and lightness 0.5: the pure colours at the sextant borders.
    for (const Case c : {Case{0, {255, 0, 0}}, Case{60, {255, 255, 0}}, Case{120, {0, 255, 0}},
                         Case{180, {0, 255, 255}}, Case{240, {0, 0, 255}}, Case{300, {255, 0, 255}},
                         Case{30, {255, 128, 0}}}) {
        EXPECT_EQ(ColorHash::HslToRgb(c.Hue, 1.0, 0.5), c.Out) << c.Hue;
    }
}

TEST(BrokerServerAddressBookTests, NormalizeDropsBlanksTrimsAndKeepsTheFirstOfEqualEntries) {
    // Entries are compared after trimming and without regard to case, and the first spelling
    // survives. The ideographic space U+3000 in the last check is trimmed as well.
    const OptionalTexts input{"  ", std::nullopt, "", " mt4.Example.com:443 ", "MT4.example.com:443", "b.example"};
    EXPECT_EQ(BrokerServerAddressBook::Normalize(input), (Texts{"mt4.Example.com:443", "b.example"}));
    EXPECT_TRUE(BrokerServerAddressBook::Normalize(OptionalTexts{}).empty());
    EXPECT_EQ(BrokerServerAddressBook::Normalize(Texts{"a", "A", "\u3000a\t"}), Texts{"a"});
}

TEST(BrokerServerAddressBookTests, SerializeWritesTheNormalisedJsonArray) {
    EXPECT_EQ(BrokerServerAddressBook::Serialize(OptionalTexts{}), "[]");
    EXPECT_EQ(BrokerServerAddressBook::Serialize(Texts{" ", ""}), "[]");
    EXPECT_EQ(BrokerServerAddressBook::Serialize(Texts{" a:1 ", "b", "A:1"}), R"(["a:1","b"])");
}

TEST(BrokerServerAddressBookTests, DeserializeAppendsThePrimaryAndNeverFails) {
    struct Case {
        std::optional<std::string> Json;
        std::optional<std::string> Primary;
        Texts Out;
    };
    // Absent, blank, malformed or non-array JSON, and arrays of numbers, count as an empty list.
    // The primary goes last unless it is blank or already listed in another case, as "p" is by
    // "P".
    const std::vector<Case> cases{
        {"[]", "", {}},
        {"[]", std::nullopt, {}},
        {std::nullopt, "P", {"P"}},
        {"   ", "P", {"P"}},
        {"not json", "P", {"P"}},
        {"null", "P", {"P"}},
        {R"({"a":1})", "P", {"P"}},
        {"[1,2]", "P", {"P"}},
        {R"(["Q","P"])", "p", {"Q", "P"}},
        {R"(["Q"," R ",null,""])", "P", {"Q", "R", "P"}},
        {R"(["Q","R"])", "  ", {"Q", "R"}},
    };
    for (const auto& c : cases) {
        const auto json = c.Json ? std::optional<std::string_view>(*c.Json) : std::nullopt;
        const auto primary = c.Primary ? std::optional<std::string_view>(*c.Primary) : std::nullopt;
        EXPECT_EQ(BrokerServerAddressBook::Deserialize(json, primary), c.Out) << c.Json.value_or("(absent)");
    }
}

TEST(BrokerServerAddressBookTests, SerializedListsReadBackTheSame) {
    const Texts addresses{"mt4-1.broker.example:443", "10.0.0.7", "经纪商.example"};
    const std::string json = BrokerServerAddressBook::Serialize(addresses);
    // The primary is already in the list, so nothing is appended and the order stays as written.
    EXPECT_EQ(BrokerServerAddressBook::Deserialize(json, "10.0.0.7"), addresses);
}

TEST(BrokerServerAddressBookTests, ConcatAppendsOnlyAPresentExtra) {
    const OptionalTexts list{"a", std::nullopt};
    // The absent entry stays in place: joining does not normalise the list, it only leaves out a
    // blank or missing extra.
    EXPECT_EQ(BrokerServerAddressBook::Concat(list, "b"), (OptionalTexts{"a", std::nullopt, "b"}));
    EXPECT_EQ(BrokerServerAddressBook::Concat(list, " "), list);
    EXPECT_EQ(BrokerServerAddressBook::Concat({}, std::nullopt), OptionalTexts{});
}

} // namespace
} // namespace Norv::Vorerev::App::Services
