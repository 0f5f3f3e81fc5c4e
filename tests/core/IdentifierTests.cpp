#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <gtest/gtest.h>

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
    map[TypeParam(std::string("A1"))] = 3;
    map[TypeParam()] = 4;
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(TypeParam(std::string("A1"))), 3);
    EXPECT_EQ(map.at(TypeParam()), 4);
}

} // namespace
