/*
 * Checks that an account snapshot prints its members in a fixed order and compares by value.
 */
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregate.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"

#include <gtest/gtest.h>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Platforms::Abstractions::PlatformConnectionState;

TEST(AccountAggregate, PrintsItsMembersInOrderAndComparesByValue) {
    Svc::AccountAggregate a{AccountId(std::string("acc-1")), std::nullopt, PlatformConnectionState::Connected,
                            std::nullopt, Norv::Base::Instant::FromUnixMilliseconds(0)};
    const std::string text = a.ToString();
    // Missing optionals print as nothing after the equals sign. Position 0 makes this a prefix
    // check that leaves the time's format open.
    EXPECT_EQ(0u, text.find("AccountAggregate { Id = acc-1, Info = , Conn = Connected, PingMs = , LastUpdateAt = "))
        << text;

    // Changing one member of a copy must be enough to break equality.
    auto b = a;
    EXPECT_EQ(a, b);
    b.Conn = PlatformConnectionState::Reconnecting;
    EXPECT_NE(a, b);
}

} // namespace
