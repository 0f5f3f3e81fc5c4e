// The platform object against simulated trade servers on loopback. The platform, its adapter and
// its watchdog run on one manual clock; each server has a manual clock of its own.
#include "Mt4PlatformFixture.h"

#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Testing::RunWithDeadline;
using Norv::TradeServerSim::ServerConfig;
using Norv::TradeServerSim::TradeServer;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

// Builds prices and volumes from text, so that a value such as 1.10010 is compared as the decimal
// written and not as a rounded binary fraction.
Decimal D(const char* text) { return Decimal::Parse(text); }

// One simulated broker server that can be killed and started again on the same port.
struct SimServer {
    // Starts the server at once and then writes the port it reports back into Config. Address()
    // and Restart() both read it from there, so an account built on this address finds the
    // restarted server at the same place.
    explicit SimServer(ServerConfig config = Norv::Mt4Testing::TestConfig())
        : Config(std::move(config)), Clock(std::make_shared<Norv::Base::ManualTimeProvider>(Start)) {
        Config.ControlPort = -1;
        Server = std::make_unique<TradeServer>(Config, Clock);
        Server->Start();
        Config.Port = Server->Port();
    }
    // Leaves Server null until Restart() is called, so a test must not reach through it in
    // between. Config and Clock outlive the kill and are what the next server is built from.
    void Kill() {
        Server->Stop();
        Server.reset();
    }
    // Builds a fresh TradeServer from the saved Config, whose port is by now the one the first
    // server reported, and the same Clock, so server time carries on instead of jumping back to
    // Start.
    void Restart() {
        Server = std::make_unique<TradeServer>(Config, Clock);
        Server->Start();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Config.Port); }

    // Server is declared last and so destroyed first, while the configuration and clock it was
    // built from are still there.
    ServerConfig Config;
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock;
    std::unique_ptr<TradeServer> Server;
};

// Captures like its base and also records each message template, so a test can wait for one.
class NotifyingLogger final : public Norv::Testing::CapturingLogger {
public:
    using Norv::Testing::CapturingLogger::CapturingLogger;
    void Log(Norv::Base::LogLevel level, const Norv::Base::EventId& eventId, std::exception_ptr exception,
             std::string_view messageTemplate, std::span<const Norv::Base::FormatArg> args) override {
        // The base captures the entry before the template is recorded. A test woken by WaitLogged
        // can therefore read the full entry from the base straight away; in the reverse order it
        // could look too early.
        Norv::Testing::CapturingLogger::Log(level, eventId, std::move(exception), messageTemplate, args);
        // The template arrives as a view, so a string of its own is stored to outlast the call.
        Templates.Add(std::string(messageTemplate));
    }
    // Waits until the template has been logged `count` times.
    bool WaitLogged(std::string_view messageTemplate, std::size_t count) {
        // Compares the raw template with its placeholders unfilled, so callers pass '{AccountId}'
        // and not 'acc-1'. The count runs from the creation of the logger, so a test waiting for a
        // later repeat passes the running total: 3 for the third failure, not 1.
        return Templates.WaitFor([&](const std::vector<std::string>& items) {
            return static_cast<std::size_t>(std::count(items.begin(), items.end(), messageTemplate)) >= count;
        });
    }
    Recorder<std::string> Templates;
};

// A platform over a real adapter talking to one simulated server.
struct SimAccount {
    // Builds the whole chain but does not connect; each test calls Connect itself. The server's
    // name and address are read here once, so the server must already be started, and a later
    // restart has to keep its port.
    SimAccount(const SimServer& server, const std::string& id, std::shared_ptr<Norv::Base::ManualTimeProvider> clock,
               const std::string& password = Norv::Mt4Testing::MainPassword, Mt4::Mt4PlatformOptions options = {})
        : Clock(std::move(clock)),
          Logger(std::make_shared<NotifyingLogger>("Mt4Platform")),
          AdapterLogger(std::make_shared<NotifyingLogger>("Mt4ApiAdapter")),
          Vault(std::make_shared<MemoryVault>()) {
        // The password reaches the platform through the vault and not through the account options.
        // The key is built from the account id, so "acc-1" is stored under
        // "broker.acc-1.password".
        Vault->Set("broker." + id + ".password", password);
        Mt4::Mt4AccountOptions account;
        account.AccountId = AccountId(id);
        account.Server = server.Config.Name;
        account.ServerAddress = server.Address();
        account.Login = std::to_string(Norv::Mt4Testing::MainLogin);
        Platform = std::make_unique<Mt4::Mt4Platform>(std::make_shared<Mt4::Mt4ApiAdapter>(Clock, AdapterLogger), Vault,
                                                      options, account, Clock, Logger);
        // Both recorders are attached before any Connect, so States begins with Connecting and a
        // test can compare the entire history with an exact list.
        StateSubscription = Platform->ConnectionStates().Subscribe([this](const State& s) { States.Add(s); });
        EventSubscription = Platform->Events().Subscribe([this](const Abs::PlatformEvent& e) { Events.Add(e); });
    }

    // The platform's threads may still be delivering to the recorders; stop them first.
    ~SimAccount() { Platform->Dispose(); }
    // The subscribed callbacks hold this object's address, so a copy would leave them feeding the
    // old recorders. Deleting the copy operations also keeps the compiler from supplying moves.
    SimAccount(const SimAccount&) = delete;
    SimAccount& operator=(const SimAccount&) = delete;

    // Kept out of the constructor because an account without any quote subscription is a case of
    // its own for the watchdog. The handle is stored in a member so that the subscription lasts as
    // long as the account.
    void SubscribeEurusd() {
        QuoteSubscription =
            Platform->SubscribeQuotes(Symbol("EURUSD"), [this](const Abs::QuoteTick& tick) { Ticks.Add(tick); });
    }
    // Searches all ticks recorded so far, not just new ones. Each step of a test therefore needs a
    // bid it has not used before: waiting for 1.10010 again after a reconnect would succeed on the
    // old tick.
    bool WaitTick(const Decimal& bid) {
        return Ticks.WaitFor([&](const std::vector<Abs::QuoteTick>& ticks) {
            return std::any_of(ticks.begin(), ticks.end(), [&](const Abs::QuoteTick& t) { return t.Bid == bid; });
        });
    }
    // Waits for the n-th occurrence of a state in the recorded changes.
    bool WaitState(State state, int occurrence = 1) {
        // Counts over the full history, so waiting for Connected after a drop needs occurrence 2;
        // with 1 the wait would be met by the first connect and prove nothing about the reconnect.
        return States.WaitFor([&](const std::vector<State>& items) {
            return std::count(items.begin(), items.end(), state) >= occurrence;
        });
    }
    // Looks at events already recorded as well as new ones, so it does not matter whether the fill
    // arrives before or after PlaceOrder returns. Events that are not order events give a null
    // pointer from As and are passed over.
    bool WaitOrderEvent(const OrderId& ticket, Abs::OrderEventKind kind) {
        return Events.WaitFor([&](const std::vector<Abs::PlatformEvent>& items) {
            return std::any_of(items.begin(), items.end(), [&](const Abs::PlatformEvent& e) {
                const auto* order = e.As<Abs::PlatformEvent::Order>();
                return order && order->Event.OrderId == ticket && order->Event.Kind == kind;
            });
        });
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock;
    std::shared_ptr<NotifyingLogger> Logger;
    std::shared_ptr<NotifyingLogger> AdapterLogger;
    std::shared_ptr<MemoryVault> Vault;
    std::unique_ptr<Mt4::Mt4Platform> Platform;
    // The recorders are declared after Platform and so are destroyed before it. That is why the
    // destructor disposes the platform explicitly: leaving it to member destruction would let its
    // threads run on while the recorders go away.
    Recorder<State> States;
    Recorder<Abs::PlatformEvent> Events;
    Recorder<Abs::QuoteTick> Ticks;
    Norv::Base::Subscription StateSubscription;
    Norv::Base::Subscription EventSubscription;
    Norv::Base::Subscription QuoteSubscription;
};

// Starts at the same instant as the servers' clocks but is a separate object, so advancing it
// moves the platform, adapter and watchdog without moving any server.
std::shared_ptr<Norv::Base::ManualTimeProvider> NewClock() {
    return std::make_shared<Norv::Base::ManualTimeProvider>(Start);
}

// The library's own request time-outs run on real time; a short one keeps each unanswered
// request of a black-holed login brief.
Mt4::Mt4PlatformOptions QuickOptions() {
    Mt4::Mt4PlatformOptions options;
    options.ConnectTimeout = TimeSpan::FromSeconds(1);
    return options;
}

// The adapter's wait for the answer to its ping of a link that carries no quotes.
const TimeSpan PingWait = TimeSpan::FromSeconds(5);
// This and the ping message are raw templates for WaitLogged. Searches of the formatted log text
// need the filled-in form, with 'acc-1' in place of the placeholder.
const std::string ReconnectFailed = "MT4 reconnect failed for account '{AccountId}'.";
const std::string PingAnswered = "MT4 link of login {Login} has carried no quote since the connect but answers a ping.";

// One watchdog period on the clock, returning once the watchdog waits again (the check was made).
void RunWatchdogCheck(Norv::Base::ManualTimeProvider& clock) {
    // The count must be read before the clock moves. Read afterwards, it could already include the
    // watchdog's next wait, and the call below would then wait for one more that does not come.
    const auto started = clock.WaitsStarted();
    clock.Advance(Mt4::Mt4Platform::WatchdogPeriod);
    clock.WaitForWaitsStarted(started + 1);
}

// Sets symbol, side and volume and leaves the rest of the request at its defaults. The volume is
// in lots, so "0.10" is a tenth of a lot.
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

        // The connections are cut while the server keeps listening. The platform clock is not
        // advanced anywhere in this test, so the first reconnect attempt has to come without a
        // back-off wait on that clock.
        server.Server->DropConnections();
        ASSERT_TRUE(account.WaitState(State::Connected, 2));
        // The exact list also shows that a dropped link goes straight to Reconnecting, with no
        // Disconnected in between, and that one drop gives one reconnect.
        EXPECT_EQ(account.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                              State::Connected}));
        EXPECT_EQ(account.Logger->ByEventId(2004).size(), 2u);

        server.Server->SetQuote("EURUSD", D("1.10050"), D("1.10070"));
        ASSERT_TRUE(account.WaitTick(D("1.10050"))) << "the quote subscription outlives the reconnect";
        const auto sent = account.Platform->PlaceOrder(Market(Abs::OrderSide::Buy, "0.10"), {});
        // An assertion and not an expectation, because the order id is dereferenced on the next
        // line and a refused order may have none.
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
        // The clock may only be moved once the watchdog is waiting on it. Advanced earlier, the
        // watchdog would begin its period from the later time and its checks would fall out of
        // step with the ones counted below.
        ASSERT_TRUE(WaitForWaiters(*clock, 1));  // the watchdog
        const Instant lastQuote = clock->GetUtcNow();

        server.Server->SetZombie(true);  // socket open, no more quotes
        server.Server->SetQuote("EURUSD", D("1.10020"), D("1.10040"));
        // The checks at 15 s and 30 s of silence must leave the link alone, since both lie inside
        // the 45 s window. Each pass waits until the watchdog sleeps again, so the state is read
        // after the check and not during it.
        for (int check = 1; check <= 2; ++check) {
            const auto started = clock->WaitsStarted();
            clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
            clock->WaitForWaitsStarted(started + 1);
            EXPECT_EQ(account.Platform->State(), State::Connected) << "tripped after " << check * 15 << " s";
        }
        EXPECT_TRUE(account.Logger->ByEventId(2007).empty());
        // The third period brings the silence to 45 s and trips the watchdog. No fixed number of
        // new waits is awaited here, because a reconnect follows instead of the next sleep; the
        // state change is the signal.
        clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
        ASSERT_TRUE(account.WaitState(State::Connected, 2));
        // The clock is not advanced again after the trip, so reaching Connected a second time
        // already means that detection and reconnect both fitted into the 45 s.
        EXPECT_LE(clock->GetUtcNow() - lastQuote, TimeSpan::FromSeconds(45));
        const auto tripped = account.Logger->Single(2007);
        ASSERT_TRUE(tripped.has_value());
        EXPECT_EQ(tripped->Message, "MT4 watchdog: account acc-1 on Sim-Server looks zombied (no tick within 45s "
                                    "and/or QuoteClient.Connected==false); synthesizing disconnect to trigger "
                                    "reconnect.");
        EXPECT_EQ(account.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                              State::Connected}));

        // The reconnect was made while the server was still in zombie mode. Lifting it now and
        // sending a new bid shows that the quote subscription was carried over to the new link.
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
            // Two waits have to be pending before time moves: the first attempt has then failed
            // and its back-off has begun. The steps add up to 5 s at most, below the 15 s watchdog
            // period, so the old watchdog stays asleep throughout.
            ASSERT_TRUE(WaitForWaiters(*clock, 2));  // the back-off and the old watchdog
            // Taken before the clock moves, so that the comparison below measures exactly one more
            // attempt per elapsed back-off. Attempts fail at 0, 1, 2 and 3 s on the platform
            // clock.
            const auto failures = account.Logger->Containing("MT4 reconnect failed for account 'acc-1'.").size();
            clock->Advance(TimeSpan::FromSeconds(seconds));
            ASSERT_TRUE(WaitForWaiters(*clock, 2));
            EXPECT_EQ(account.Logger->Containing("MT4 reconnect failed for account 'acc-1'.").size(), failures + 1);
        }
        const auto failure = account.Logger->Containing("MT4 reconnect failed for account 'acc-1'.").front();
        EXPECT_NE(failure.Exception, nullptr);
        EXPECT_EQ(account.Platform->State(), State::Reconnecting);

        // The server must be listening before the clock moves, or the next attempt would be
        // refused too and start another back-off. The 2 s step is the fourth wait, which follows
        // the failure at 3 s.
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
        // A distinctive text, so that finding it in a message can only mean the password was
        // copied there and not that an ordinary word happened to match.
        const std::string wrong = "Wr0ng-Pa55word-7731";
        SimAccount account(server, "acc-1", NewClock(), wrong);
        try {
            account.Platform->Connect({});
            FAIL() << "connected with a wrong password";
        } catch (const PlatformException& error) {
            EXPECT_STREQ(error.what(), "Unable to connect MT4 account 'acc-1'. Please check the broker server, account "
                                       "credentials, and network connection, then try again.");
            // Must stop the test when null, since rethrowing a null exception pointer is
            // undefined. The inner error is searched on its own because the outer text is compared
            // whole and leaves no room for the password.
            ASSERT_NE(error.InnerException(), nullptr);
            try {
                std::rethrow_exception(error.InnerException());
            } catch (const std::exception& inner) {
                EXPECT_EQ(std::string(inner.what()).find(wrong), std::string::npos);
            }
        }
        // A failed first connect ends in Disconnected and not in Reconnecting: the retry loop is
        // for links that were once up, and a refused login is handed to the caller instead.
        EXPECT_EQ(account.Platform->State(), State::Disconnected);
        EXPECT_EQ(account.Logger->ByEventId(2006).size(), 1u);
        // Both the platform's and the adapter's logs are searched, and for each entry the text of
        // the attached exception as well as the message, because a secret could travel in either.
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
                // The parameter name tells a refusal by argument check apart from a login turned
                // down by the server, which would surface under the same outer message.
                EXPECT_EQ(inner.ParamName(), "plaintextPassword");
            }
        }
        EXPECT_EQ(account.Logger->ByEventId(2006).size(), 1u);
        EXPECT_EQ(account.Platform->State(), State::Disconnected);
    });
}

TEST(Mt4PlatformSimTest, TwoAccountsOnTwoServersTradeSurviveARestartAndDisconnect) {
    RunWithDeadline([] {
        // The second server gets its own name and slightly different prices, 1.10005 against
        // 1.10000, so a tick delivered to the wrong account would show up as the wrong bid.
        auto secondConfig = Norv::Mt4Testing::TestConfig();
        secondConfig.Name = "Sim-Server-B";
        secondConfig.Quotes.PriceOffsetPoints = 5;
        SimServer serverA;
        SimServer serverB(secondConfig);
        // Both platforms share one clock. Waits are therefore counted across the two accounts,
        // which is why three are expected after server A is killed.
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

        // Holds the account by reference, since SimAccount cannot be copied. The two accounts
        // trade opposite sides, so buying and selling both go through the full cycle of preflight,
        // open, modify and close.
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
            // A stop loss has to lie on the losing side of the market: with prices near 1.1000
            // that is 1.09000 for the buy and 1.11000 for the sell.
            modify.StopLoss = leg.Side == Abs::OrderSide::Buy ? D("1.09000") : D("1.11000");
            const auto modified = platform.ModifyOrderTpSl(modify, {});
            EXPECT_EQ(modified.Status, Abs::ModifyOrderTpSlStatus::Applied) << modified;

            // No volume is given, which asks for the whole position to be closed; the empty order
            // list below confirms that nothing is left.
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
        // Restarted before the clock moves, so that the attempt made after the first 1 s back-off
        // finds a listening server.
        serverA.Restart();
        clock->Advance(TimeSpan::FromSeconds(1));
        ASSERT_TRUE(a.WaitState(State::Connected, 2));
        serverA.Server->SetQuote("EURUSD", D("1.10200"), D("1.10220"));
        ASSERT_TRUE(a.WaitTick(D("1.10200")));
        EXPECT_EQ(b.Platform->State(), State::Connected) << "the other account is untouched";
        // The full history and not just the current state: a brief drop and recovery of B while A
        // was down would leave B Connected but add entries here.
        EXPECT_EQ(b.States.Items(), (std::vector<State>{State::Connecting, State::Connected}));

        a.Platform->Disconnect({});
        b.Platform->Disconnect({});
        EXPECT_EQ(a.Platform->State(), State::Disconnected);
        EXPECT_EQ(b.Platform->State(), State::Disconnected);
    });
}

// A login that is answered and then hears nothing is down, however often it is tried: the
// watchdog finds it (quotes silent for the window, or never a quote and no answer to its ping),
// and every reconnect made while it lasts fails on its first request and backs off.
TEST(Mt4PlatformSimTest, ABlackHoledLoginStaysReconnectingUntilItAnswersAgain) {
    // The two cases reach the same end by different routes: a subscribed account is judged by the
    // silence of its quotes, one that has had no quote by an unanswered ping.
    struct Case {
        const char* Name;
        bool Subscribed;
    };
    for (const Case c : {Case{"with a quote subscription", true}, Case{"without a subscription", false}}) {
        SCOPED_TRACE(c.Name);
        RunWithDeadline([&] {
            SimServer server;
            auto clock = NewClock();
            SimAccount account(server, "acc-1", clock, Norv::Mt4Testing::MainPassword, QuickOptions());
            account.Platform->Connect({});
            if (c.Subscribed) {
                account.SubscribeEurusd();
                server.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
                ASSERT_TRUE(account.WaitTick(D("1.10010")));
            }
            ASSERT_TRUE(WaitForWaiters(*clock, 1));  // the watchdog
            const Instant holed = clock->GetUtcNow();
            server.Server->SetBlackHole(Norv::Mt4Testing::MainLogin, true);

            RunWatchdogCheck(*clock);
            RunWatchdogCheck(*clock);
            EXPECT_EQ(account.Platform->State(), State::Connected);
            // Read before the advance so that the ping's own wait can be recognised. With a
            // subscription the check at 45 s trips directly; without one it first starts the 5 s
            // ping wait, and the link is declared down at 50 s.
            const auto started = clock->WaitsStarted();
            clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
            if (!c.Subscribed) {
                clock->WaitForWaitsStarted(started + 1);  // the ping, which nobody answers
                clock->Advance(PingWait);
            }
            ASSERT_TRUE(account.WaitState(State::Reconnecting));
            // The bound is twice the limit because the case without quotes needs the extra ping
            // time: 50 s on the clock, which is past a single 45 s window.
            EXPECT_LE(clock->GetUtcNow() - holed, Mt4::Mt4Platform::NoTickLimit + Mt4::Mt4Platform::NoTickLimit);
            EXPECT_EQ(account.Logger->ByEventId(2007).size(), 1u);

            std::size_t attempts = 0;
            for (const int seconds : {1, 1, 1, 2}) {
                // The pre-increment makes this wait for failures 1 to 4 in turn, the first coming
                // before any back-off. The log is awaited because a login that hears nothing fails
                // after a real-time time-out, not at once as a refused connection does.
                ASSERT_TRUE(account.Logger->WaitLogged(ReconnectFailed, ++attempts));
                // One wait is looked for here, against two in the killed-server test: this time
                // the watchdog itself tripped and ended, so just the back-off is pending.
                ASSERT_TRUE(WaitForWaiters(*clock, 1));  // its back-off
                EXPECT_EQ(account.Platform->State(), State::Reconnecting);
                clock->Advance(TimeSpan::FromSeconds(seconds));
            }
            // The fifth failure follows the 2 s wait, 5 s on the clock after the first one.
            // Reaching it with an unchanged state list shows that none of the attempts was
            // reported as a connect.
            ASSERT_TRUE(account.Logger->WaitLogged(ReconnectFailed, 5));
            ASSERT_TRUE(WaitForWaiters(*clock, 1));
            EXPECT_EQ(account.States.Items(), (std::vector<State>{State::Connecting, State::Connected,
                                                                  State::Reconnecting}))
                << "never Connected while the login hears nothing";

            // Lifted while the platform is still in its back-off, so the attempt released by the
            // next advance is the first one to be answered.
            server.Server->SetBlackHole(Norv::Mt4Testing::MainLogin, false);
            clock->Advance(TimeSpan::FromSeconds(2));
            ASSERT_TRUE(account.WaitState(State::Connected, 2));
            if (c.Subscribed) {
                server.Server->SetQuote("EURUSD", D("1.10050"), D("1.10070"));
                ASSERT_TRUE(account.WaitTick(D("1.10050"))) << "the subscription was made again";
            }
            account.Platform->Disconnect({});
        });
    }
}

// A feed that stops while its link still answers: the watchdog trips once, as for any quote
// silence, and after the reconnect the answered pings keep the link up (a weekend, not a storm).
TEST(Mt4PlatformSimTest, AZombieFeedThatStillAnswersTripsOnceAndThenStaysUp) {
    RunWithDeadline([] {
        SimServer server;
        auto clock = NewClock();
        SimAccount account(server, "acc-1", clock, Norv::Mt4Testing::MainPassword, QuickOptions());
        account.Platform->Connect({});
        account.SubscribeEurusd();
        server.Server->SetQuote("EURUSD", D("1.10010"), D("1.10030"));
        ASSERT_TRUE(account.WaitTick(D("1.10010")));
        ASSERT_TRUE(WaitForWaiters(*clock, 1));

        // Every tick received so far was delivered by this instant, which makes it the upper limit
        // for tick times checked at the end.
        const Instant zombied = clock->GetUtcNow();
        server.Server->SetZombie(true);
        RunWatchdogCheck(*clock);
        RunWatchdogCheck(*clock);
        // RunWatchdogCheck is not used for this period because the check trips: a reconnect
        // follows, and the wait to look for is that of the new watchdog.
        clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
        ASSERT_TRUE(account.WaitState(State::Connected, 2));
        ASSERT_TRUE(WaitForWaiters(*clock, 1));  // the fresh watchdog

        // Two checks within the window since the connect, then each check pings first.
        RunWatchdogCheck(*clock);
        RunWatchdogCheck(*clock);
        // Eight more periods are 120 s, so with the two checks before them the link stays up for
        // 150 s without a quote, far past the 45 s window that tripped it the first time.
        for (std::size_t ping = 1; ping <= 8; ++ping) {
            clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
            // Waiting for the adapter's message proves that this check did ping and was answered.
            // The state alone would look the same if the watchdog had not yet run.
            ASSERT_TRUE(account.AdapterLogger->WaitLogged(PingAnswered, ping));
            ASSERT_TRUE(WaitForWaiters(*clock, 1));
            EXPECT_EQ(account.Platform->State(), State::Connected) << "ping " << ping;
        }
        EXPECT_EQ(account.Logger->ByEventId(2007).size(), 1u);
        EXPECT_EQ(account.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                              State::Connected}));
        // The reconnect handed on no tick stamped afresh: the last price carries its own time, so
        // it is stale for whoever reads it now.
        const auto ticks = account.Ticks.Items();
        ASSERT_FALSE(ticks.empty());
        for (const auto& tick : ticks) EXPECT_LE(tick.Time, zombied);
        // By now the clock has moved 195 s since the feed stopped: 45 s to the trip, 30 s of quiet
        // checks and 120 s of pings. A tick stamped again at the reconnect would look 150 s old
        // instead.
        EXPECT_TRUE(Abs::IsStaleFigure(ticks.back().Time, clock->GetUtcNow()));

        server.Server->SetZombie(false);
        server.Server->SetQuote("EURUSD", D("1.10060"), D("1.10080"));
        ASSERT_TRUE(account.WaitTick(D("1.10060")));
        account.Platform->Disconnect({});
    });
}

// Broker figures: what the server booked for a close, read from its account and open orders.
struct BookedClose {
    // Balance after the close minus balance before it, so a loss is negative. It covers profit,
    // commission and swap together.
    Decimal BalanceChange;
    Decimal OpenLeft;  // lots of the ticket still open, 0 when gone
};

// The snapshot carries the balance as text, which is parsed directly into a Decimal so that the
// sums compared later are exact.
Decimal Balance(TradeServer& server) {
    return Decimal::Parse(server.AccountSnapshot(Norv::Mt4Testing::MainLogin).at("balance").get<std::string>());
}

// Must be called right after the close in question, with a balance taken right before it; anything
// else booked in between would be counted as part of that close.
BookedClose Booked(TradeServer& server, const Decimal& balanceBefore, const OrderId& ticket) {
    const auto balance = Balance(server);
    Decimal left;
    for (const auto& order : server.OpenOrdersSnapshot(Norv::Mt4Testing::MainLogin)) {
        // The server's ticket is a number and the platform's order id is text, so they are
        // compared as text. When no open order matches, the remaining lots stay at their initial
        // zero, which means the position is gone.
        if (std::to_string(order.at("ticket").get<int>()) == ticket.ToString()) {
            left = Decimal::Parse(order.at("lots").get<std::string>());
        }
    }
    return {balance - balanceBefore, left};
}

// A close reports what the broker booked: the reply's lots, price and profit. A close that the
// server fills only in part is PartiallyClosed with the part's figures, and asking again closes
// the rest; a partial close sends no Closed event, a full one sends exactly one.
TEST(Mt4PlatformSimTest, ClosesReportTheBrokersOwnFigures) {
    struct Case {
        const char* Name;
        // How many closes the server cuts short. ClosedLots holds one entry more than this,
        // because the request after the last partial fill closes the rest.
        int PartialCount;
        const char* Fraction;
        std::vector<const char*> ClosedLots;  // per close request, until the ticket is gone
    };
    // The expected lots follow from the fraction of what is still open, in steps of 0.01. In the
    // last case 0.34 of 0.10 is 0.034, giving 0.03; 0.34 of the remaining 0.07 is 0.0238, giving
    // 0.02; the third request closes the 0.05 left.
    const std::vector<Case> cases{
        {"filled whole", 0, "0.5", {"0.1"}},
        {"half, then the rest", 1, "0.5", {"0.05", "0.05"}},
        {"a third twice, then the rest", 2, "0.34", {"0.03", "0.02", "0.05"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunWithDeadline([&] {
            SimServer server;
            SimAccount account(server, "acc-1", NewClock());
            account.Platform->Connect({});
            account.SubscribeEurusd();
            server.Server->SetQuote("EURUSD", D("1.10000"), D("1.10020"));
            ASSERT_TRUE(account.WaitTick(D("1.10000")));
            const auto sent = account.Platform->PlaceOrder(Market(Abs::OrderSide::Buy, "0.10"), {});
            ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;
            ASSERT_TRUE(account.WaitOrderEvent(*sent.OrderId, Abs::OrderEventKind::Filled));
            if (c.PartialCount > 0) {
                server.Server->PartialCloses(D(c.Fraction), c.PartialCount);
            }
            server.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
            ASSERT_TRUE(account.WaitTick(D("1.10100")));

            // Tracks the lots that should still be open after each request and is compared with
            // the server's own list, so a wrong remainder is caught at the step where it arises.
            Decimal open = D("0.10");
            for (std::size_t i = 0; i < c.ClosedLots.size(); ++i) {
                SCOPED_TRACE(i);
                const auto before = Balance(*server.Server);
                Abs::CloseOrderRequest close;
                close.OrderId = *sent.OrderId;  // the whole position, every time
                const auto closed = account.Platform->CloseOrder(close, {});
                const auto booked = Booked(*server.Server, before, *sent.OrderId);
                open = open - D(c.ClosedLots[i]);
                const bool last = i + 1 == c.ClosedLots.size();
                EXPECT_EQ(closed.Status, last ? Abs::CloseOrderStatus::Closed : Abs::CloseOrderStatus::PartiallyClosed)
                    << closed;
                EXPECT_EQ(closed.ClosedVolume, D(c.ClosedLots[i]));
                EXPECT_EQ(booked.OpenLeft, open);
                // A buy is closed at the bid, 1.10100 here, not at the ask of 1.10120. Decimal
                // equality goes by value, so the missing trailing zeros make no difference.
                EXPECT_EQ(closed.ClosePrice, D("1.101"));
                // Bought at 1.1002, sold at 1.101: 8 pips of 10 USD a lot per pip.
                EXPECT_EQ(closed.Profit, D("80") * D(c.ClosedLots[i]));
                // The three figures are optional and are dereferenced on the next line, so the
                // test has to stop if one is absent.
                ASSERT_TRUE(closed.Profit && closed.Commission && closed.Swap) << closed;
                EXPECT_EQ(*closed.Profit + *closed.Commission + *closed.Swap, booked.BalanceChange)
                    << "the figures are the ones the server booked";
            }
            // A marker after the closes: every notification before it has been delivered.
            const auto marker = account.Platform->PlaceOrder(Market(Abs::OrderSide::Sell, "0.01"), {});
            ASSERT_EQ(marker.Status, Abs::BrokerOrderSubmitStatus::Submitted) << marker;
            ASSERT_TRUE(account.WaitOrderEvent(*marker.OrderId, Abs::OrderEventKind::Filled));
            std::vector<Abs::OrderEvent> closes;
            for (const auto& e : account.Events.Items()) {
                const auto* order = e.As<Abs::PlatformEvent::Order>();
                if (order && order->Event.OrderId == *sent.OrderId &&
                    order->Event.Kind == Abs::OrderEventKind::Closed) {
                    closes.push_back(order->Event);
                }
            }
            ASSERT_EQ(closes.size(), 1u);
            // The single Closed event carries the lots of the last close, not of the original
            // order: 0.05 in the case of the two thirds, although 0.10 was bought.
            EXPECT_EQ(closes[0].Volume, D(c.ClosedLots.back()));
            EXPECT_EQ(closes[0].Price, D("1.101"));
            account.Platform->Disconnect({});
        });
    }
}

// A change the server reports twice (or once by update and once by progress) reaches the
// platform's subscribers once; a later change with other figures is not folded.
TEST(Mt4PlatformSimTest, EachBrokerChangeReachesSubscribersOnce) {
    for (const bool duplicated : {false, true}) {
        SCOPED_TRACE(duplicated ? "server repeats every push" : "update and progress only");
        RunWithDeadline([&] {
            SimServer server;
            SimAccount account(server, "acc-1", NewClock());
            account.Platform->Connect({});
            account.SubscribeEurusd();
            server.Server->SetQuote("EURUSD", D("1.10000"), D("1.10020"));
            ASSERT_TRUE(account.WaitTick(D("1.10000")));
            // Switched on after the first tick and before the first order, so that the pushes of
            // all the opens and closes below are affected.
            server.Server->SetDuplicateEvents(duplicated);

            std::vector<OrderId> tickets;
            // Two orders of different size on the same symbol and side: folding repeats must not
            // go so far as to merge the separate changes of two tickets.
            for (const char* volume : {"0.10", "0.20"}) {
                const auto sent = account.Platform->PlaceOrder(Market(Abs::OrderSide::Buy, volume), {});
                ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;
                tickets.push_back(*sent.OrderId);
            }
            for (const auto& ticket : tickets) {
                Abs::CloseOrderRequest close;
                close.OrderId = ticket;
                const auto closed = account.Platform->CloseOrder(close, {});
                ASSERT_EQ(closed.Status, Abs::CloseOrderStatus::Closed) << closed;
            }
            const auto marker = account.Platform->PlaceOrder(Market(Abs::OrderSide::Sell, "0.01"), {});
            ASSERT_EQ(marker.Status, Abs::BrokerOrderSubmitStatus::Submitted) << marker;
            ASSERT_TRUE(account.WaitOrderEvent(*marker.OrderId, Abs::OrderEventKind::Filled));

            // Counts by ticket and kind, so a repeated fill of one order cannot hide behind a
            // missing fill of the other.
            std::map<std::pair<std::string, Abs::OrderEventKind>, int> counts;
            for (const auto& e : account.Events.Items()) {
                if (const auto* order = e.As<Abs::PlatformEvent::Order>()) {
                    ++counts[{order->Event.OrderId.ToString(), order->Event.Kind}];
                }
            }
            for (const auto& ticket : tickets) {
                // Looking up an absent key yields 0, so a lost event fails as 0 against 1 just as
                // a repeated one fails as 2. The extra parentheses keep the macro from splitting
                // the braces at their comma.
                EXPECT_EQ((counts[{ticket.ToString(), Abs::OrderEventKind::Filled}]), 1) << ticket;
                EXPECT_EQ((counts[{ticket.ToString(), Abs::OrderEventKind::Closed}]), 1) << ticket;
            }
            account.Platform->Disconnect({});
        });
    }
}

// While the link is down the trading calls answer with their outcome instead of throwing, so
// the caller's retry and escalation rules apply; queries still refuse.
TEST(Mt4PlatformSimTest, TradingCallsWhileTheLinkIsDownAnswerDisconnected) {
    RunWithDeadline([] {
        SimServer server;
        auto clock = NewClock();
        SimAccount account(server, "acc-1", clock);
        account.Platform->Connect({});
        account.SubscribeEurusd();
        server.Server->SetQuote("EURUSD", D("1.10000"), D("1.10020"));
        ASSERT_TRUE(account.WaitTick(D("1.10000")));
        const auto sent = account.Platform->PlaceOrder(Market(Abs::OrderSide::Buy, "0.10"), {});
        ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;

        // The server is not started again and the clock is not advanced, so the platform stays in
        // its back-off and every call below meets the same broken link.
        server.Kill();
        ASSERT_TRUE(account.WaitState(State::Reconnecting));
        Abs::CloseOrderRequest close;
        close.OrderId = *sent.OrderId;
        EXPECT_EQ(account.Platform->CloseOrder(close, {}).Status, Abs::CloseOrderStatus::Disconnected);
        Abs::ModifyOrderTpSlRequest modify;
        modify.OrderId = *sent.OrderId;
        modify.StopLoss = D("1.09000");
        EXPECT_EQ(account.Platform->ModifyOrderTpSl(modify, {}).Status, Abs::ModifyOrderTpSlStatus::Disconnected);
        // A new order has no Disconnected outcome here: it comes back as Rejected, and the message
        // is what tells the caller that the link was the reason.
        const auto refused = account.Platform->PlaceOrder(Market(Abs::OrderSide::Buy, "0.10"), {});
        EXPECT_EQ(refused.Status, Abs::BrokerOrderSubmitStatus::Rejected) << refused;
        EXPECT_EQ(refused.Message, "MT4 account 'acc-1' is not connected.");
        // A query has no status in which to report the broken link. An empty list would read as
        // "no open orders" while the position is still on the books, so it throws.
        EXPECT_THROW(account.Platform->QueryOpenOrders({}), PlatformException);
        // Called while a reconnect is pending, so this also exercises ending the retry loop in the
        // middle of a back-off.
        account.Platform->Disconnect({});
    });
}

} // namespace
