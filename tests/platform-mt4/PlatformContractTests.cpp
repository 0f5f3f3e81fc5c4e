// How the platform contract answers when the link or the broker fails, one table run against the
// scriptable fakes (FakePlatform behind SimulatedBroker) and against the MetaTrader 4 platform over
// a simulated trade server. The engine's tests run on the fakes, so the fakes must fail as the real
// stack does: same inputs, same answers.
#include "Mt4PlatformFixture.h"

#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"

#include "Norv/Base/Text.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Testing::RunWithDeadline;
using Norv::Testing::SimulatedBroker;
using Norv::TradeServerSim::ServerConfig;
using Norv::TradeServerSim::TradeServer;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::PlatformException;
using Norv::Vorerev::Core::Symbol;

Decimal D(const char* text) { return Decimal::Parse(text); }

const Symbol Eurusd("EURUSD");

Abs::OrderSubmitRequest Market(Abs::OrderSide side, const char* volume) {
    Abs::OrderSubmitRequest request;
    request.Symbol = Eurusd;
    request.Side = side;
    request.Volume = D(volume);
    return request;
}

Abs::CloseOrderRequest CloseAll(const OrderId& ticket) {
    Abs::CloseOrderRequest request;
    request.OrderId = ticket;
    return request;
}

Abs::ModifyOrderTpSlRequest StopAt(const OrderId& ticket, const char* stopLoss) {
    Abs::ModifyOrderTpSlRequest request;
    request.OrderId = ticket;
    request.StopLoss = D(stopLoss);
    return request;
}

// One implementation under the table: its platform, and each fault put in its own terms.
class StackDriver {
public:
    virtual ~StackDriver() = default;
    virtual Abs::IPlatformApi& Platform() = 0;
    // Connected, with a price of EURUSD to trade at.
    virtual void Connect() = 0;
    // Places a market order that is open at the broker once this returns.
    virtual OrderId Open(const Abs::OrderSubmitRequest& request) = 0;
    // The link drops and stays down: the platform has published the loss and no reconnect can succeed.
    virtual void LoseLink() = 0;
    // Whatever took the link away has ended; returns once the platform is Connected again.
    virtual void RestoreLink() = 0;
    // The broker carries the order out; the link drops before its reply arrives.
    virtual Abs::BrokerOrderSubmitResult SendLosingTheLink(const Abs::OrderSubmitRequest& request) = 0;
    // The broker carries the order out only after the send has timed out, in ExecuteLateSends.
    virtual Abs::BrokerOrderSubmitResult SendTimingOut(const Abs::OrderSubmitRequest& request) = 0;
    virtual void ExecuteLateSends() = 0;
    // The broker carries the close out; its reply never arrives (the link stays up).
    virtual Abs::CloseOrderResult CloseLosingTheReply(const Abs::CloseOrderRequest& request) = 0;
    // The broker carries the close out; the link drops before its reply arrives.
    virtual Abs::CloseOrderResult CloseLosingTheLink(const Abs::CloseOrderRequest& request) = 0;
};

// The fakes the engine's tests use.
class FakeStack final : public StackDriver {
public:
    FakeStack()
        : m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Start)),
          m_broker(std::make_unique<SimulatedBroker>(m_clock)),
          m_platform(m_broker->AddAccount(m_account, State::Disconnected)) {}
    ~FakeStack() override {
        m_platform->Dispose();
        m_broker.reset();
    }

    Abs::IPlatformApi& Platform() override { return *m_platform; }
    void Connect() override {
        m_platform->Connect({});
        m_broker->SetQuote(m_account, Eurusd, D("1.10000"), D("1.10020"));
    }
    OrderId Open(const Abs::OrderSubmitRequest& request) override {
        const auto sent = m_platform->PlaceOrder(request, {});
        if (sent.Status != Abs::BrokerOrderSubmitStatus::Submitted || !sent.OrderId) {
            throw std::runtime_error("the order did not open: " + sent.ToString());
        }
        m_broker->Fill(m_account, *sent.OrderId);
        return *sent.OrderId;
    }
    void LoseLink() override { m_broker->DropConnection(m_account); }
    void RestoreLink() override { m_broker->RegainConnection(m_account); }
    Abs::BrokerOrderSubmitResult SendLosingTheLink(const Abs::OrderSubmitRequest& request) override {
        m_broker->LoseNextSubmitReply(m_account);
        const auto sent = m_platform->PlaceOrder(request, {});
        m_broker->FillPending();  // a market order, carried out at once
        return sent;
    }
    Abs::BrokerOrderSubmitResult SendTimingOut(const Abs::OrderSubmitRequest& request) override {
        m_broker->TimeOutNextSubmit(m_account, true);
        return m_platform->PlaceOrder(request, {});
    }
    void ExecuteLateSends() override { m_broker->FillPending(); }
    Abs::CloseOrderResult CloseLosingTheReply(const Abs::CloseOrderRequest& request) override {
        m_broker->LoseNextCloseReply(m_account);
        return m_platform->CloseOrder(request, {});
    }
    Abs::CloseOrderResult CloseLosingTheLink(const Abs::CloseOrderRequest& request) override {
        m_broker->LoseNextCloseReply(m_account, true);
        return m_platform->CloseOrder(request, {});
    }

private:
    const AccountId m_account{"acc-1"};
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    std::unique_ptr<SimulatedBroker> m_broker;
    std::shared_ptr<Norv::Testing::FakePlatform> m_platform;
};

// Captures like its base and also counts each message template, so a test can wait for one.
class NotifyingLogger final : public Norv::Testing::CapturingLogger {
public:
    using Norv::Testing::CapturingLogger::CapturingLogger;
    void Log(Norv::Base::LogLevel level, const Norv::Base::EventId& eventId, std::exception_ptr exception,
             std::string_view messageTemplate, std::span<const Norv::Base::FormatArg> args) override {
        Norv::Testing::CapturingLogger::Log(level, eventId, std::move(exception), messageTemplate, args);
        m_templates.Add(std::string(messageTemplate));
    }
    bool WaitLogged(std::string_view messageTemplate) {
        return m_templates.WaitFor([&](const std::vector<std::string>& items) {
            return std::find(items.begin(), items.end(), messageTemplate) != items.end();
        });
    }

private:
    Recorder<std::string> m_templates;
};

// The real platform and adapter over an in-process trade server on loopback. Platform and server run
// on manual clocks of their own; the server keeps its book in a file, so a killed server comes back
// with its orders.
class Mt4Stack final : public StackDriver {
public:
    Mt4Stack()
        : m_config(ServerConfigWithBook(m_dir)),
          m_serverClock(std::make_shared<Norv::Base::ManualTimeProvider>(Start)),
          m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Start)),
          m_vault(std::make_shared<MemoryVault>()),
          m_logger(std::make_shared<NotifyingLogger>("Mt4Platform")),
          m_serverLogger(std::make_shared<NotifyingLogger>("TradeServer")) {
        StartServer();
        m_config.Port = m_server->Port();  // a restart comes back on the same port
        m_vault->Set("broker.acc-1.password", Norv::Mt4Testing::MainPassword);
        Mt4::Mt4AccountOptions account;
        account.AccountId = AccountId("acc-1");
        account.Server = m_config.Name;
        account.ServerAddress = "127.0.0.1:" + std::to_string(m_config.Port);
        account.Login = std::to_string(Norv::Mt4Testing::MainLogin);
        m_platform = std::make_unique<Mt4::Mt4Platform>(std::make_shared<Mt4::Mt4ApiAdapter>(m_clock, m_logger),
                                                        m_vault, Mt4::Mt4PlatformOptions{}, account, m_clock, m_logger);
        m_states = m_platform->ConnectionStates().Subscribe([this](const State& s) { m_seen.Add(s); });
        m_events = m_platform->Events().Subscribe([this](const Abs::PlatformEvent& e) { m_orderEvents.Add(e); });
    }
    ~Mt4Stack() override {
        m_platform->Dispose();
        if (m_server) m_server->Stop();
    }

    Abs::IPlatformApi& Platform() override { return *m_platform; }
    void Connect() override {
        m_platform->Connect({});
        Require(WaitForWaiters(*m_clock, 1), "the watchdog waits");
    }
    OrderId Open(const Abs::OrderSubmitRequest& request) override {
        // The server carries a market order out before it answers.
        const auto sent = m_platform->PlaceOrder(request, {});
        if (sent.Status != Abs::BrokerOrderSubmitStatus::Submitted || !sent.OrderId) {
            throw std::runtime_error("the order did not open: " + sent.ToString());
        }
        return *sent.OrderId;
    }
    void LoseLink() override {
        m_server->Stop();
        m_server.reset();
        Require(WaitState(State::Reconnecting, 1), "the platform publishes the loss");
        // The first attempt is refused at once; after its failure the loop's next wait on the clock
        // is its back-off, beside the watchdog of the lost link.
        Require(m_logger->WaitLogged("MT4 reconnect failed for account '{AccountId}'."), "a refused reconnect");
        Require(WaitForWaiters(*m_clock, 2), "the reconnect loop backs off");
    }
    void RestoreLink() override {
        if (!m_server) {
            StartServer();
            m_clock->Advance(TimeSpan::FromSeconds(1));
        }
        Require(WaitState(State::Connected, 2), "the platform reconnects");
    }
    Abs::BrokerOrderSubmitResult SendLosingTheLink(const Abs::OrderSubmitRequest& request) override {
        m_server->LoseReplies("send", 1, true);
        return m_platform->PlaceOrder(request, {});
    }
    Abs::BrokerOrderSubmitResult SendTimingOut(const Abs::OrderSubmitRequest& request) override {
        m_server->DelaySends(LateBy, TimeSpan::Zero());
        return WhileTheCallWaits([&] { return m_platform->PlaceOrder(request, {}); },
                                 "Trade server holds a send of account {Login} for {Delay}.");
    }
    void ExecuteLateSends() override {
        m_serverClock->Advance(LateBy);
        m_server->DelaySends(TimeSpan::Zero(), TimeSpan::Zero());
        Require(m_orderEvents.WaitFor([](const std::vector<Abs::PlatformEvent>& events) {
                    return std::any_of(events.begin(), events.end(), [](const Abs::PlatformEvent& e) {
                        const auto* order = e.As<Abs::PlatformEvent::Order>();
                        return order && order->Event.Kind == Abs::OrderEventKind::Filled;
                    });
                }),
                "the late fill is reported");
    }
    Abs::CloseOrderResult CloseLosingTheReply(const Abs::CloseOrderRequest& request) override {
        m_server->LoseReplies("close", 1, false);
        return WhileTheCallWaits([&] { return m_platform->CloseOrder(request, {}); },
                                 "Trade server carried out a {Op} of account {Login} and lost its reply.");
    }
    Abs::CloseOrderResult CloseLosingTheLink(const Abs::CloseOrderRequest& request) override {
        m_server->LoseReplies("close", 1, true);
        return m_platform->CloseOrder(request, {});
    }
private:
    // Longer than the platform's order time-out.
    const TimeSpan LateBy = TimeSpan::FromSeconds(10);

    static ServerConfig ServerConfigWithBook(const Norv::Testing::TempDir& dir) {
        auto config = Norv::Mt4Testing::TestConfig();
        config.ControlPort = -1;
        config.StateFile = (dir / "book.json").string();
        return config;
    }
    static void Require(bool condition, const char* what) {
        if (!condition) throw std::runtime_error(std::string("timed out waiting: ") + what);
    }
    void StartServer() {
        m_server = std::make_unique<TradeServer>(m_config, m_serverClock, m_serverLogger);
        m_server->Start();
    }
    bool WaitState(State state, int occurrence) {
        return m_seen.WaitFor([&](const std::vector<State>& items) {
            return std::count(items.begin(), items.end(), state) >= occurrence;
        });
    }
    // Runs an order call that waits for its reply on the platform's clock, and runs that clock
    // past the order time-out once the server has handled the request (as its log shows) and the
    // call waits (beside the watchdog).
    template<class F>
    std::invoke_result_t<F> WhileTheCallWaits(F call, std::string_view serverHandled) {
        auto pending = std::async(std::launch::async, call);
        Require(m_serverLogger->WaitLogged(serverHandled), "the server handles the request");
        Require(WaitForWaiters(*m_clock, 2), "the call waits for its reply");
        m_clock->Advance(TimeSpan::FromMilliseconds(Mt4::Mt4PlatformOptions{}.OrderTimeoutMs));
        return pending.get();
    }

    Norv::Testing::TempDir m_dir{"norv-contract"};
    ServerConfig m_config;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_serverClock;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    std::shared_ptr<MemoryVault> m_vault;
    std::shared_ptr<NotifyingLogger> m_logger;
    std::shared_ptr<NotifyingLogger> m_serverLogger;
    std::unique_ptr<TradeServer> m_server;
    std::unique_ptr<Mt4::Mt4Platform> m_platform;
    Recorder<State> m_seen;
    Recorder<Abs::PlatformEvent> m_orderEvents;
    Norv::Base::Subscription m_states;
    Norv::Base::Subscription m_events;
};

// The platform's connection states from the moment a case starts.
class StateLog {
public:
    // The recorder is shared with the observer: a state published while the log goes out of scope
    // still reaches a live recorder (the hub does not wait for a notification under way).
    explicit StateLog(Abs::IPlatformApi& platform)
        : m_states(std::make_shared<Recorder<State>>()),
          m_subscription(platform.ConnectionStates().Subscribe(
              [states = m_states](const State& s) { states->Add(s); })) {}
    std::vector<State> Items() const { return m_states->Items(); }

private:
    std::shared_ptr<Recorder<State>> m_states;
    Norv::Base::Subscription m_subscription;
};

void ExpectNotSent(const Abs::BrokerOrderSubmitResult& sent) {
    EXPECT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Rejected) << sent;
    EXPECT_FALSE(sent.OrderId.has_value()) << sent;
    EXPECT_FALSE(Norv::Base::IsBlank(sent.Message)) << sent;
}

void ExpectUnknown(const Abs::BrokerOrderSubmitResult& sent) {
    EXPECT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Unknown) << sent;
    EXPECT_FALSE(sent.OrderId.has_value()) << sent;
    EXPECT_FALSE(Norv::Base::IsBlank(sent.Message)) << sent;
}

// The broker's open orders as side and volume, in ticket order of listing.
struct Held {
    Abs::OrderSide Side;
    Decimal Volume;
    friend bool operator==(const Held&, const Held&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Held& h) {
        return out << Abs::ToString(h.Side) << " " << h.Volume.ToString();
    }
};

std::vector<Held> OpenAtBroker(Abs::IPlatformApi& platform) {
    std::vector<Held> held;
    for (const auto& order : platform.QueryOpenOrders({})) {
        EXPECT_EQ(order.Symbol, Eurusd);
        held.push_back(Held{order.Side, order.Volume});
    }
    return held;
}

// The calls of an order's life while the account is not connected: the order operations answer
// as not connected, and only the queries throw.
void ExpectAnsweredAsNotConnected(Abs::IPlatformApi& platform, const OrderId& ticket) {
    EXPECT_NE(platform.State(), State::Connected);
    ExpectNotSent(platform.PlaceOrder(Market(Abs::OrderSide::Buy, "0.10"), {}));
    EXPECT_EQ(platform.CloseOrder(CloseAll(ticket), {}).Status, Abs::CloseOrderStatus::Disconnected);
    EXPECT_EQ(platform.ModifyOrderTpSl(StopAt(ticket, "1.05000"), {}).Status, Abs::ModifyOrderTpSlStatus::Disconnected);
    EXPECT_THROW(platform.QueryOpenOrders({}), PlatformException);
    EXPECT_THROW(platform.QueryAccount({}), PlatformException);
    EXPECT_THROW(platform.RefreshSymbols({}), PlatformException);
    EXPECT_THROW(platform.PreflightOrder(Market(Abs::OrderSide::Buy, "0.10"), {}), PlatformException);
    EXPECT_FALSE(platform.CalculateOrderProfit(Eurusd, Abs::OrderSide::Buy, D("0.10"), D("1.1"), D("1.2")).has_value());
}

struct ContractCase {
    const char* Name;
    std::function<void(StackDriver&)> Run;
};

const std::vector<ContractCase>& Cases() {
    static const std::vector<ContractCase> cases = {
        {"CallWhileNotConnected",
         [](StackDriver& stack) {
             auto& platform = stack.Platform();
             EXPECT_EQ(platform.State(), State::Disconnected);
             ExpectAnsweredAsNotConnected(platform, OrderId("100000"));
             stack.Connect();
             EXPECT_EQ(OpenAtBroker(platform), std::vector<Held>{}) << "nothing reached the broker";
         }},
        {"CallAfterALostEvent",
         [](StackDriver& stack) {
             auto& platform = stack.Platform();
             stack.Connect();
             const OrderId ticket = stack.Open(Market(Abs::OrderSide::Buy, "0.10"));
             StateLog states(platform);
             stack.LoseLink();
             EXPECT_EQ(states.Items(), std::vector<State>{State::Reconnecting});
             ExpectAnsweredAsNotConnected(platform, ticket);
             stack.RestoreLink();
             EXPECT_EQ(platform.State(), State::Connected);
             EXPECT_EQ(OpenAtBroker(platform), (std::vector<Held>{{Abs::OrderSide::Buy, D("0.10")}}))
                 << "the close never reached the broker and the send never left";
         }},
        {"SendWhoseLinkDropsBeforeTheReply",
         [](StackDriver& stack) {
             auto& platform = stack.Platform();
             stack.Connect();
             StateLog states(platform);
             ExpectUnknown(stack.SendLosingTheLink(Market(Abs::OrderSide::Sell, "0.20")));
             stack.RestoreLink();
             const auto seen = states.Items();
             EXPECT_NE(std::find(seen.begin(), seen.end(), State::Reconnecting), seen.end());
             EXPECT_EQ(platform.State(), State::Connected);
             EXPECT_EQ(OpenAtBroker(platform), (std::vector<Held>{{Abs::OrderSide::Sell, D("0.20")}}))
                 << "the order reached the broker";
         }},
        {"SendExecutedAfterItsTimeOut",
         [](StackDriver& stack) {
             auto& platform = stack.Platform();
             stack.Connect();
             ExpectUnknown(stack.SendTimingOut(Market(Abs::OrderSide::Buy, "0.30")));
             EXPECT_EQ(OpenAtBroker(platform), std::vector<Held>{}) << "not carried out yet";
             stack.ExecuteLateSends();
             EXPECT_EQ(OpenAtBroker(platform), (std::vector<Held>{{Abs::OrderSide::Buy, D("0.30")}}));
         }},
        {"CloseExecutedWhileItsReplyIsLost",
         [](StackDriver& stack) {
             auto& platform = stack.Platform();
             stack.Connect();
             const OrderId kept = stack.Open(Market(Abs::OrderSide::Sell, "0.10"));
             const OrderId closed = stack.Open(Market(Abs::OrderSide::Buy, "0.20"));
             const auto answer = stack.CloseLosingTheReply(CloseAll(closed));
             EXPECT_EQ(answer.Status, Abs::CloseOrderStatus::Timeout) << answer;
             EXPECT_FALSE(answer.ClosedVolume.has_value()) << answer;
             EXPECT_EQ(platform.State(), State::Connected);
             EXPECT_EQ(OpenAtBroker(platform), (std::vector<Held>{{Abs::OrderSide::Sell, D("0.10")}}))
                 << "the close was carried out; " << kept.ToString() << " is untouched";
         }},
        {"CloseExecutedWhileTheLinkDropsBeforeTheReply",
         [](StackDriver& stack) {
             auto& platform = stack.Platform();
             stack.Connect();
             const OrderId closed = stack.Open(Market(Abs::OrderSide::Buy, "0.20"));
             StateLog states(platform);
             const auto answer = stack.CloseLosingTheLink(CloseAll(closed));
             EXPECT_EQ(answer.Status, Abs::CloseOrderStatus::Unknown) << answer << ": not the broker's refusal";
             EXPECT_FALSE(answer.ClosedVolume.has_value()) << answer;
             stack.RestoreLink();
             const auto seen = states.Items();
             EXPECT_NE(std::find(seen.begin(), seen.end(), State::Reconnecting), seen.end());
             EXPECT_EQ(OpenAtBroker(platform), std::vector<Held>{}) << "the close was carried out";
         }},
    };
    return cases;
}

struct Stack {
    const char* Name;
    std::function<std::unique_ptr<StackDriver>()> Make;
};

const std::vector<Stack>& Stacks() {
    static const std::vector<Stack> stacks = {
        {"Fakes", [] { return std::unique_ptr<StackDriver>(std::make_unique<FakeStack>()); }},
        {"Mt4OverTradeServer", [] { return std::unique_ptr<StackDriver>(std::make_unique<Mt4Stack>()); }},
    };
    return stacks;
}

class PlatformContractTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(PlatformContractTest, AnswersAsTheRealStackDoes) {
    const auto& [caseIndex, stackIndex] = GetParam();
    const ContractCase& contract = Cases()[caseIndex];
    const Stack& stack = Stacks()[stackIndex];
    RunWithDeadline([&] {
        auto driver = stack.Make();
        contract.Run(*driver);
    });
}

INSTANTIATE_TEST_SUITE_P(
    FakesAndMt4, PlatformContractTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, Cases().size()), ::testing::Range<std::size_t>(0, Stacks().size())),
    [](const ::testing::TestParamInfo<PlatformContractTest::ParamType>& param) {
        return std::string(Cases()[std::get<0>(param.param)].Name) + "_" + Stacks()[std::get<1>(param.param)].Name;
    });

} // namespace
