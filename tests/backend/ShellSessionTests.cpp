/*
 * Checks that a session object returns the tokens and bootstrap it was built from, cannot be built
 * without either, and gives up its reference on the first disposal only.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/ShellSession.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth {
namespace {

using Core::MarketData::MarketBootstrap;
using Identity::TokenSet;
using Norv::Base::Instant;

TokenSet SomeTokens() {
    return TokenSet{"at", Instant::FromUtc(2024, 1, 1, 10), "rt", Instant::FromUtc(2024, 2, 1), "s", "u", "d"};
}

MarketBootstrap SomeBootstrap() {
    MarketBootstrap bootstrap;
    bootstrap.Type = "snapshot";
    bootstrap.UserId = "u";
    return bootstrap;
}

TEST(ShellSessionTest, KeepsWhatItWasGivenAndNeedsBoth) {
    const ShellSession session(SomeTokens(), SomeBootstrap(), 0);
    EXPECT_EQ(session.Tokens(), SomeTokens());
    EXPECT_EQ(session.Bootstrap(), SomeBootstrap());
    EXPECT_FALSE(session.IsDisposed());

    // Turns a failed construction into the name of the missing argument, or "(none)" if nothing
    // was thrown. An exception of another type passes through and fails the test.
    const auto paramOf = [](const std::function<void()>& make) {
        try {
            make();
        } catch (const Norv::Base::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("(none)");
    };
    EXPECT_EQ(paramOf([] { ShellSession(std::nullopt, SomeBootstrap(), 0); }), "tokens");
    EXPECT_EQ(paramOf([] { ShellSession(SomeTokens(), std::nullopt, 0); }), "bootstrap");
    // With both missing, the tokens are the ones reported, which fixes the order of the checks.
    EXPECT_EQ(paramOf([] { ShellSession(std::nullopt, std::nullopt, 0); }), "tokens");
}

TEST(ShellSessionTest, OnlyTheFirstDisposalDropsItsReference) {
    ShellSession session(SomeTokens(), SomeBootstrap(), 0);
    EXPECT_EQ(session.References(), 1);
    Testing::Await(session.DisposeAsync());
    EXPECT_TRUE(session.IsDisposed());
    EXPECT_EQ(session.References(), 0);
    // A second disposal completes normally and leaves the count at 0; dropping the reference again
    // would take it to -1.
    Testing::Await(session.DisposeAsync());
    EXPECT_TRUE(session.IsDisposed());
    EXPECT_EQ(session.References(), 0);
}

} // namespace
} // namespace Norv::Vorerev::Auth
