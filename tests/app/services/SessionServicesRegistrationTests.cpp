// The session services' module over the container's real modules: one registration per key
// service, each resolving to its real class, and a choice the composition root made first kept.

#include "SessionTestSupport.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountGuard.h"
#include "Norv/Vorerev/App/Services/Accounts/Mt4PlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Accounts/VorerevApiBrokerDirectory.h"
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include "../../backend/BackendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeindex>

namespace {

using namespace Norv::SessionTesting;
namespace Ws = Norv::Vorerev::Auth::Ws;
using Norv::Base::ServiceCollection;
using Norv::Base::ServiceProvider;

class ContainerFixture : public ::testing::Test {
protected:
    ContainerFixture() {
        auto options = std::make_shared<Norv::Vorerev::Auth::AuthOptions>();
        m_ws = std::make_shared<Ws::DesktopWsClient>(std::make_shared<Ws::ClientWebSocketTransportFactory>(),
                                                     std::make_shared<Ws::DesktopWsRuntimeConfig>(*options), options,
                                                     m_clock);
    }
    ~ContainerFixture() override {
        Norv::Vorerev::Auth::Testing::Await(m_ws->DisposeAsync());
        m_vault->Dispose();
    }

    // What the composition root puts in before the session services' module.
    void AddNeighbours(ServiceCollection& services) {
        const Norv::Base::Configuration configuration;
        services.AddSingletonInstance<Norv::Base::ITimeProvider>(m_clock);
        services.AddSingletonInstance<Norv::Vorerev::Credentials::ICredentialVault>(m_vault);
        services.AddSingletonInstance<Svc::Logging::IAuditLog>(std::make_shared<RecordingAuditLog>());
        services.AddSingletonInstance<Dialogs::IModalAlertService>(std::make_shared<RecordingModalAlerts>());
        services.AddSingletonInstance<Norv::Vorerev::App::ITranslator>(std::make_shared<Norv::Testing::FakeTranslator>());
        services.AddSingletonInstance<Ws::IDesktopWsClient>(m_ws);
        Norv::Vorerev::State::AddStateModule(services, configuration);
        Norv::Vorerev::Platforms::Mt4::AddMt4PlatformModule(services, configuration);
        Norv::Vorerev::Engine::AddEngineModule(services);
    }

    Norv::Testing::TempDir m_folder{"norv-session-registration"};
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    std::shared_ptr<Norv::Vorerev::Credentials::CredentialVault> m_vault =
        std::make_shared<Norv::Vorerev::Credentials::CredentialVault>(
            (m_folder / "vault.db").string(),
            std::make_shared<Norv::Vorerev::Credentials::AesGcmDataProtector>((m_folder / "vault.key").string()),
            m_clock, Norv::Base::NullLogger());
    std::shared_ptr<Ws::IDesktopWsClient> m_ws;
};

struct KeyService {
    const char* Name;
    std::function<std::size_t(const ServiceCollection&)> Registrations;
    // The resolved object is of the real class and the same on a second resolution.
    std::function<bool(ServiceProvider&)> ResolvesToReal;
};

template<class Key, class Real>
KeyService KeyOf(const char* name) {
    return KeyService{name,
                      [](const ServiceCollection& services) {
                          const std::type_index type(typeid(Key));
                          return static_cast<std::size_t>(std::count_if(
                              services.Descriptors().begin(), services.Descriptors().end(),
                              [&](const auto& d) { return d.ServiceType == type; }));
                      },
                      [](ServiceProvider& provider) {
                          const auto first = provider.GetRequiredService<Key>();
                          return dynamic_cast<Real*>(first.get()) != nullptr &&
                                 first == provider.GetRequiredService<Key>();
                      }};
}

// A plain add once let a second registration take the place of the first; registering the
// module again must change nothing.
TEST_F(ContainerFixture, EachKeyServiceIsRegisteredOnceAndResolvesToItsRealClass) {
    const KeyService keys[] = {
        KeyOf<Svc::IGlobalSession, Svc::GlobalSession>("session"),
        KeyOf<Svc::GlobalSession, Svc::GlobalSession>("session class"),
        KeyOf<Svc::IPlatformAccountFactory, Svc::Mt4PlatformAccountFactory>("platform factory"),
        KeyOf<Svc::IAccountGuard, Svc::AccountGuard>("account guard"),
        KeyOf<Svc::HedgingDefaultsProvider, Svc::HedgingDefaultsProvider>("hedging defaults"),
        KeyOf<Svc::IExecutionLogReader, Svc::ExecutionLogReader>("execution-log reader"),
        KeyOf<Svc::IAccountAggregateService, Svc::AccountAggregateService>("account snapshots"),
        KeyOf<Svc::EquitySnapshotRecorder, Svc::EquitySnapshotRecorder>("equity recorder"),
        KeyOf<Abs::IBrokerDirectory, Svc::VorerevApiBrokerDirectory>("broker directory"),
        KeyOf<Svc::IStrategyInstancesService, Svc::StrategyInstancesService>("instance service"),
        KeyOf<Svc::IInstanceLegCloser, Svc::InstanceLegCloser>("leg closer"),
        KeyOf<Svc::IInstanceEndGuard, Svc::InstanceEndGuard>("end guard"),
        KeyOf<Svc::IInstanceResumeCoordinator, Svc::InstanceResumeCoordinator>("resume coordinator"),
    };
    ServiceCollection services;
    AddNeighbours(services);
    const Norv::Base::Configuration configuration;
    Svc::AddSessionServicesModule(services, configuration);
    Svc::AddSessionServicesModule(services, configuration);

    const auto provider = services.BuildServiceProvider();
    for (const auto& key : keys) {
        EXPECT_EQ(key.Registrations(services), 1u) << key.Name;
        EXPECT_TRUE(key.ResolvesToReal(*provider)) << key.Name;
    }
    provider->Dispose();
}

class SubstituteReader final : public Svc::IExecutionLogReader {
public:
    Svc::ExecutionLogSnapshot Load(const Svc::ExecutionLogQuery&, std::stop_token) override { return {}; }
};

TEST_F(ContainerFixture, AReaderTheCompositionRootRegisteredFirstIsKept) {
    ServiceCollection services;
    AddNeighbours(services);
    const auto substitute = std::make_shared<SubstituteReader>();
    services.AddSingletonInstance<Svc::IExecutionLogReader>(substitute);
    Svc::AddSessionServicesModule(services, Norv::Base::Configuration{});

    const auto reader = KeyOf<Svc::IExecutionLogReader, SubstituteReader>("reader");
    EXPECT_EQ(reader.Registrations(services), 1u);
    const auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetRequiredService<Svc::IExecutionLogReader>(), substitute);
    provider->Dispose();
}

} // namespace
