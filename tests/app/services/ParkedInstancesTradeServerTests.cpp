// Parked instances against two simulated trade servers on loopback: the real session binding
// MetaTrader 4 platform objects through the real factory, the real host and ledger (a database
// file), the end guard and the resume coordinator as the Strategies screen calls them, and the
// scripted modal standing in for the user.

#include "../../e2e/E2eFixture.h"

#include "ParkedInstanceTestSupport.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"

#include <gtest/gtest.h>

namespace {

namespace E2e = Norv::E2eTesting;
namespace Mt4 = Norv::Vorerev::Platforms::Mt4;
using namespace Norv::ParkedTesting;
using Engine::StrategyInstanceStatus;

// Fixture that joins real session, host, ledger and adapter objects to two simulated brokers, so
// each outcome can be checked twice: in the servers' books and in the database rows. A test first
// calls SignInAndConnectBoth, which sets m_a and m_b, and then StartHedgedThenDetach, which leaves
// one open order at each broker and a parked instance in the ledger. From there it calls Guard to
// end the instance or Coordinator to resume it. Quotes move only through the market helpers, and
// the program's time only through Drive.
class ParkedInstancesTradeServerTests : public ::testing::Test {
protected:
    // Members are built in declaration order, whatever the order of this list. Steps is missing
    // here but is declared ahead of Rows, GuardLog and ResumeLog, so it already exists when they
    // receive it.
    ParkedInstancesTradeServerTests()
        : m_serverClock(std::make_shared<Base::ManualTimeProvider>(E2e::Start)),
          m_brokerA("Sim-Broker-A", 5001, "pw-A-7c1f", 0, TimeSpan::Zero(), m_serverClock),
          m_brokerB("Sim-Broker-B", 6001, "pw-B-93d2", E2e::OffsetPoints, TimeSpan::Zero(), m_serverClock),
          Clock(std::make_shared<Base::ManualTimeProvider>(E2e::Start)),
          Folder("norv-parked-servers"),
          Modal(std::make_shared<Norv::Testing::ScriptedModalAlerts>()),
          Rows(std::make_shared<RecordingInstanceRows>(Steps)),
          GuardLog(std::make_shared<TimelineLogger>("Norv.Vorerev.App.Services.InstanceEndGuard", Steps)),
          ResumeLog(std::make_shared<TimelineLogger>("Norv.Vorerev.App.Services.InstanceResumeCoordinator", Steps)) {
        Vorerev::State::StateDbEnvironment environment;
        // The clock has to be in the environment before the move into StateDb below, so that the
        // database runs on the same manual time as the host and session.
        environment.Clock = Clock;
        Db = std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, (Folder / "state.db").string(),
                                                       nullptr, std::move(environment));
        Instances = std::make_shared<Repos::StrategyInstancesRepository>(Db);
        Sets = std::make_shared<Repos::ExecutionSetsRepository>(Db);
        Orders = std::make_shared<Repos::OrdersRepository>(Db);
        Events = std::make_shared<Repos::StrategyEventsRepository>(Db);
        Vault = std::make_shared<Vorerev::Credentials::CredentialVault>(
            (Folder / "vault.db").string(),
            std::make_shared<Vorerev::Credentials::AesGcmDataProtector>((Folder / "vault.key").string()), Clock,
            Base::NullLogger());
        Host = std::make_shared<Engine::StrategyHost>(Instances, Events, Sets, Orders, StrategyEvents, Clock,
                                                      std::make_shared<Base::LoggerFactory>());
        // A local copy lets the factory lambda hold the clock by shared pointer; naming the member
        // inside it would capture this instead. Each call of the lambda makes a new adapter, so
        // the accounts do not share one.
        auto clock = Clock;
        auto factory = std::make_shared<Svc::Mt4PlatformAccountFactory>(
            [clock] { return std::make_shared<Mt4::Mt4ApiAdapter>(clock, Base::NullLogger()); }, Vault,
            std::make_shared<const Mt4::Mt4PlatformOptions>(), clock, Base::NullLogger());
        // Session shares Host, Vault and StrategyEvents with the rest of the fixture, but gets a
        // modal recorder of its own. Modal is therefore handed only to the guard and the
        // coordinator, and counting its requests measures what those two asked.
        Session = std::make_shared<Svc::GlobalSession>(
            std::make_shared<Repos::BrokerAccountsRepository>(Db), std::make_shared<Repos::StrategyTemplatesRepository>(Db),
            Vault, factory, Host, StrategyEvents, std::make_shared<Svc::HedgingDefaultsProvider>(), Clock,
            std::make_shared<RecordingAuditLog>(&Steps), std::make_shared<ScriptedAccountGuard>(),
            std::make_shared<RecordingModalAlerts>(), std::make_shared<Norv::Testing::FakeTranslator>(),
            Base::NullLogger());
        // Guard and Coordinator both receive this settings object, so the language is fixed here
        // rather than left to its default.
        Settings->SetLanguage(App::AppLanguage::English);
        // The guard and its leg closer work on the same repositories and the same Session as the
        // tests, so what they write can be read back directly through Orders and Instances.
        Guard = std::make_shared<Svc::InstanceEndGuard>(
            Instances, Orders, Events, Session,
            std::make_shared<Svc::InstanceLegCloser>(Instances, Sets, Orders, Events, Session, Clock, Base::NullLogger()),
            Modal, Rows, Settings, Clock, GuardLog);
        Coordinator = std::make_shared<Svc::InstanceResumeCoordinator>(Instances, Sets, Orders, Session, Host, Modal,
                                                                       Rows, Settings, Clock, ResumeLog);
    }
    // Disposal runs from the users to the stores: Session drives Host, and Host writes through
    // repositories that sit on Db, so the database and the vault go last.
    ~ParkedInstancesTradeServerTests() override {
        Session->Dispose();
        Host->Dispose();
        Db->Dispose();
        Vault->Dispose();
    }

    // The password is not part of the form; it is passed to AddAccount as a separate argument.
    static Vorerev::Core::AccountConfig FormOf(const E2e::SimBroker& broker) {
        Vorerev::Core::AccountConfig form;
        form.Name = broker.Name;
        form.Platform = "mt4";
        form.Server = broker.Name;
        form.Login = std::to_string(broker.Login);
        form.ServerAddress = broker.Address();
        return form;
    }

    // ---- the market, as the e2e scenarios make it
    void Flat() {
        m_brokerA.Quote(D("2000.00"), D("2000.10"));
        m_brokerB.Quote(D("2000.00"), D("2000.10"));
    }
    // Buying A at 2000.00 and selling B at 2000.50: 50 points of basis, inside the band.
    void Cross() {
        m_brokerA.Quote(D("1999.90"), D("2000.00"));
        m_brokerB.Quote(D("2000.50"), D("2000.60"));
    }
    // A is marked at 2001.00 (+10 on the bought leg), B at 2000.50 (0 on the sold leg).
    void Profitable() {
        m_brokerA.Quote(D("2001.00"), D("2001.10"));
        m_brokerB.Quote(D("2000.40"), D("2000.50"));
    }
    // Both checks read the servers' open orders and not the ledger, so a test can tell a real
    // close from one that was only recorded.
    bool BothBooksFlat() { return m_brokerA.OpenOrders().empty() && m_brokerB.OpenOrders().empty(); }
    bool BothBooksHoldOne() { return m_brokerA.OpenOrders().size() == 1 && m_brokerB.OpenOrders().size() == 1; }
    // The server gives the balance as text, and parsing it straight into a Decimal keeps
    // differences such as -1.00 exact for equality checks.
    Decimal Balance(const E2e::SimBroker& broker) {
        return D(broker.Server->AccountSnapshot(broker.Login).at("balance").get<std::string>());
    }
    bool SetHas(const std::string& setId, const std::string& kind) {
        for (const auto& row : Events->ListByExecutionSet(setId)) {
            if (row.Kind == kind) return true;
        }
        return false;
    }
    // Moves the clock in steps, the market ticking at every step, until the condition holds.
    bool Drive(const std::function<bool()>& condition) {
        for (int i = 0; i < 200; ++i) {
            if (condition()) return true;
            Clock->Advance(TimeSpan::FromMilliseconds(500));
            m_brokerA.Tick();
            m_brokerB.Tick();
            if (Eventually(condition, std::chrono::milliseconds(20))) return true;
        }
        return condition();
    }

    // Starts an instance through the gateway, opens its first set across both servers and
    // detaches it through the gateway: what a parked, hedged instance is.
    // The session started and both accounts bound and connected at their servers.
    bool SignInAndConnectBoth() {
        Session->Initialize();
        m_a = Session->AddAccount(FormOf(m_brokerA), m_brokerA.Password);
        m_b = Session->AddAccount(FormOf(m_brokerB), m_brokerB.Password);
        // Connecting finishes some time after AddAccount returns, so both states are polled
        // together. A false result means at least one account was not connected within 60 seconds,
        // and the tests stop there.
        return Eventually(
            [&] {
                return m_a->State() == Abs::PlatformConnectionState::Connected &&
                       m_b->State() == Abs::PlatformConnectionState::Connected;
            },
            std::chrono::seconds(60));
    }

    // Needs m_a and m_b connected and both books empty, because BothBooksHoldOne asks for exactly
    // one order at each server. Returns the instance id, from which the tests build the set id
    // (id-set-1) and the leg ids (id-set-1-A and id-set-1-B). Its checks are EXPECT because
    // gtest's ASSERT macros need a function returning void, so a failed step is reported and the
    // helper carries on.
    std::string StartHedgedThenDetach() {
        auto config = E2e::E2eConfig();
        config.Accounts->A->AccountInstanceId = m_a->AccountId().ToString();
        config.Accounts->B->AccountInstanceId = m_b->AccountId().ToString();
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{m_a, m_b});
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        // The snapshot is taken after the account ids are filled in, so the stored configuration
        // names the same two accounts as the live request.
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
        request.DisplayName = "Gold across two brokers";
        // An earlier run may have left the crossed quotes standing; levelling them first keeps the
        // new instance from starting straight into an entry gap.
        Flat();
        const auto id = Session->StartHedgingStrategy(request);
        EXPECT_TRUE(Eventually([&] { return Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
        // Once the instance is waiting, it is given level prices and then the gap, so the entry
        // comes from a change it sees while running.
        Flat();
        Cross();
        EXPECT_TRUE(Eventually([&] { return Host->CurrentStatus() == StrategyInstanceStatus::Hedging; }));
        // The Hedging status alone is not enough to detach on: this also waits for the order at
        // each server and for the opened event in the ledger, so the parked instance starts from a
        // fully recorded set.
        EXPECT_TRUE(Eventually([&] { return BothBooksHoldOne() && SetHas(id + "-set-1", "execution_set.opened"); }));
        Session->DetachStrategy();
        EXPECT_FALSE(Host->IsRunning());
        EXPECT_EQ(Instances->GetById(id)->Lifecycle, "Live");
        EXPECT_TRUE(BothBooksHoldOne()) << "a detach closes nothing at the brokers";
        return id;
    }

    // Declared ahead of the brokers because both take it in their constructors. It is separate
    // from Clock, though both begin at the same start time.
    std::shared_ptr<Base::ManualTimeProvider> m_serverClock;
    E2e::SimBroker m_brokerA;
    E2e::SimBroker m_brokerB;
    std::shared_ptr<Base::ManualTimeProvider> Clock;
    // Declared before Db and Vault, so it is destroyed after them and their files are released
    // before the folder object goes.
    Norv::Testing::TempDir Folder;
    Timeline Steps;
    std::shared_ptr<Norv::Testing::ScriptedModalAlerts> Modal;
    std::shared_ptr<App::AppSettingsViewModel> Settings = std::make_shared<App::AppSettingsViewModel>();
    std::shared_ptr<RecordingInstanceRows> Rows;
    std::shared_ptr<TimelineLogger> GuardLog;
    std::shared_ptr<TimelineLogger> ResumeLog;
    std::shared_ptr<Engine::StrategyEvents> StrategyEvents = std::make_shared<Engine::StrategyEvents>();
    std::shared_ptr<Vorerev::State::StateDb> Db;
    std::shared_ptr<Repos::StrategyInstancesRepository> Instances;
    std::shared_ptr<Repos::ExecutionSetsRepository> Sets;
    std::shared_ptr<Repos::OrdersRepository> Orders;
    std::shared_ptr<Repos::StrategyEventsRepository> Events;
    std::shared_ptr<Vorerev::Credentials::CredentialVault> Vault;
    std::shared_ptr<Engine::StrategyHost> Host;
    std::shared_ptr<Svc::GlobalSession> Session;
    std::shared_ptr<Svc::InstanceEndGuard> Guard;
    std::shared_ptr<Svc::InstanceResumeCoordinator> Coordinator;
    // Empty until SignInAndConnectBoth assigns them.
    std::shared_ptr<Abs::IPlatformApi> m_a, m_b;
};

TEST_F(ParkedInstancesTradeServerTests, ADetachedInstanceEndsFlatAtBothServersAndAnotherResumesAndClosesByItsRule) {
    // The body is a void lambda, so a failed ASSERT leaves only the lambda. The 90 second limit
    // leaves room for the sign-in wait of up to 60 seconds.
    Norv::Testing::RunWithDeadline(
        [&] {
            ASSERT_TRUE(SignInAndConnectBoth());

            // End with close-all: the user picks the first button.
            const auto first = StartHedgedThenDetach();
            // The orders and balances are copied before the end, since closed orders leave the
            // open book. The quotes do not move in between, so the profit marked now is also the
            // profit expected at the close.
            const auto openA = m_brokerA.OpenOrders().begin()->second;
            const auto openB = m_brokerB.OpenOrders().begin()->second;
            const Decimal balanceA = Balance(m_brokerA), balanceB = Balance(m_brokerB);
            // The answer must be in place before End, which asks its question and closes the legs
            // within the one call.
            Modal->Answer(Dialogs::ModalAlertResult::Primary);

            EXPECT_EQ(Guard->End(first), GuardedEndOutcome::EndedAfterCloseAll);

            EXPECT_TRUE(BothBooksFlat());
            // The expected close of one leg beside what its server reports; the balance change is
            // worked out after End has returned.
            struct Leg {
                std::string Id;
                Base::Decimal ClosePrice;  // the market the server closed at: bid for the buy, ask for the sell
                Base::Decimal ServerProfit;
                Base::Decimal BalanceChange;
            };
            for (const Leg& leg : {Leg{first + "-set-1-A", D("1999.90"), D(openA.at("profit").get<std::string>()),
                                       Balance(m_brokerA) - balanceA},
                                   Leg{first + "-set-1-B", D("2000.60"), D(openB.at("profit").get<std::string>()),
                                       Balance(m_brokerB) - balanceB}}) {
                SCOPED_TRACE(leg.Id);
                const auto order = Orders->GetById(leg.Id).value();
                EXPECT_EQ(order.Status, "Closed");
                EXPECT_TRUE(order.ClosedAt.has_value());
                EXPECT_EQ(order.ClosePrice, leg.ClosePrice);
                EXPECT_EQ(order.Profit, leg.ServerProfit);
                // A was bought at 2000.00 and closes at the bid of 1999.90; B was sold at 2000.50
                // and closes at the ask of 2000.60. Each loses 0.10 in price, and at 10 per 1.00
                // of price that is -1.00. The fixed figure also rules out a ledger and server that
                // agree only because both hold zero.
                EXPECT_EQ(order.Profit, D("-1.00"));
                EXPECT_EQ(leg.BalanceChange, D("-1.00")) << "what the server booked is what the ledger holds";
            }
            const auto ended = Instances->GetById(first).value();
            EXPECT_EQ(ended.Status, "Cancelled");
            EXPECT_EQ(ended.Lifecycle, "Ended");
            EXPECT_EQ(ended.EndReason, "user_end_close_all");
            EXPECT_EQ(GuardLog->Ids(), (std::vector<int>{3}));

            // Resume: the takeover proves both legs open at their servers, then the rule closes them.
            const auto second = StartHedgedThenDetach();
            // The first half already raised a prompt, so the count is compared before and after;
            // no change shows that the resume asked the user nothing.
            const auto before = Modal->Requests().size();

            EXPECT_EQ(Coordinator->Resume(second), InstanceResumeOutcome::Reattached);

            EXPECT_TRUE(ResumeLog->HasEvent(3, "Resume gate: instance " + second + " reattached (CleanIntact)."));
            EXPECT_EQ(Modal->Requests().size(), before);
            ASSERT_TRUE(Host->IsRunning());
            Profitable();
            // Finishing needs program time and fresh ticks, so this uses Drive and not a plain
            // wait.
            ASSERT_TRUE(Drive([&] { return Host->CurrentStatus() == StrategyInstanceStatus::Finished; }));
            // The host's status, the servers' books and the ledger event are separate signals, so
            // the last two are awaited before any row is read.
            ASSERT_TRUE(Eventually([&] { return BothBooksFlat() && SetHas(second + "-set-1", "execution_set.closed"); }));
            EXPECT_EQ(Sets->GetById(second + "-set-1").value().Status, "Closed");
            EXPECT_EQ(Sets->ListByInstance(second).size(), 1u) << "the resumed instance opened nothing new";
            const auto a = Orders->GetById(second + "-set-1-A").value();
            const auto b = Orders->GetById(second + "-set-1-B").value();
            EXPECT_EQ(a.ClosePrice, D("2001.00"));
            EXPECT_EQ(b.ClosePrice, D("2000.50"));
            // A gains 1.00 in price, from 2000.00 to the bid of 2001.00, which is 10; B is bought
            // back at 2000.50, the price it was sold at, which is 0.
            EXPECT_EQ(a.Profit, D("10"));
            EXPECT_EQ(b.Profit, D("0"));
            EXPECT_TRUE(Eventually([&] { return Instances->GetById(second)->Status == "Finished"; }));
        },
        std::chrono::seconds(90));
}

// While the program is away from a hedged instance, the user closes B at a terminal of their own.
// At the next start the gate reads both servers: B is gone, so its row is booked Closed with the
// figures of B's server's own record of the close (the history request), and the instance, its set
// now one-legged, stays parked for the user; A is left open as it is.
TEST_F(ParkedInstancesTradeServerTests, ALegClosedAtItsServerWhileTheProgramWasAwayIsBookedWithTheServersFigures) {
    Norv::Testing::RunWithDeadline(
        [&] {
            ASSERT_TRUE(SignInAndConnectBoth());
            const auto id = StartHedgedThenDetach();
            // The key of the open book is the server's ticket. It is kept to close exactly this
            // order and later to show that the ledger row still points to it.
            const std::string ticketB = m_brokerB.OpenOrders().begin()->first;
            const auto givenB = Orders->GetById(id + "-set-1-B").value();
            ASSERT_EQ(givenB.Status, "Opened");

            // The user's own close at the server; nothing of this program hears of it.
            m_brokerB.Quote(D("2000.20"), D("2000.30"));
            Abs::CloseOrderRequest byHand;
            byHand.OrderId = Vorerev::Core::OrderId(ticketB);
            byHand.Market = true;
            // The request goes straight to the platform object, past the guard, the leg closer and
            // the session, so no step of the test itself updates the ledger row.
            ASSERT_EQ(m_b->CloseOrder(byHand, {}).Status, Abs::CloseOrderStatus::Closed);
            ASSERT_TRUE(m_brokerB.OpenOrders().empty());
            const auto records = m_brokerB.ClosedOrders();
            // Exactly one record makes the front one certain to be B's close.
            ASSERT_EQ(records.size(), 1u);
            const auto& record = records.front();

            // No modal answer is scripted in this test; the outcome has to come from comparing the
            // ledger with the two servers.
            EXPECT_EQ(Coordinator->Resume(id), InstanceResumeOutcome::ParkedNeedsAttention);

            const auto b = Orders->GetById(id + "-set-1-B").value();
            EXPECT_EQ(b.Status, "Closed");
            EXPECT_EQ(b.PlatformOrderId, ticketB);
            // The fill price must survive the booking unchanged, while the close price, profit,
            // commission and swap are checked against the server's record instead of fixed
            // numbers.
            EXPECT_EQ(b.FilledPrice, givenB.FilledPrice);
            EXPECT_EQ(b.ClosePrice, D(record.at("closePrice").get<std::string>()));
            EXPECT_EQ(b.Profit, D(record.at("profit").get<std::string>()));
            EXPECT_EQ(b.Commission, D(record.at("commission").get<std::string>()));
            EXPECT_EQ(b.Swap, D(record.at("swap").get<std::string>()));
            EXPECT_EQ(Orders->GetById(id + "-set-1-A").value().Status, "Opened");
            EXPECT_EQ(m_brokerA.OpenOrders().size(), 1u) << "nothing is closed by the gate";
            EXPECT_FALSE(Host->IsRunning());
        },
        std::chrono::seconds(90));
}

} // namespace
