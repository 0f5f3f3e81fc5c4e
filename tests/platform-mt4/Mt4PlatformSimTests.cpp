// The platform object against simulated trade servers on loopback. The platform, its adapter and
// its watchdog run on one manual clock; each server has a manual clock of its own.
#include "Mt4PlatformFixture.h"

#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Testing::RunWithDeadline;
using Norv::TradeServerSim::ServerConfig;
using Norv::TradeServerSim::TradeServer;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

Decimal D(const char* text) { return Decimal::Parse(text); }

// One simulated broker server that can be killed and started again on the same port.
struct SimServer {
    explicit SimServer(ServerConfig config = Norv::Mt4Testing::TestConfig())
        : Config(std::move(config)), Clock(std::make_shared<Norv::Base::ManualTimeProvider>(Start)) {
        Config.ControlPort = -1;
        Server = std::make_unique<TradeServer>(Config, Clock);
        Server->Start();
        Config.Port = Server->Port();
    }
    void Kill() {
        Server->Stop();
        Server.reset();
    }
    void Restart() {
        Server = std::make_unique<TradeServer>(Config, Clock);
        Server->Start();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Config.Port); }

    ServerConfig Config;
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock;
    std::unique_ptr<TradeServer> Server;
};

// A platform over a real adapter talking to one simulated server.
struct SimAccount {
    SimAccount(const SimServer& server, const std::string& id, std::shared_ptr<Norv::Base::ManualTimeProvider> clock,
               const std::string& password = Norv::Mt4Testing::MainPassword)
        : Clock(std::move(clock)),
          Logger(std::make_shared<Norv::Testing::CapturingLogger>("Mt4Platform")),
          AdapterLogger(std::make_shared<Norv::Testing::CapturingLogger>("Mt4ApiAdapter")),
          Vault(std::make_shared<MemoryVault>()) {
        Vault->Set("broker." + id + ".password", password);
        Mt4::Mt4AccountOptions account;
        account.AccountId = AccountId(id);
        account.Server = server.Config.Name;
        account.ServerAddress = server.Address();
        account.Login = std::to_string(Norv::Mt4Testing::MainLogin);
        Platform = std::make_unique<Mt4::Mt4Platform>(std::make_shared<Mt4::Mt4ApiAdapter>(Clock, AdapterLogger), Vault,
                                                      Mt4::Mt4PlatformOptions{}, account, Clock, Logger);
        StateSubscription = Platform->ConnectionStates().Subscribe([this](const State& s) { States.Add(s); });
        EventSubscription = Platform->Events().Subscribe([this](const Abs::PlatformEvent& e) { Events.Add(e); });
    }

    // The platform's threads may still be delivering to the recorders; stop them first.
    ~SimAccount() { Platform->Dispose(); }
    SimAccount(const SimAccount&) = delete;
    SimAccount& operator=(const SimAccount&) = delete;

    void SubscribeEurusd() {
        QuoteSubscription =
            Platform->SubscribeQuotes(Symbol("EURUSD"), [this](const Abs::QuoteTick& tick) { Ticks.Add(tick); });
    }
    bool WaitTick(const Decimal& bid) {
        return Ticks.WaitFor([&](const std::vector<Abs::QuoteTick>& ticks) {
            return std::any_of(ticks.begin(), ticks.end(), [&](const Abs::QuoteTick& t) { return t.Bid == bid; });
        });
    }
    // Waits for the n-th occurrence of a state in the recorded changes.
    bool WaitState(State state, int occurrence = 1) {
        return States.WaitFor([&](const std::vector<State>& items) {
            return std::count(items.begin(), items.end(), state) >= occurrence;
        });
    }
    bool WaitOrderEvent(const OrderId& ticket, Abs::OrderEventKind kind) {
        return Events.WaitFor([&](const std::vector<Abs::PlatformEvent>& items) {
            return std::any_of(items.begin(), items.end(), [&](const Abs::PlatformEvent& e) {
                const auto* order = e.As<Abs::PlatformEvent::Order>();
                return order && order->Event.OrderId == ticket && order->Event.Kind == kind;
            });
        });
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock;
    std::shared_ptr<Norv::Testing::CapturingLogger> Logger;
    std::shared_ptr<Norv::Testing::CapturingLogger> AdapterLogger;
    std::shared_ptr<MemoryVault> Vault;
    std::unique_ptr<Mt4::Mt4Platform> Platform;
    Recorder<State> States;
    Recorder<Abs::PlatformEvent> Events;
    Recorder<Abs::QuoteTick> Ticks;
    Norv::Base::Subscription StateSubscription;
    Norv::Base::Subscription EventSubscription;
    Norv::Base::Subscription QuoteSubscription;
};

std::shared_ptr<Norv::Base::ManualTimeProvider> NewClock() {
    return std::make_shared<Norv::Base::ManualTimeProvider>(Start);
}

Abs::OrderSubmitRequest Market(Abs::OrderSide side, const char* volume) {
    Abs::OrderSubmitRequest request;
    request.Symbol = Symbol("EURUSD");
    request.Side = side;
    request.Volume = D(volume);
    return request;
}

TEST(Mt4PlatformSimTest, ADroppedLinkReconnectsAndQuotesAndOrdersFlowAgain) {
    RunWithDeadline([] {
        SimServer server;
        SimAccount account(server, "acc-1", NewClock());
        account.Platform->Connect({});
        EXPECT_EQ(account.Platform->ConnectedAddress(), server.Address());
        EXPECT_EQ(account.Platform->Symbols()->count("eurusd"), 1u);
        account.SubscribeEurusd();
        server.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
        ASSERT_TRUE(account.WaitTick(D("1.10010")));

        server.Server->DropConnections();
        ASSERT_TRUE(account.WaitState(State::Connected, 2));
        EXPECT_EQ(account.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                              State::Connected}));
        EXPECT_EQ(account.Logger->ByEventId(2004).size(), 2u);

        server.Server->SetQuote("EURUSD", D("1.10050"), D("1.10070"));
        ASSERT_TRUE(account.WaitTick(D("1.10050"))) << "the quote subscription outlives the reconnect";
        const auto sent = account.Platform->PlaceOrder(Market(Abs::OrderSide::Buy, "0.10"), {});
        ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;
        ASSERT_TRUE(account.WaitOrderEvent(*sent.OrderId, Abs::OrderEventKind::Filled));
        account.Platform->Disconnect({});
        EXPECT_EQ(account.Platform->State(), State::Disconnected);
    });
}

TEST(Mt4PlatformSimTest, TheWatchdogCatchesAZombieLinkWithinFortyFiveSeconds) {
    RunWithDeadline([] {
        SimServer server;
        auto clock = NewClock();
        SimAccount account(server, "acc-1", clock);
        account.Platform->Connect({});
        account.SubscribeEurusd();
        server.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
        ASSERT_TRUE(account.WaitTick(D("1.10010")));
        ASSERT_TRUE(WaitForWaiters(*clock, 1));  // the watchdog
        const Instant lastQuote = clock->GetUtcNow();

        server.Server->SetZombie(true);  // socket open, no more quotes
        server.Server->SetQuote("EURUSD", D("1.10020"), D("1.10040"));
        for (int check = 1; check <= 2; ++check) {
            const auto started = clock->WaitsStarted();
            clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
            clock->WaitForWaitsStarted(started + 1);
            EXPECT_EQ(account.Platform->State(), State::Connected) << "tripped after " << check * 15 << " s";
        }
        EXPECT_TRUE(account.Logger->ByEventId(2007).empty());
        clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
        ASSERT_TRUE(account.WaitState(State::Connected, 2));
        EXPECT_LE(clock->GetUtcNow() - lastQuote, TimeSpan::FromSeconds(45));
        const auto tripped = account.Logger->Single(2007);
        ASSERT_TRUE(tripped.has_value());
        EXPECT_EQ(tripped->Message, "MT4 watchdog: account acc-1 on Sim-Server looks zombied (no tick within 45s "
                                    "and/or QuoteClient.Connected==false); synthesizing disconnect to trigger "
                                    "reconnect.");
        EXPECT_EQ(account.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                              State::Connected}));

        server.Server->SetZombie(false);
        server.Server->SetQuote("EURUSD", D("1.10060"), D("1.10080"));
        ASSERT_TRUE(account.WaitTick(D("1.10060")));
        account.Platform->Disconnect({});
    });
}

TEST(Mt4PlatformSimTest, AKilledServerIsRetriedWithBackOffUntilItIsBack) {
    RunWithDeadline([] {
        SimServer server;
        auto clock = NewClock();
        SimAccount account(server, "acc-1", clock);
        account.Platform->Connect({});
        account.SubscribeEurusd();

        server.Kill();
        ASSERT_TRUE(account.WaitState(State::Reconnecting));
        // Attempts fail at once (connection refused) and wait 1, 1, 1, then 2 s.
        for (const int seconds : {1, 1, 1}) {
            ASSERT_TRUE(WaitForWaiters(*clock, 2));  // the back-off and the old watchdog
            const auto failures = account.Logger->Containing("MT4 reconnect failed for account 'acc-1'.").size();
            clock->Advance(TimeSpan::FromSeconds(seconds));
            ASSERT_TRUE(WaitForWaiters(*clock, 2));
            EXPECT_EQ(account.Logger->Containing("MT4 reconnect failed for account 'acc-1'.").size(), failures + 1);
        }
        const auto failure = account.Logger->Containing("MT4 reconnect failed for account 'acc-1'.").front();
        EXPECT_NE(failure.Exception, nullptr);
        EXPECT_EQ(account.Platform->State(), State::Reconnecting);

        server.Restart();
        clock->Advance(TimeSpan::FromSeconds(2));
        ASSERT_TRUE(account.WaitState(State::Connected, 2));
        server.Server->SetQuote("EURUSD", D("1.10110"), D("1.10130"));
        ASSERT_TRUE(account.WaitTick(D("1.10110")));
        const auto sent = account.Platform->PlaceOrder(Market(Abs::OrderSide::Sell, "0.20"), {});
        ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;
        ASSERT_TRUE(account.WaitOrderEvent(*sent.OrderId, Abs::OrderEventKind::Filled));
        account.Platform->Disconnect({});
    });
}

TEST(Mt4PlatformSimTest, AWrongPasswordFailsClearlyWithoutShowingThePassword) {
    RunWithDeadline([] {
        SimServer server;
        const std::string wrong = "Wr0ng-Pa55word-7731";
        SimAccount account(server, "acc-1", NewClock(), wrong);
        try {
            account.Platform->Connect({});
            FAIL() << "connected with a wrong password";
        } catch (const PlatformException& error) {
            EXPECT_STREQ(error.what(), "Unable to connect MT4 account 'acc-1'. Please check the broker server, account "
                                       "credentials, and network connection, then try again.");
            ASSERT_NE(error.InnerException(), nullptr);
            try {
                std::rethrow_exception(error.InnerException());
            } catch (const std::exception& inner) {
                EXPECT_EQ(std::string(inner.what()).find(wrong), std::string::npos);
            }
        }
        EXPECT_EQ(account.Platform->State(), State::Disconnected);
        EXPECT_EQ(account.Logger->ByEventId(2006).size(), 1u);
        for (const auto& logger : {account.Logger, account.AdapterLogger}) {
            for (const auto& entry : logger->Entries()) {
                EXPECT_EQ(entry.Message.find(wrong), std::string::npos) << entry.Message;
                if (entry.Exception) {
                    try {
                        std::rethrow_exception(entry.Exception);
                    } catch (const std::exception& e) {
                        EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
                    }
                }
            }
        }
    });
}

TEST(Mt4PlatformSimTest, AnEmptyStoredPasswordReachesTheAdapterWhichRefusesIt) {
    RunWithDeadline([] {
        SimServer server;
        SimAccount account(server, "acc-1", NewClock(), "");
        try {
            account.Platform->Connect({});
            FAIL() << "connected with an empty password";
        } catch (const PlatformException& error) {
            EXPECT_NE(std::string(error.what()).find("Unable to connect MT4 account 'acc-1'."), std::string::npos);
            try {
                std::rethrow_exception(error.InnerException());
            } catch (const Norv::Base::ArgumentException& inner) {
                EXPECT_EQ(inner.ParamName(), "plaintextPassword");
            }
        }
        EXPECT_EQ(account.Logger->ByEventId(2006).size(), 1u);
        EXPECT_EQ(account.Platform->State(), State::Disconnected);
    });
}

TEST(Mt4PlatformSimTest, TwoAccountsOnTwoServersTradeSurviveARestartAndDisconnect) {
    RunWithDeadline([] {
        auto secondConfig = Norv::Mt4Testing::TestConfig();
        secondConfig.Name = "Sim-Server-B";
        secondConfig.Quotes.PriceOffsetPoints = 5;
        SimServer serverA;
        SimServer serverB(secondConfig);
        auto clock = NewClock();
        SimAccount a(serverA, "acc-A", clock);
        SimAccount b(serverB, "acc-B", clock);
        a.Platform->Connect({});
        b.Platform->Connect({});
        a.SubscribeEurusd();
        b.SubscribeEurusd();
        serverA.Server->SetQuote("EURUSD", D("1.10000"), D("1.10020"));
        serverB.Server->SetQuote("EURUSD", D("1.10005"), D("1.10025"));
        ASSERT_TRUE(a.WaitTick(D("1.10000")));
        ASSERT_TRUE(b.WaitTick(D("1.10005")));

        struct Leg {
            SimAccount& Account;
            Abs::OrderSide Side;
        };
        for (Leg leg : {Leg{a, Abs::OrderSide::Buy}, Leg{b, Abs::OrderSide::Sell}}) {
            auto& platform = *leg.Account.Platform;
            SCOPED_TRACE(platform.AccountId().ToString());
            const auto request = Market(leg.Side, "0.10");
            const auto preflight = platform.PreflightOrder(request, {});
            EXPECT_TRUE(preflight.IsAllowed) << preflight;
            EXPECT_TRUE(preflight.RequiredMargin.has_value());

            const auto sent = platform.PlaceOrder(request, {});
            ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;
            ASSERT_TRUE(leg.Account.WaitOrderEvent(*sent.OrderId, Abs::OrderEventKind::Filled));
            EXPECT_EQ(platform.QueryOpenOrders({}).size(), 1u);

            Abs::ModifyOrderTpSlRequest modify;
            modify.OrderId = *sent.OrderId;
            modify.StopLoss = leg.Side == Abs::OrderSide::Buy ? D("1.09000") : D("1.11000");
            const auto modified = platform.ModifyOrderTpSl(modify, {});
            EXPECT_EQ(modified.Status, Abs::ModifyOrderTpSlStatus::Applied) << modified;

            Abs::CloseOrderRequest close;
            close.OrderId = *sent.OrderId;
            const auto closed = platform.CloseOrder(close, {});
            EXPECT_EQ(closed.Status, Abs::CloseOrderStatus::Closed) << closed;
            ASSERT_TRUE(leg.Account.WaitOrderEvent(*sent.OrderId, Abs::OrderEventKind::Closed));
            EXPECT_TRUE(platform.QueryOpenOrders({}).empty());
            const auto events = leg.Account.Events.Items();
            EXPECT_TRUE(std::all_of(events.begin(), events.end(), [&](const Abs::PlatformEvent& e) {
                return e.AccountId() == platform.AccountId();
            })) << "every event carries its own account";
        }

        serverA.Kill();
        ASSERT_TRUE(a.WaitState(State::Reconnecting));
        ASSERT_TRUE(WaitForWaiters(*clock, 3));  // A's back-off after a refused attempt, and both watchdogs
        serverA.Restart();
        clock->Advance(TimeSpan::FromSeconds(1));
        ASSERT_TRUE(a.WaitState(State::Connected, 2));
        serverA.Server->SetQuote("EURUSD", D("1.10200"), D("1.10220"));
        ASSERT_TRUE(a.WaitTick(D("1.10200")));
        EXPECT_EQ(b.Platform->State(), State::Connected) << "the other account is untouched";
        EXPECT_EQ(b.States.Items(), (std::vector<State>{State::Connecting, State::Connected}));

        a.Platform->Disconnect({});
        b.Platform->Disconnect({});
        EXPECT_EQ(a.Platform->State(), State::Disconnected);
        EXPECT_EQ(b.Platform->State(), State::Disconnected);
    });
}

} // namespace
