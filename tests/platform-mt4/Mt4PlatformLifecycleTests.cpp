/*
 * Drives the platform through connect, refusal, failure, disconnect and disposal against a rig
 * with a scripted adapter, a probing connector, a password vault, a fake clock and recorders for
 * logs and states. An account that needs special values is changed before the rig is built from
 * it; the adapter's hooks then decide how its calls end. A connect passes through account checks,
 * probing, the candidates in turn and the symbol load, and the tests break it off at several of
 * these stages. Results are read from the platform's getters, the adapter's recorded calls and the
 * exact sequence of published states.
 */
#include "Mt4PlatformFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <latch>

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Base::LogLevel;
using Norv::Testing::RunWithDeadline;
using Norv::Vorerev::Core::PlatformException;
using Candidate = Mt4::Mt4Platform::Mt4ConnectCandidate;

// Gets at the text of the wrapped cause by throwing it again and catching it as std::exception.
// The error must carry a cause, since rethrowing a null exception pointer is undefined behaviour,
// and a cause not derived from std::exception would escape to the caller.
std::string InnerMessage(const PlatformException& error) {
    try {
        std::rethrow_exception(error.InnerException());
    } catch (const std::exception& inner) {
        return inner.what();
    }
}

// One row of the candidate table. Expected is compared in order, so it pins the ranking as well as
// the contents, and FallbackLogs is the number of 2005 events the row must leave behind.
struct AddressCase {
    const char* Name;
    std::vector<std::string> ServerAddresses;
    std::optional<std::string> ServerAddress;
    std::string Server;
    std::set<std::string> Answering;
    std::vector<Candidate> Expected;
    std::size_t FallbackLogs;
};

TEST(Mt4PlatformCandidatesTest, BuildsDeduplicatesAndRanksTheAddressList) {
    const std::vector<AddressCase> cases = {
        {"blanks, duplicates and ServerAddress last",
         {"10.0.0.1:443", "  10.0.0.1:443 ", ""}, "10.0.0.2", "Broker-Live", {},
         {{"10.0.0.1:443", std::nullopt}, {"10.0.0.2:443", std::nullopt}}, 1},
        {"duplicates compared ignoring case", {"Edge.Example:1"}, "edge.EXAMPLE:1", "Broker-Live", {},
         {{"Edge.Example:1", std::nullopt}}, 0},
        {"bare server name when nothing else is given", {}, std::nullopt, "broker-live", {},
         {{"broker-live", std::nullopt}}, 0},
        {"single silent address writes no fallback", {}, "10.0.0.3", "Broker-Live", {},
         {{"10.0.0.3:443", std::nullopt}}, 0},
        {"an answering address goes first", {"10.0.0.1:443", "10.0.0.2:443"}, std::nullopt, "Broker-Live",
         {"10.0.0.2:443"}, {{"10.0.0.2:443", 0}, {"10.0.0.1:443", std::nullopt}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto account = FakeRig::DefaultAccount();
        account.ServerAddresses = c.ServerAddresses;
        account.ServerAddress = c.ServerAddress;
        account.Server = c.Server;
        // A new rig for each row keeps the log count from including lines of earlier rows.
        FakeRig rig(account, c.Answering);
        EXPECT_EQ(rig.Platform->ResolveConnectCandidates({}), c.Expected);
        // The fallback line is expected just where two or more candidates were probed and none
        // answered; with a single candidate there is no order to fall back to.
        EXPECT_EQ(rig.Logger->ByEventId(2005).size(), c.FallbackLogs);
    }
    auto account = FakeRig::DefaultAccount();
    account.ServerAddresses = {"10.0.0.1:443"};
    account.ServerAddress = "10.0.0.2";
    // Built without answering addresses, so both candidates stay silent and the full fallback text
    // can be checked, including the count of 2 and the 2000ms limit.
    FakeRig two(account);
    two.Platform->ResolveConnectCandidates({});
    EXPECT_TRUE(two.Logger->HasEvent(
        2005, "MT4 access node probe found no live node for account a1 on Broker-Live from 2 candidates within "
              "2000ms; trying listed addresses in original order."));
    // The server name stands in as a candidate only when no address is given, so with two
    // addresses listed it must not turn up among the probes, not even with the default port added.
    const auto probed = two.Connector->Probed();
    EXPECT_EQ(std::count(probed.begin(), probed.end(), "Broker-Live:443"), 0) << "Server is not probed";
}

TEST(Mt4PlatformConnectTest, FirstCandidateFailsThenSecondConnects) {
    RunWithDeadline([] {
        auto account = FakeRig::DefaultAccount();
        account.ServerAddresses = {"10.0.0.1:443"};
        FakeRig rig(account, {"10.0.0.1:443", "10.0.0.2:443"});
        rig.Adapter->OnConnect = [](const ConnectCall& call, std::stop_token) {
            if (call.Address == "10.0.0.1:443") throw std::runtime_error("node down");
        };
        rig.Platform->Connect({});

        EXPECT_EQ(rig.Platform->State(), State::Connected);
        EXPECT_EQ(rig.Platform->ConnectedAddress(), "10.0.0.2:443");
        // The figure is the probe time of the node that was connected, the same 0ms that the 2004
        // line reports, and not a time measured on the live link.
        EXPECT_EQ(rig.Platform->LastNetworkRtt(), TimeSpan::Zero());
        const auto calls = rig.Adapter->Connects();
        // ASSERT, not EXPECT, because the lines below index the second call and would read past
        // the end of a shorter list.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].Login, "1001");
        EXPECT_EQ(calls[1].Password, "pw-a1");
        EXPECT_EQ(calls[1].Timeout, TimeSpan::FromSeconds(15));
        EXPECT_TRUE(rig.Logger->HasEvent(2000, "MT4 connect requested for account a1 on Broker-Live/1001."));
        EXPECT_TRUE(rig.Logger->HasEvent(2006, "MT4 access node connect failed for account a1 on Broker-Live: "
                                               "10.0.0.1:443 (attempt 1/2). Error=node down"));
        EXPECT_TRUE(rig.Logger->HasEvent(2004, "MT4 access node connected for account a1 on Broker-Live: "
                                               "10.0.0.2:443 (probe=0ms, attempt 2/2)."));
        EXPECT_TRUE(rig.Logger->HasEvent(
            2001, "MT4 connect completed for account a1 on Broker-Live/1001; 2 symbols are available."));
        // Losing one node is only a warning, because another candidate can still complete the
        // connect.
        EXPECT_EQ(rig.Logger->Single(2006)->Level, LogLevel::Warning);

        rig.Platform->Disconnect({});
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.Platform->ConnectedAddress(), std::nullopt);
        EXPECT_EQ(rig.Platform->LastNetworkRtt(), std::nullopt);
        // The failed first node leaves no trace here: moving on to the next candidate happens
        // inside the one Connecting state.
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Disconnected}));
    });
}

// When the list runs out, the caller gets one general message and the cause of the last attempt as
// inner exception. The earlier causes survive only in the log, one 2006 line for each candidate.
TEST(Mt4PlatformConnectTest, EveryCandidateFailingKeepsTheLastFailureAsInner) {
    RunWithDeadline([] {
        auto account = FakeRig::DefaultAccount();
        account.ServerAddresses = {"10.0.0.1:443"};
        FakeRig rig(account);
        // Puts the address into the text so that the inner message tells which candidate's failure
        // was kept.
        rig.Adapter->OnConnect = [](const ConnectCall& call, std::stop_token) {
            throw std::runtime_error("refused by " + call.Address);
        };
        try {
            rig.Platform->Connect({});
            FAIL() << "connect succeeded";
        } catch (const PlatformException& error) {
            EXPECT_STREQ(error.what(), "Unable to connect MT4 account 'a1'. Please check the broker server, account "
                                       "credentials, and network connection, then try again.");
            EXPECT_EQ(InnerMessage(error), "refused by 10.0.0.2:443");
        }
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.Platform->ConnectedAddress(), std::nullopt);
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Disconnected}));
        EXPECT_EQ(rig.Logger->ByEventId(2006).size(), 2u);
        // Cleaning up after a failed connect must not tell the adapter to drop a link that it
        // never had.
        EXPECT_EQ(rig.Adapter->Disconnects(), 0) << "the adapter never connected";
    });
}

// Cancellation is not a node failure. It leaves Connect under its own exception type, the second
// candidate is not tried, and no 2006 warning is written for the node at which it struck.
TEST(Mt4PlatformConnectTest, CancellationAtTheFirstCandidateEndsTheConnect) {
    RunWithDeadline([] {
        auto account = FakeRig::DefaultAccount();
        account.ServerAddresses = {"10.0.0.1:443"};
        FakeRig rig(account);
        rig.Adapter->OnConnect = [](const ConnectCall&, std::stop_token) {
            throw Norv::Base::OperationCanceledException();
        };
        EXPECT_THROW(rig.Platform->Connect({}), Norv::Base::OperationCanceledException);
        EXPECT_EQ(rig.Adapter->Connects().size(), 1u);
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_TRUE(rig.Logger->ByEventId(2006).empty());
    });
}

// Each row must fail before the network is touched. The first three spoil the account, the fourth
// removes the stored password, and all of them leave the platform Disconnected with no probe and
// no adapter call.
TEST(Mt4PlatformConnectTest, AccountChecksAndPasswordLookup) {
    struct Case {
        const char* Name;
        std::function<void(FakeRig&)> Arrange;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"blank id", [](FakeRig&) {}, "MT4 account id is required."},
        {"blank server", [](FakeRig&) {}, "MT4 server is required."},
        {"blank login", [](FakeRig&) {}, "MT4 login is required."},
        {"no password", [](FakeRig& rig) { rig.Vault->Delete("broker.a1.password"); },
         "Credential unavailable for account 'a1'."},
    };
    // The loop goes by index because the account has to be spoiled before the rig is built from
    // it, while Arrange acts on the finished rig. The tests on i below are therefore tied to the
    // order of the rows: moving or inserting a row means changing them too.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        auto account = FakeRig::DefaultAccount();
        if (i == 0) account.AccountId = Norv::Vorerev::Core::AccountId(" ");
        if (i == 1) account.Server = "";
        // Two spaces rather than an empty text, so the check has to treat whitespace as blank.
        if (i == 2) account.Login = "  ";
        FakeRig rig(account);
        cases[i].Arrange(rig);
        try {
            rig.Platform->Connect({});
            ADD_FAILURE() << "connect succeeded";
        } catch (const PlatformException& error) {
            EXPECT_EQ(std::string(error.what()), cases[i].Message);
        }
        EXPECT_TRUE(rig.Connector->Probed().empty()) << "no probe before the checks pass";
        EXPECT_TRUE(rig.Adapter->Connects().empty());
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
    }

    RunWithDeadline([] {
        FakeRig rig;
        // A stored empty password differs from a missing one: the missing entry is refused in the
        // table above, whereas this one reaches the adapter unchanged.
        rig.Vault->Set("broker.a1.password", "");
        rig.Platform->Connect({});
        ASSERT_EQ(rig.Adapter->Connects().size(), 1u);
        EXPECT_EQ(rig.Adapter->Connects()[0].Password, std::string()) << "an empty password is passed on";
    });
}

// Two refusals with different exception types: a second connect on a live link is an invalid
// operation that leaves the link alone, and a connect after disposal reports the disposed object.
TEST(Mt4PlatformConnectTest, RefusesWhileConnectedAndAfterDisposal) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        try {
            rig.Platform->Connect({});
            FAIL() << "second connect succeeded";
        } catch (const Norv::Base::InvalidOperationException& error) {
            EXPECT_STREQ(error.what(), "MT4 account 'a1' is already Connected.");
        }
        EXPECT_EQ(rig.Adapter->Connects().size(), 1u);

        // Each flag is set by the completion callback of one stream, so together they show that
        // disposal ends all three streams rather than leaving subscribers waiting.
        bool statesDone = false, eventsDone = false, symbolsDone = false;
        auto s1 = rig.Platform->ConnectionStates().Subscribe([](const State&) {}, nullptr, [&] { statesDone = true; });
        auto s2 = rig.Platform->Events().Subscribe([](const Abs::PlatformEvent&) {}, nullptr, [&] { eventsDone = true; });
        auto s3 = rig.Platform->SymbolsRefreshed().Subscribe([](const Abs::Unit&) {}, nullptr, [&] { symbolsDone = true; });
        rig.Platform->Dispose();
        // Disposing twice is allowed; the second call must not reach the adapter, which the count
        // of 1 below confirms.
        rig.Platform->Dispose();
        EXPECT_EQ(rig.Adapter->Disposes(), 1);
        EXPECT_TRUE(statesDone && eventsDone && symbolsDone);
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.Platform->ConnectedAddress(), std::nullopt);
        EXPECT_EQ(rig.States.Items().back(), State::Disconnected);
        try {
            rig.Platform->Connect({});
            FAIL() << "connect after disposal succeeded";
        } catch (const Norv::Base::ObjectDisposedException& error) {
            // Looks only for the type name, so the rest of the exception text is free to change.
            EXPECT_NE(std::string(error.what()).find("Mt4Platform"), std::string::npos);
        }
    });
}

// Disconnect with nothing to end is a silent no-op: no repeated Disconnected state for subscribers
// and no call to the adapter.
TEST(Mt4PlatformDisconnectTest, OnADisconnectedPlatformPublishesNothingAndLeavesTheAdapterAlone) {
    FakeRig rig;
    rig.Platform->Disconnect({});
    EXPECT_TRUE(rig.States.Items().empty());
    EXPECT_EQ(rig.Adapter->Disconnects(), 0);
}

// The adapter's exception still reaches the caller, but only after the platform has cleared its
// own state, so a failed disconnect cannot leave it stuck as Connected.
TEST(Mt4PlatformDisconnectTest, AFailedAdapterDisconnectStillEndsDisconnected) {
    RunWithDeadline([] {
        FakeRig rig(FakeRig::DefaultAccount(), {"10.0.0.2:443"});
        rig.Platform->Connect({});
        // Makes sure there is a value to lose; otherwise the nullopt check further down would pass
        // without anything having been cleared.
        ASSERT_TRUE(rig.Platform->LastNetworkRtt().has_value());
        rig.Adapter->OnDisconnect = [](std::stop_token) { throw Norv::Base::OperationCanceledException(); };
        EXPECT_THROW(rig.Platform->Disconnect({}), Norv::Base::OperationCanceledException);
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.Platform->ConnectedAddress(), std::nullopt);
        EXPECT_EQ(rig.Platform->LastNetworkRtt(), std::nullopt);
        EXPECT_EQ(rig.States.Items().back(), State::Disconnected);
        // And it can connect again.
        rig.Adapter->OnDisconnect = nullptr;
        rig.Platform->Connect({});
        EXPECT_EQ(rig.Platform->State(), State::Connected);
    });
}

// Symbols are loaded once the adapter is connected, so a failure there must undo that connection:
// one adapter disconnect, and no address or round-trip time left behind.
TEST(Mt4PlatformConnectTest, AFailureAfterTheAdapterConnectedDisconnectsTheAdapter) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Adapter->OnGetSymbols = [](std::stop_token) -> std::vector<Abs::PlatformSymbolInfo> {
            throw PlatformException("MT4 quote client is not connected.");
        };
        EXPECT_THROW(rig.Platform->Connect({}), PlatformException);
        EXPECT_EQ(rig.Adapter->Disconnects(), 1);
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.Platform->ConnectedAddress(), std::nullopt);
        EXPECT_EQ(rig.Platform->LastNetworkRtt(), std::nullopt);

        // A drop reported after the failure starts nothing.
        rig.Adapter->Publish(Mt4::Disconnected{Start, "late"});
        // Still the single call from the failed connect, so the late drop has started no reconnect
        // loop.
        EXPECT_EQ(rig.Adapter->Connects().size(), 1u);

        rig.Adapter->OnGetSymbols = nullptr;
        rig.Platform->Connect({});
        EXPECT_EQ(rig.Platform->State(), State::Connected);
        // The first attempt goes from Connecting straight to Disconnected. Connected is not
        // published until the symbol load has succeeded as well.
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Disconnected, State::Connecting,
                                                          State::Connected}));
    });
}

// An explicit connect takes precedence over a running reconnect loop. It is not refused as it
// would be while Connected, and it passes through Connecting again instead of waiting for the
// loop.
TEST(Mt4PlatformConnectTest, ConnectWhileReconnectingStopsTheLoopAndConnectsAfresh) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        rig.Adapter->OnConnect = [](const ConnectCall&, std::stop_token) { throw std::runtime_error("still down"); };
        rig.Adapter->Publish(Mt4::Disconnected{Start, "link lost"});
        // The first call is the original connect and the second is the loop's immediate attempt,
        // which fails and sends the loop into its back-off.
        ASSERT_TRUE(rig.Adapter->WaitConnects(2));
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 2)) << "the loop waits for its back-off, the watchdog for its period";
        EXPECT_EQ(rig.Platform->State(), State::Reconnecting);

        // The loop is parked on the fake clock at this point, so lifting the failure cannot let it
        // reconnect by itself before the explicit call.
        rig.Adapter->OnConnect = nullptr;
        rig.Platform->Connect({});
        EXPECT_EQ(rig.Platform->State(), State::Connected);
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                          State::Connecting, State::Connected}));
        // The stopped loop tries no more.
        rig.Clock->Advance(TimeSpan::FromSeconds(5));
        // Five seconds would have outlasted the loop's first back-off of one second, so a loop
        // still alive would have made a fourth call. The three are the first connect, the failed
        // retry and the fresh connect.
        EXPECT_EQ(rig.Adapter->Connects().size(), 3u);
    });
}

} // namespace
