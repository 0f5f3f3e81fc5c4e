// The session against two simulated trade servers on loopback: real MetaTrader 4 platform
// objects made by the real factory, the vault holding the passwords, the real host.

#include "../../e2e/E2eFixture.h"

#include "SessionTestSupport.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace E2e = Norv::E2eTesting;
using namespace Norv::SessionTesting;
namespace Mt4 = Norv::Vorerev::Platforms::Mt4;

// Each test gets two simulated brokers on one manual server clock and one rig with the stores, the
// vault and the host. Sessions come from MakeSession over that same rig, so what one session
// stores is there for the next.
class GlobalSessionTradeServerTests : public ::testing::Test {
protected:
    // The body runs after all members exist, so it may read the clock and the vault out of m_rig.
    GlobalSessionTradeServerTests()
        : m_serverClock(std::make_shared<Norv::Base::ManualTimeProvider>(E2e::Start)),
          m_brokerA("Sim-Broker-A", 5001, "pw-A-7c1f", 0, TimeSpan::Zero(), m_serverClock),
          m_brokerB("Sim-Broker-B", 6001, "pw-B-93d2", E2e::OffsetPoints, TimeSpan::Zero(), m_serverClock) {
        // The local copy lets the adapter lambda hold the clock itself instead of reaching it
        // through the fixture's this pointer.
        auto clock = m_rig.Clock;
        // The factory is given a callable, not an adapter, so each call yields a separate
        // Mt4ApiAdapter on the rig's clock.
        m_factory = std::make_shared<Svc::Mt4PlatformAccountFactory>(
            [clock] { return std::make_shared<Mt4::Mt4ApiAdapter>(clock, Norv::Base::NullLogger()); }, m_rig.Vault,
            std::make_shared<const Mt4::Mt4PlatformOptions>(), clock, Norv::Base::NullLogger());
    }

    // Two sessions made here share accounts, passwords, host, audit and the step log; only the
    // session object is new. That is how the test imitates a restart.
    std::shared_ptr<Svc::GlobalSession> MakeSession() {
        return std::make_shared<Svc::GlobalSession>(m_rig.BrokerAccounts, m_rig.Templates, m_rig.Vault, m_factory,
                                                    m_rig.Host, m_rig.Events,
                                                    std::make_shared<Svc::HedgingDefaultsProvider>(), m_rig.Clock,
                                                    m_rig.Audit, m_rig.Guard, m_rig.Modal, m_rig.Translator, m_rig.Log);
    }
    // The password is left out of the form on purpose: callers pass it as a separate argument.
    static AccountConfig FormOf(const E2e::SimBroker& broker) {
        AccountConfig form;
        form.Name = broker.Name;
        form.Platform = "mt4";
        form.Server = broker.Name;
        form.Login = std::to_string(broker.Login);
        form.ServerAddress = broker.Address();
        return form;
    }
    static bool Connected(const std::shared_ptr<Abs::IPlatformApi>& platform) {
        return platform->State() == Abs::PlatformConnectionState::Connected;
    }

    // Members are built in this order. The clock must stand before the brokers, whose constructors
    // receive it.
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_serverClock;
    E2e::SimBroker m_brokerA;
    E2e::SimBroker m_brokerB;
    SessionRig m_rig;
    std::shared_ptr<Svc::Mt4PlatformAccountFactory> m_factory;
};

TEST_F(GlobalSessionTradeServerTests, BindConnectPreviewStartAndResetAgainstTwoServers) {
    // An ASSERT inside this lambda returns from the lambda only, which skips the rest of the
    // scenario.
    Norv::Testing::RunWithDeadline([&] {
        // Bind both accounts; only the vault keeps the passwords.
        auto binding = MakeSession();
        binding->Initialize();
        const auto a = binding->AddAccount(FormOf(m_brokerA), m_brokerA.Password);
        const auto b = binding->AddAccount(FormOf(m_brokerB), m_brokerB.Password);
        // Connection is polled for, not assumed, once AddAccount has returned.
        ASSERT_TRUE(Eventually([&] { return Connected(a) && Connected(b); }, std::chrono::seconds(60)));
        // The ids are kept as text because they outlive this session: they look up the vault
        // entries here and name the strategy's accounts after the restart.
        const std::string idA = a->AccountId().ToString(), idB = b->AccountId().ToString();
        EXPECT_EQ(m_rig.Password(idA), m_brokerA.Password);
        EXPECT_EQ(m_rig.Password(idB), m_brokerB.Password);
        // A preview with the right password works even though account A is already bound.
        EXPECT_EQ(binding->TryConnectPreview(FormOf(m_brokerA), m_brokerA.Password).Info.Leverage, 100);

        // A wrong password at a test connection leaves no trace.
        const auto auditBefore = m_rig.Audit->Events().size();
        EXPECT_ANY_THROW(binding->TryConnectPreview(FormOf(m_brokerB), "not-the-password"));
        // Stored rows, the session's list and the audit trail are checked separately, since a
        // failed preview could leak into one of them alone.
        EXPECT_EQ(m_rig.RowCount(), 2u);
        EXPECT_EQ(binding->Accounts().size(), 2u);
        EXPECT_EQ(m_rig.Audit->Events().size(), auditBefore);
        // Dispose closes the connections but must keep rows and passwords, which the next session
        // loads.
        binding->Dispose();
        EXPECT_FALSE(Connected(a));

        // The next run loads both and connects them with the stored passwords.
        auto session = MakeSession();
        session->Initialize();
        // Waiting here lets the connection checks below read the state once, without polling.
        session->WaitForAutoConnect();
        const auto accounts = session->Accounts();
        ASSERT_EQ(accounts.size(), 2u);
        EXPECT_TRUE(Connected(accounts[0]));
        EXPECT_TRUE(Connected(accounts[1]));

        // Start through the gateway, then reset: the instance is detached before any account goes.
        for (const auto& platform : accounts) {
            // Release is called on the temporary subscription so that the handler keeps recording
            // until the reset further down.
            platform->ConnectionStates()
                .Subscribe([this, id = platform->AccountId().ToString()](const Abs::PlatformConnectionState& state) {
                    if (state == Abs::PlatformConnectionState::Disconnected) m_rig.Steps.Add("disconnected " + id);
                })
                .Release();
        }
        // The subscription is held in a local so that it still listens while Reset runs.
        auto lifecycle = m_rig.Events->LifecycleEvents().Subscribe([this](const Engine::StrategyLifecycleEvent& e) {
            if (std::holds_alternative<Engine::StrategyLifecycleEvent::Detached>(e.Get())) m_rig.Steps.Add("host detached");
        });
        auto config = E2e::E2eConfig();
        // These ids tie the two legs to the accounts bound above, so they must be set before the
        // config is copied into the request and serialized.
        config.Accounts->A->AccountInstanceId = idA;
        config.Accounts->B->AccountInstanceId = idB;
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(accounts);
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
        request.DisplayName = "Gold across two brokers";
        const auto instanceId = session->StartHedgingStrategy(request);
        EXPECT_TRUE(m_rig.Host->IsRunning());

        session->Reset();

        // One copy of the log serves all searches below, so their iterators belong to the same
        // range.
        const auto steps = m_rig.Steps.Steps();
        // This audit line splits the log in two. An expected log reads: host detached, the audit
        // line, then two disconnected entries.
        const auto detached = std::find(steps.begin(), steps.end(), "audit strategy.detached reason=session_teardown");
        ASSERT_NE(detached, steps.end());
        // The search covers only the steps before the audit line and returns its end, detached, on
        // a miss; a different result proves the host came first.
        EXPECT_NE(std::find(steps.begin(), detached, "host detached"), detached);
        EXPECT_EQ(std::count_if(steps.begin(), detached, [](const std::string& s) { return s.starts_with("disconnected"); }), 0);
        EXPECT_EQ(std::count_if(detached, steps.end(), [](const std::string& s) { return s.starts_with("disconnected"); }), 2);
        // Teardown detaches the instance without ending it: its stored lifecycle stays Live.
        EXPECT_EQ(m_rig.Instances->GetById(instanceId)->Lifecycle, "Live");
        EXPECT_FALSE(Connected(accounts[0]));
        session->Dispose();
    }, std::chrono::seconds(60));
}

} // namespace
