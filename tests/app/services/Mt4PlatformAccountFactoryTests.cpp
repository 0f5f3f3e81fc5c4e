/*
 * Tests the factory that turns a stored account row, or a form for a preview, into an MT4 platform
 * object. Make builds a factory around a counting adapter source, so a test can tell whether an
 * adapter was asked for. The second test covers the small vault that holds a preview's typed
 * password, and the last one puts the state, platform, engine and session modules into one
 * container. Platform objects are only created and disposed, not connected.
 */
#include "SessionTestSupport.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"
#include "Norv/Vorerev/Credentials/CredentialsModule.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Platform.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace Norv::SessionTesting;
namespace Mt4 = Norv::Vorerev::Platforms::Mt4;
using Factory = Svc::Mt4PlatformAccountFactory;

class Mt4PlatformAccountFactoryTests : public ::testing::Test {
protected:
    Mt4PlatformAccountFactoryTests() {
        // Built in the constructor body because it needs the paths in m_folder and the clock,
        // which are ready by then.
        m_vault = std::make_shared<Norv::Vorerev::Credentials::CredentialVault>(
            (m_folder / "vault.db").string(),
            std::make_shared<Norv::Vorerev::Credentials::AesGcmDataProtector>((m_folder / "vault.key").string()), m_clock,
            Norv::Base::NullLogger());
    }
    // Runs before m_folder is destroyed, so the vault is shut down while its files still exist.
    ~Mt4PlatformAccountFactoryTests() override { m_vault->Dispose(); }

    Factory Make(bool withAdapter = true) {
        return Factory(
            [this, withAdapter]() -> std::shared_ptr<Mt4::IMt4Api> {
                // Counted before the null answer, so a source without an adapter is counted too.
                // The lambda holds this, so a factory must not outlive the fixture.
                ++m_adapters;
                if (!withAdapter) return nullptr;
                return std::make_shared<Mt4::Mt4ApiAdapter>(m_clock, Norv::Base::NullLogger());
            },
            m_vault, std::make_shared<const Mt4::Mt4PlatformOptions>(), m_clock, Norv::Base::NullLogger());
    }
    static Repos::BrokerAccountRecord Record(std::string platform) {
        Repos::BrokerAccountRecord record;
        record.Id = "acc-1";
        record.Platform = std::move(platform);
        record.Server = "Broker-Live";
        record.ServerAddress = "10.0.0.1:443";
        record.ServerAddressesJson = R"(["10.0.0.2:443"])";
        record.Login = "5001";
        return record;
    }

    Norv::Testing::TempDir m_folder{"norv-factory"};
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    std::shared_ptr<Norv::Vorerev::Credentials::CredentialVault> m_vault;
    std::atomic<int> m_adapters{0};
};

TEST_F(Mt4PlatformAccountFactoryTests, OnlyMt4InAnyLetterCaseIsAcceptedAndEachObjectGetsItsOwnAdapter) {
    auto factory = Make();
    std::shared_ptr<Abs::IPlatformApi> first;
    for (const char* platform : {"mt4", "MT4", "Mt4"}) {
        const auto made = factory.Create(Record(platform));
        ASSERT_NE(std::dynamic_pointer_cast<Mt4::Mt4Platform>(made), nullptr) << platform;
        EXPECT_EQ(made->AccountId(), AccountId("acc-1"));
        EXPECT_EQ(made->State(), Abs::PlatformConnectionState::Disconnected) << "nothing connects here";
        // first still owns the object of the previous round, so a new one cannot land on the same
        // address and fail this check by chance.
        EXPECT_NE(made, first);
        first = made;
    }
    EXPECT_EQ(m_adapters.load(), 3);

    // Only letter case is forgiven: "mt4 " with its trailing blank is refused like an unknown
    // name, and the message quotes the text as given.
    for (const char* platform : {"mt5", "", "mt4 "}) {
        try {
            factory.Create(Record(platform));
            ADD_FAILURE() << platform;
        } catch (const Norv::Vorerev::Core::PlatformException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unsupported platform '") + platform + "'.");
        }
        // A preview has to pass the same platform check as a stored account.
        auto form = Form("Srv", "1");
        form.Platform = platform;
        EXPECT_THROW(factory.CreatePreview("p", form, "pw"), Norv::Vorerev::Core::PlatformException) << platform;
    }
    EXPECT_EQ(m_adapters.load(), 3) << "a refused platform asks for no adapter";

    // The source answers null here, and Create must report that itself instead of building a
    // platform without an adapter.
    try {
        Make(false).Create(Record("mt4"));
        FAIL() << "no adapter";
    } catch (const Norv::Vorerev::Core::PlatformException& e) {
        EXPECT_STREQ(e.what(), "No MT4 API adapter is registered.");
    }
}

// The key is "broker." plus the preview id plus ".password". It is compared exactly, so another id
// or a change of letter case finds nothing.
TEST_F(Mt4PlatformAccountFactoryTests, ThePreviewVaultAnswersOnlyItsOwnKeyAndNeverStores) {
    Factory::InlineCredentialVault vault("prev-1", "typed pw");
    EXPECT_EQ(vault.Key(), "broker.prev-1.password");
    EXPECT_EQ(vault.Get("broker.prev-1.password"), "typed pw");
    for (const char* other : {"broker.prev-2.password", "BROKER.prev-1.password", "broker.prev-1.Password", ""}) {
        EXPECT_EQ(vault.Get(other), std::nullopt) << other;
    }
    // Set throws while Delete is quietly ignored, so the password is still there afterwards.
    EXPECT_THROW(vault.Set("broker.prev-1.password", "x"), Norv::Base::NotSupportedException);
    vault.Delete("broker.prev-1.password");
    EXPECT_EQ(vault.Get("broker.prev-1.password"), "typed pw");
    // A stop that was already requested wins even for the vault's own key.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(vault.Get("broker.prev-1.password", stop.get_token()), Norv::Base::OperationCanceledException);

    // An empty password is still an answer, distinct from the nullopt that a foreign key gets.
    Factory::InlineCredentialVault empty("prev-3", "");
    EXPECT_EQ(empty.Get("broker.prev-3.password"), std::string());
}

TEST_F(Mt4PlatformAccountFactoryTests, TheModuleRegistersOneSessionOverTheContainersServices) {
    Norv::Base::ServiceCollection services;
    const Norv::Base::Configuration configuration;
    // The test supplies the clock, vault, audit log, alerts and translator as ready instances; the
    // modules added below register the rest.
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(m_clock);
    services.AddSingletonInstance<Norv::Vorerev::Credentials::ICredentialVault>(m_vault);
    services.AddSingletonInstance<Svc::Logging::IAuditLog>(std::make_shared<RecordingAuditLog>());
    services.AddSingletonInstance<Dialogs::IModalAlertService>(std::make_shared<RecordingModalAlerts>());
    services.AddSingletonInstance<Norv::Vorerev::App::ITranslator>(std::make_shared<Norv::Testing::FakeTranslator>());
    Norv::Vorerev::State::AddStateModule(services, configuration);
    Norv::Vorerev::Platforms::Mt4::AddMt4PlatformModule(services, configuration);
    Norv::Vorerev::Engine::AddEngineModule(services);
    Svc::AddSessionServicesModule(services, configuration);
    const auto provider = services.BuildServiceProvider();

    const auto session = provider->GetRequiredService<Svc::IGlobalSession>();
    // Interface and class must resolve to one object, or callers would see different sessions
    // depending on the type they ask for.
    EXPECT_EQ(session.get(), provider->GetRequiredService<Svc::GlobalSession>().get());
    EXPECT_EQ(session->StrategyHost(), provider->GetRequiredService<Norv::Vorerev::Engine::IStrategyHost>());
    EXPECT_NE(session->HedgingDefaultsProvider(), nullptr);
    const auto factory = provider->GetRequiredService<Svc::IPlatformAccountFactory>();
    const auto a = factory->Create(Record("mt4"));
    const auto b = factory->Create(Record("mt4"));
    // The factory is shared but its products are not: the same record gives a new object on each
    // call.
    EXPECT_NE(a, b);
    EXPECT_NE(provider->GetRequiredService<Svc::IAccountGuard>(), nullptr);
    // The test holds the objects made by Create, so it disposes them while the container's
    // services still exist.
    a->Dispose();
    b->Dispose();
    provider->Dispose();
}

} // namespace
