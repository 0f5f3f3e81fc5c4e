/*
 * Checks the mapping between enum values and their names, partly at compile time. An enum takes
 * part by offering a NameTable overload in its own namespace, which generic code finds through the
 * argument's type. Parsing accepts exact names only, while printing falls back to the number for
 * undeclared values.
 */
#include "Norv/Vorerev/Core/EnumNames.h"

#include <gtest/gtest.h>

namespace Sample {

enum class Colour { Red = 1, Green = 2, DarkBlue = 10 };
inline constexpr auto ColourNames = Norv::Vorerev::Core::MakeEnumNames<Colour>(
    {{Colour::Red, "Red"}, {Colour::Green, "Green"}, {Colour::DarkBlue, "DarkBlue"}});
// The parameter is unnamed because its type alone selects the table. Without this overload Colour
// would not satisfy NamedEnum.
constexpr const auto& NameTable(Colour) noexcept { return ColourNames; }

// Has no NameTable overload, so the concept must reject it.
enum class Unnamed { A };

} // namespace Sample

namespace {

using namespace Norv::Vorerev::Core;
using Sample::Colour;

static_assert(NamedEnum<Colour>);
static_assert(!NamedEnum<Sample::Unnamed>);
static_assert(TryParseEnum<Colour>("Green") == Colour::Green);

TEST(EnumNamesTests, NamesRoundTripAndParsingIsExactCase) {
    struct Case {
        const char* Text;
        std::optional<Colour> Parsed;
    };
    const Case cases[] = {
        {"Red", Colour::Red},
        {"DarkBlue", Colour::DarkBlue},
        {"red", std::nullopt},
        {"DARKBLUE", std::nullopt},
        {" Red", std::nullopt},
        {"", std::nullopt},
        {"1", std::nullopt},  // numbers are not names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TryParseEnum<Colour>(c.Text), c.Parsed);
        // TryParseEnum and ParseEnum must agree: where one gives nullopt, the other throws.
        if (c.Parsed) {
            EXPECT_EQ(ParseEnum<Colour>(c.Text), *c.Parsed);
            EXPECT_EQ(EnumToString(*c.Parsed), c.Text);
        } else {
            EXPECT_THROW(ParseEnum<Colour>(c.Text), Norv::Base::ArgumentException);
        }
    }
}

TEST(EnumNamesTests, UndeclaredValuePrintsAsItsNumber) {
    // The cast is valid because a scoped enum has int as its default underlying type, so 7 and -3
    // can be held without being declared.
    EXPECT_EQ(EnumToString(static_cast<Colour>(7)), "7");
    EXPECT_EQ(EnumToString(static_cast<Colour>(-3)), "-3");
    EXPECT_FALSE(IsDefinedEnum(static_cast<Colour>(7)));
    EXPECT_TRUE(IsDefinedEnum(Colour::DarkBlue));
}

TEST(EnumNamesTests, ParseFailureNamesTheText) {
    try {
        ParseEnum<Colour>("Purple");
        FAIL();
    } catch (const Norv::Base::ArgumentException& failure) {
        EXPECT_EQ(failure.Message(), "Requested value 'Purple' was not found.");
        EXPECT_EQ(failure.ParamName(), "value");
    }
}

} // namespace
