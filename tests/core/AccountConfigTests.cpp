/*
 * Pins down equality and printing of the account configuration record. Text fields compare by
 * exact content, whereas the shared address list compares by pointer, so equal contents in two
 * lists still make two records differ. A helper supplies a full record, and the tests change one
 * part at a time.
 */
#include "Norv/Vorerev/Core/AccountConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Norv::Vorerev::Core::AccountConfig;
using Addresses = std::shared_ptr<const std::vector<std::string>>;

// Varies nothing but the address list, so two results differ only if their list pointers do.
AccountConfig MakeConfig(Addresses addresses) {
    return AccountConfig{.Name = "Broker One",
                         .Platform = "mt4",
                         .Server = "Broker-Live",
                         .Login = "12345",
                         .AccountName = std::nullopt,
                         .ServerAddress = "10.0.0.1:443",
                         .CompanyName = "Broker One Ltd",
                         .ServerAddresses = std::move(addresses)};
}

TEST(AccountConfigTests, AddressListComparesByIdentity) {
    const auto list = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a:1", "b:2"});
    // A copy with the same contents at another address, which separates comparing pointers from
    // comparing elements.
    const auto sameContent = std::make_shared<const std::vector<std::string>>(*list);
    struct Case {
        const char* Name;
        Addresses A;
        Addresses B;
        bool Equal;
    };
    const Case cases[] = {
        {"the same list object", list, list, true},
        {"two lists with the same addresses", list, sameContent, false},
        {"both without a list", nullptr, nullptr, true},
        {"one without a list", list, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MakeConfig(c.A) == MakeConfig(c.B), c.Equal);
    }
}

TEST(AccountConfigTests, TextsCompareOrdinally) {
    const auto list = std::make_shared<const std::vector<std::string>>();
    AccountConfig other = MakeConfig(list);
    // Not trimmed: one trailing space makes the records differ.
    other.Login = "12345 ";
    EXPECT_NE(MakeConfig(list), other);
    // Starts from a fresh record, so the next comparison depends on one changed field alone.
    // Sharing the list keeps its identity out of the result.
    other = MakeConfig(list);
    other.AccountName = "";
    EXPECT_NE(MakeConfig(list), other);  // blank is not absent in the record itself
    other = MakeConfig(list);
    other.Platform = "MT4";
    EXPECT_NE(MakeConfig(list), other);
}

TEST(AccountConfigTests, PrintsMembersInOrder) {
    const auto list = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a:1", "b:2"});
    EXPECT_EQ(MakeConfig(list).ToString(),
              "AccountConfig { Name = Broker One, Platform = mt4, Server = Broker-Live, Login = 12345, "
              "AccountName = , ServerAddress = 10.0.0.1:443, CompanyName = Broker One Ltd, "
              "ServerAddresses = [a:1, b:2] }");
    // A null list prints nothing after the equals sign, as the absent AccountName does above, and
    // without brackets.
    EXPECT_TRUE(MakeConfig(nullptr).ToString().ends_with(", ServerAddresses = }")) << MakeConfig(nullptr).ToString();
}

} // namespace
