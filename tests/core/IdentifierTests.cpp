/*
 * Checks the value rules of the identifiers that wrap an optional text, and of the key that joins
 * an account with a ticket text. The typed tests run once per type in IdTypes, so the three
 * identifiers are held to the same ordinal equality, text form and hashing. The ticket tests then
 * show the looser rule: texts made of digits compare as numbers, other texts compare exactly.
 * AccountTicket takes over that rule for the ticket part of its key. The tests share no state.
 */
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::Symbol;

template<class Id>
class IdentifierTests : public ::testing::Test {};

using IdTypes = ::testing::Types<AccountId, OrderId, Symbol>;
// A type added to IdTypes runs through the typed tests below, so it needs a constructor from
// optional text, a default constructor, Value, ToString, Hash and a std::hash specialization.
TYPED_TEST_SUITE(IdentifierTests, IdTypes);

TYPED_TEST(IdentifierTests, EqualityIsOrdinalOnTheText) {
    struct Case {
        const char* Name;
        std::optional<std::string> A;
        std::optional<std::string> B;
        bool Equal;
    };
    const Case cases[] = {
        {"same text", "A1", "A1", true},
        {"case differs", "A1", "a1", false},
        {"trailing blank differs", "A1", "A1 ", false},
        {"both absent", std::nullopt, std::nullopt, true},
        {"absent is not empty", std::nullopt, "", false},
        {"different text", "A1", "A2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TypeParam a(c.A);
        const TypeParam b(c.B);
        EXPECT_EQ(a == b, c.Equal);
        EXPECT_EQ(a != b, !c.Equal);
        // Hashes are compared for equal pairs alone, because two unequal values may share a hash.
        if (c.Equal) {
            EXPECT_EQ(a.Hash(), b.Hash());
        }
    }
}

TYPED_TEST(IdentifierTests, TextFormIsTheWrappedText) {
    EXPECT_EQ(TypeParam(std::string("A1")).ToString(), "A1");
    EXPECT_EQ(TypeParam(std::string("x y")).ToString(), "x y");
    // An absent text: no text form and hash 0.
    const TypeParam absent;
    EXPECT_FALSE(absent.Value.has_value());
    EXPECT_EQ(absent.ToString(), "");
    EXPECT_EQ(absent.Hash(), 0u);
    EXPECT_EQ(std::hash<TypeParam>{}(absent), 0u);
}

TYPED_TEST(IdentifierTests, WorksAsAHashKey) {
    std::unordered_map<TypeParam, int> map;
    map[TypeParam(std::string("A1"))] = 1;
    map[TypeParam(std::string("a1"))] = 2;
    // Same text, same key: this overwrites the 1 stored first. The map ends with "A1" at 3, "a1"
    // at 2 and the absent identifier at 4, so three entries.
    map[TypeParam(std::string("A1"))] = 3;
    map[TypeParam()] = 4;
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(TypeParam(std::string("A1"))), 3);
    EXPECT_EQ(map.at(TypeParam()), 4);
}

using Norv::Vorerev::Core::AccountTicket;
using Norv::Vorerev::Core::CanonicalTicket;
using Norv::Vorerev::Core::SameTicket;

TEST(AccountTicketTests, TicketsAreComparedAsNumbersWhenBothAreWholeNumbers) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    // Outer blanks and leading zeros drop out for digits: " 100000 " and "0100000" both match
    // "100000", and "000" matches "0". A sign, a letter or an inner blank makes the text no whole
    // number, so "+1" differs from "1" and "A-01" from "A-1".
    const Case cases[] = {
        {"100000", "100000", true},  {"0100000", "100000", true}, {" 100000 ", "100000", true},
        {"\t100000\n", "100000", true}, {"000", "0", true},         {"100000", "1000000", false},
        {"100000", "10000", false},  {"1 00000", "100000", false}, {"-1", "1", false},
        {"+1", "1", false},          {"A-01", "A-01", true},       {"A-01", "A-1", false},
        {"a-01", "A-01", false},     {"", "", true},               {"", "0", false},
        // Past any integer type: still compared digit by digit.
        {"000123456789012345678901234567890", "123456789012345678901234567890", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(SameTicket(c.A, c.B), c.Same);
        // The swapped call holds the comparison to symmetry.
        EXPECT_EQ(SameTicket(c.B, c.A), c.Same);
    }
    EXPECT_EQ(CanonicalTicket(" 000100000 "), "100000");
    EXPECT_EQ(CanonicalTicket("0"), "0");
    // Outer blanks go here too, but the zero in "01" stays because the text is not all digits.
    EXPECT_EQ(CanonicalTicket(" A-01 "), "A-01");
}

TEST(AccountTicketTests, OneTicketOnTwoAccountsIsTwoKeys) {
    std::map<AccountTicket, int> profits;
    profits[AccountTicket("acc-a", "100000")] = 1;
    profits[AccountTicket("acc-b", "100000")] = 2;
    profits[AccountTicket("acc-a", "0100000")] = 3;  // the same order of A, written with a leading zero
    EXPECT_EQ(profits.size(), 2u);
    EXPECT_EQ(profits.at(AccountTicket("acc-a", "100000")), 3);
    // The blank is removed on lookup as well, so a key built from untidy text finds the tidy
    // entry.
    EXPECT_EQ(profits.at(AccountTicket("acc-b", " 100000")), 2);
    EXPECT_FALSE(profits.contains(AccountTicket("acc-c", "100000")));
    EXPECT_NE(AccountTicket("acc-a", "100000"), AccountTicket("acc-b", "100000"));
    EXPECT_EQ(AccountTicket("acc-a", "007").ToString(), "acc-a #7");
}

} // namespace
