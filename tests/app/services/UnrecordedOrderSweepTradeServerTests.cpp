// The sweep for orders the ledger does not know, against two simulated trade servers on loopback:
// the real session binding MetaTrader 4 platform objects, the real host and ledger (a database
// file), and orders placed by hand at a server as the account's owner would from a terminal of
// their own. Each "start" is a new program over the same folder.

#include "../../e2e/E2eFixture.h"

#include "ParkedInstanceTestSupport.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Ledger/UnrecordedOrderSweep.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace E2e = Norv::E2eTesting;
namespace Mt4 = Norv::Vorerev::Platforms::Mt4;
using namespace Norv::ParkedTesting;
using Engine::StrategyInstanceStatus;

// One run of the program over the folder: its ledger opening (check and copy inside it), its
// session, host and sweep; gone at its end as at an exit.
struct Program {
    Program(const std::filesystem::path& folder, std::shared_ptr<Base::ManualTimeProvider> clock) : Clock(clock) {
        Vorerev::State::StateDbEnvironment environment;
        environment.Clock = clock;
        environment.CheckInsideOpening = true;
        Db = std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, (folder / "state.db").string(),
                                                       nullptr, std::move(environment));
        Instances = std::make_shared<Repos::StrategyInstancesRepository>(Db);
        Sets = std::make_shared<Repos::ExecutionSetsRepository>(Db);
        Orders = std::make_shared<Repos::OrdersRepository>(Db);
        Events = std::make_shared<Repos::StrategyEventsRepository>(Db);
        Vault = std::make_shared<Vorerev::Credentials::CredentialVault>(
            (folder / "vault.db").string(),
            std::make_shared<Vorerev::Credentials::AesGcmDataProtector>((folder / "vault.key").string()), clock,
            Base::NullLogger());
        Host = std::make_shared<Engine::StrategyHost>(Instances, Events, Sets, Orders, StrategyEvents, clock,
                                                      std::make_shared<Base::LoggerFactory>());
        auto factory = std::make_shared<Svc::Mt4PlatformAccountFactory>(
            [clock] { return std::make_shared<Mt4::Mt4ApiAdapter>(clock, Base::NullLogger()); }, Vault,
            std::make_shared<const Mt4::Mt4PlatformOptions>(), clock, Base::NullLogger());
        Session = std::make_shared<Svc::GlobalSession>(
            std::make_shared<Repos::BrokerAccountsRepository>(Db), std::make_shared<Repos::StrategyTemplatesRepository>(Db),
            Vault, factory, Host, StrategyEvents, std::make_shared<Svc::HedgingDefaultsProvider>(), clock,
            std::make_shared<RecordingAuditLog>(nullptr), std::make_shared<ScriptedAccountGuard>(),
            std::make_shared<RecordingModalAlerts>(), std::make_shared<Norv::Testing::FakeTranslator>(),
            Base::NullLogger());
        Sweep = std::make_shared<Svc::UnrecordedOrderSweep>(Session, Orders, clock, Base::NullLogger());
    }
    ~Program() {
        Sweep->Stop();
        Session->Dispose();
        Host->Dispose();
        Db->Dispose();
        Vault->Dispose();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::shared_ptr<Abs::IPlatformApi> Account(const Vorerev::Core::AccountId& id) const { return Session->GetAccountApi(id); }
    bool BothConnected(const Vorerev::Core::AccountId& a, const Vorerev::Core::AccountId& b) const {
        const auto connected = [&](const Vorerev::Core::AccountId& id) {
            const auto platform = Account(id);
            return platform && platform->State() == Abs::PlatformConnectionState::Connected;
        };
        return connected(a) && connected(b);
    }

    std::shared_ptr<Base::ManualTimeProvider> Clock;
    std::shared_ptr<Engine::StrategyEvents> StrategyEvents = std::make_shared<Engine::StrategyEvents>();
    std::shared_ptr<Vorerev::State::StateDb> Db;
    std::shared_ptr<Repos::StrategyInstancesRepository> Instances;
    std::shared_ptr<Repos::ExecutionSetsRepository> Sets;
    std::shared_ptr<Repos::OrdersRepository> Orders;
    std::shared_ptr<Repos::StrategyEventsRepository> Events;
    std::shared_ptr<Vorerev::Credentials::CredentialVault> Vault;
    std::shared_ptr<Engine::StrategyHost> Host;
    std::shared_ptr<Svc::GlobalSession> Session;
    std::shared_ptr<Svc::UnrecordedOrderSweep> Sweep;
};

class UnrecordedOrderSweepTradeServerTests : public ::testing::Test {
protected:
    UnrecordedOrderSweepTradeServerTests()
        : m_serverClock(std::make_shared<Base::ManualTimeProvider>(E2e::Start)),
          m_brokerA("Sim-Broker-A", 5001, "pw-A-7c1f", 0, TimeSpan::Zero(), m_serverClock),
          m_brokerB("Sim-Broker-B", 6001, "pw-B-93d2", E2e::OffsetPoints, TimeSpan::Zero(), m_serverClock),
          Clock(std::make_shared<Base::ManualTimeProvider>(E2e::Start)), Folder("norv-unrecorded-orders") {
        Vorerev::Engine::UnrecordedBrokerOrders::Forget();
        Flat();
    }
    ~UnrecordedOrderSweepTradeServerTests() override { Vorerev::Engine::UnrecordedBrokerOrders::Forget(); }

    static Vorerev::Core::AccountConfig FormOf(const E2e::SimBroker& broker) {
        Vorerev::Core::AccountConfig form;
        form.Name = broker.Name;
        form.Platform = "mt4";
        form.Server = broker.Name;
        form.Login = std::to_string(broker.Login);
        form.ServerAddress = broker.Address();
        return form;
    }
    void Flat() {
        m_brokerA.Quote(D("2000.00"), D("2000.10"));
        m_brokerB.Quote(D("2000.00"), D("2000.10"));
    }
    void Cross() {
        m_brokerA.Quote(D("1999.90"), D("2000.00"));
        m_brokerB.Quote(D("2000.50"), D("2000.60"));
    }
    // Places a market order by hand at the broker; its ticket.
    static std::string PlaceByHand(E2e::SimBroker& broker, const char* side, const char* lots) {
        const auto answer = broker.Server->Control(
            {{"op", "placeOrder"}, {"login", broker.Login}, {"symbol", E2e::Symbol}, {"side", side}, {"lots", lots}});
        return std::to_string(answer.at("ticket").get<long long>());
    }
    static std::vector<std::string> Listed(const Vorerev::Core::AccountId& account) {
        std::vector<std::string> tickets;
        for (const auto& order : Vorerev::Engine::UnrecordedBrokerOrders::Of(account)) tickets.push_back(order.Ticket.ToString());
        std::sort(tickets.begin(), tickets.end());
        return tickets;
    }
    // Moves the program's clock in steps (its reconnect waits run on it) until the condition holds.
    bool Drive(const std::function<bool()>& condition) {
        for (int i = 0; i < 240; ++i) {
            if (Eventually(condition, std::chrono::milliseconds(50))) return true;
            Clock->Advance(TimeSpan::FromMilliseconds(500));
        }
        return condition();
    }
    // The first start: both accounts bound and connected.
    void BindBoth(Program& program) {
        program.Session->Initialize();
        m_a = program.Session->AddAccount(FormOf(m_brokerA), m_brokerA.Password)->AccountId();
        m_b = program.Session->AddAccount(FormOf(m_brokerB), m_brokerB.Password)->AccountId();
        ASSERT_TRUE(Eventually([&] { return program.BothConnected(m_a, m_b); }, std::chrono::seconds(60)));
    }
    // A later start: the bound accounts load from the ledger and connect by themselves.
    void StartAgain(Program& program) {
        program.Session->Initialize();
        program.Sweep->Start();
        program.Session->WaitForAutoConnect();
        ASSERT_TRUE(Eventually([&] { return program.BothConnected(m_a, m_b); }, std::chrono::seconds(60)));
        ASSERT_TRUE(program.Sweep->WaitIdle(std::chrono::seconds(30)));
    }
    // Opens one set of an instance across both servers and detaches it: both legs in the ledger.
    void OpenASetAndDetach(Program& program) {
        auto config = E2e::E2eConfig();
        config.Accounts->A->AccountInstanceId = m_a.ToString();
        config.Accounts->B->AccountInstanceId = m_b.ToString();
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{program.Account(m_a), program.Account(m_b)});
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
        request.DisplayName = "Gold across two brokers";
        program.Session->StartHedgingStrategy(request);
        ASSERT_TRUE(Eventually([&] { return program.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
        Cross();
        ASSERT_TRUE(Eventually([&] {
            return m_brokerA.OpenOrders().size() == 1 && m_brokerB.OpenOrders().size() == 1 &&
                   program.Orders->ListOpenByAccount(m_a).size() == 1 && program.Orders->ListOpenByAccount(m_b).size() == 1 &&
                   program.Orders->ListOpenByAccount(m_a).front().PlatformOrderId &&
                   program.Orders->ListOpenByAccount(m_b).front().PlatformOrderId;
        }, std::chrono::seconds(60)));
        program.Session->DetachStrategy();
        Flat();
    }

    std::shared_ptr<Base::ManualTimeProvider> m_serverClock;
    E2e::SimBroker m_brokerA;
    E2e::SimBroker m_brokerB;
    std::shared_ptr<Base::ManualTimeProvider> Clock;
    Norv::Testing::TempDir Folder;
    Vorerev::Core::AccountId m_a, m_b;
};

// After a restart, an order placed by hand at A is listed on A with its ticket, symbol, side and
// lots; the instance's own legs, which the ledger holds, are listed nowhere; nothing is closed.
// A reconnect sweeps again: once the owner closed nothing, the order is still listed, and a second
// order placed while the link was down joins it.
TEST_F(UnrecordedOrderSweepTradeServerTests, ASweepAfterARestartShowsAnOrderPlacedByHandAndClosesNothing) {
    Norv::Testing::RunWithDeadline(
        [&] {
            {
                Program first(Folder.Path(), Clock);
                BindBoth(first);
                OpenASetAndDetach(first);
            }
            const std::string hand = PlaceByHand(m_brokerA, "sell", "0.30");
            ASSERT_EQ(m_brokerA.OpenOrders().size(), 2U);

            Program second(Folder.Path(), Clock);
            StartAgain(second);
            EXPECT_EQ(Listed(m_a), std::vector<std::string>{hand});
            EXPECT_TRUE(Listed(m_b).empty()) << "the leg the ledger holds is not listed";
            const auto shown = Vorerev::Engine::UnrecordedBrokerOrders::Of(m_a).at(0);
            EXPECT_EQ(shown.Account, m_a);
            EXPECT_EQ(shown.Symbol, Vorerev::Core::Symbol(E2e::Symbol));
            EXPECT_EQ(shown.Side, Abs::OrderSide::Sell);
            EXPECT_EQ(shown.Lots, D("0.30"));

            // The link to A drops; a second order is placed meanwhile; A's return sweeps again.
            m_brokerA.Server->DropConnections();
            const std::string more = PlaceByHand(m_brokerA, "buy", "0.10");
            ASSERT_TRUE(Drive([&] { return Listed(m_a).size() == 2; }));
            std::vector<std::string> both{hand, more};
            std::sort(both.begin(), both.end());
            EXPECT_EQ(Listed(m_a), both);

            EXPECT_EQ(m_brokerA.OpenOrders().size(), 3U) << "nothing listed is ever closed";
            EXPECT_EQ(m_brokerB.OpenOrders().size(), 1U);
            EXPECT_TRUE(m_brokerA.ClosedOrders().empty());
            EXPECT_TRUE(m_brokerB.ClosedOrders().empty());
        },
        std::chrono::seconds(240));
}

// The ledger is damaged between two starts and the opening puts the start-up copy in its place, a
// copy taken before the set opened: both legs the program opened are then orders the ledger does
// not hold, and the first sweep lists them, with the order placed by hand, and closes none.
TEST_F(UnrecordedOrderSweepTradeServerTests, ASweepAfterARestoreShowsTheOrdersTheCopyLacksAndClosesNothing) {
    Norv::Testing::RunWithDeadline(
        [&] {
            {
                Program first(Folder.Path(), Clock);
                BindBoth(first);
            }
            {
                // This start's copy holds the bound accounts and nothing of the set opened next.
                Program second(Folder.Path(), Clock);
                StartAgain(second);
                OpenASetAndDetach(second);
            }
            const auto legA = m_brokerA.OpenOrders().begin()->first;
            const auto legB = m_brokerB.OpenOrders().begin()->first;
            const std::string hand = PlaceByHand(m_brokerB, "buy", "0.20");
            {
                // The file's header overwritten: SQLite calls it no database.
                std::fstream file(Folder.Path() / "state.db", std::ios::in | std::ios::out | std::ios::binary);
                file.write(std::string(100, '\x5a').data(), 100);
            }

            Program third(Folder.Path(), Clock);
            StartAgain(third);
            const auto notice = third.Db->TakeRecoveryNotice();
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->What, Vorerev::State::StateRecoveryNotice::Outcome::RestoredFromCopy);
            EXPECT_EQ(Listed(m_a), std::vector<std::string>{legA});
            std::vector<std::string> onB{legB, hand};
            std::sort(onB.begin(), onB.end());
            EXPECT_EQ(Listed(m_b), onB);
            EXPECT_EQ(m_brokerA.OpenOrders().size(), 1U);
            EXPECT_EQ(m_brokerB.OpenOrders().size(), 2U);
            EXPECT_TRUE(m_brokerA.ClosedOrders().empty());
            EXPECT_TRUE(m_brokerB.ClosedOrders().empty());
        },
        std::chrono::seconds(240));
}

} // namespace
