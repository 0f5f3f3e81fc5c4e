/*
 * Checks the text that RecordPrinter builds for a record: a type name, then the members in the
 * order they were added, inside braces. PrintOne wraps a single value in a fixed record, so each
 * expectation differs just in how that value prints. The Printing namespace supplies an enum with
 * a name table to show how a caller's own type joins in.
 */
#include "Norv/Vorerev/Core/RecordPrinter.h"

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/Money.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Printing {

enum class Side { Buy, Sell };
inline constexpr auto SideNames = Norv::Vorerev::Core::MakeEnumNames<Side>({{Side::Buy, "Buy"}, {Side::Sell, "Sell"}});
// Placed beside the enum so that argument-dependent lookup can find it from templates declared
// earlier. The parameter's type selects the table; its value is not used.
constexpr const auto& NameTable(Side) noexcept { return SideNames; }

} // namespace Printing

namespace {

using namespace Norv::Vorerev::Core;
using Norv::Base::Decimal;
using Norv::Base::Instant;

template<class T>
std::string PrintOne(const T& value) {
    return RecordPrinter("R").Add("V", value).Finish();
}

TEST(RecordPrinterTests, EachKindOfMemberPrintsInItsForm) {
    const auto list = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    // An absent value prints as nothing, and the space before the closing brace is not doubled.
    EXPECT_EQ(PrintOne(std::optional<int>()), "R { V = }");
    EXPECT_EQ(PrintOne(std::optional<int>(3)), "R { V = 3 }");
    EXPECT_EQ(PrintOne(true), "R { V = True }");
    EXPECT_EQ(PrintOne(false), "R { V = False }");
    EXPECT_EQ(PrintOne(Printing::Side::Sell), "R { V = Sell }");
    // 9 has no entry in SideNames, so the number is printed in place of a name.
    EXPECT_EQ(PrintOne(static_cast<Printing::Side>(9)), "R { V = 9 }");
    EXPECT_EQ(PrintOne(std::optional<Printing::Side>(Printing::Side::Buy)), "R { V = Buy }");
    EXPECT_EQ(PrintOne(Decimal::Parse("1.500")), "R { V = 1.500 }");
    EXPECT_EQ(PrintOne(std::string("text")), "R { V = text }");
    EXPECT_EQ(PrintOne(AccountId(std::string("A1"))), "R { V = A1 }");
    EXPECT_EQ(PrintOne(AccountId()), "R { V = }");
    EXPECT_EQ(PrintOne(list), "R { V = [a, b] }");
    EXPECT_EQ(PrintOne(std::shared_ptr<const std::vector<std::string>>()), "R { V = }");
    // An empty list prints its brackets, unlike the null list above, which prints as absent.
    EXPECT_EQ(PrintOne(std::vector<int>{}), "R { V = [] }");
    EXPECT_EQ(PrintOne(Instant::FromUtc(2024, 1, 2, 3, 4, 5)), "R { V = 2024-01-02T03:04:05.0000000+00:00 }");
    EXPECT_EQ(PrintOne(Money(Decimal(5), "USD")), "R { V = Money { Amount = 5, Ccy = USD } }");
}

TEST(RecordPrinterTests, MembersAreSeparatedAndAnEmptyRecordKeepsItsBraces) {
    EXPECT_EQ(RecordPrinter("Unit").Finish(), "Unit { }");
    EXPECT_EQ(RecordPrinter("T").Add("A", 1).Add("B", std::optional<int>()).Finish(), "T { A = 1, B = }");
    // An absent member that is not the last keeps its place, so the comma follows the space: "A =
    // , B = 2".
    EXPECT_EQ(RecordPrinter("T").Add("A", std::optional<int>()).Add("B", 2).Finish(), "T { A = , B = 2 }");
}

} // namespace
