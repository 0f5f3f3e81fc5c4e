/*
 * Checks what the session module registers when it is combined with the state, platform and engine
 * modules. The test supplies the clock, vault, audit log, alerts, translator and socket client as
 * ready instances and lets the modules add the rest. It first counts registrations, then builds
 * the provider and resolves services from it. The provider is disposed before the socket client
 * and the vault that were lent to it.
 */
#include "SessionTestSupport.h"

#include "../../backend/BackendTestSupport.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Accounts/VorerevApiBrokerDirectory.h"
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

using namespace Norv::SessionTesting;
namespace Ws = Norv::Vorerev::Auth::Ws;

TEST(LiveAccountServices, TheSessionModuleRegistersThemAndTheOnlyBrokerDirectory) {
    // Declared first and so destroyed last, after the vault whose database and key files lie in
    // it.
    Norv::Testing::TempDir folder{"norv-live-accounts"};
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    auto vault = std::make_shared<Norv::Vorerev::Credentials::CredentialVault>(
        (folder / "vault.db").string(),
        std::make_shared<Norv::Vorerev::Credentials::AesGcmDataProtector>((folder / "vault.key").string()), clock,
        Norv::Base::NullLogger());
    auto options = std::make_shared<Norv::Vorerev::Auth::AuthOptions>();
    auto ws = std::make_shared<Ws::DesktopWsClient>(std::make_shared<Ws::ClientWebSocketTransportFactory>(),
                                                    std::make_shared<Ws::DesktopWsRuntimeConfig>(*options), options,
                                                    clock);

    Norv::Base::ServiceCollection services;
    const Norv::Base::Configuration configuration;
    // These six are registered as finished objects, and the test keeps its own handles to the
    // clock, the vault and the socket client.
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(clock);
    services.AddSingletonInstance<Norv::Vorerev::Credentials::ICredentialVault>(vault);
    services.AddSingletonInstance<Svc::Logging::IAuditLog>(std::make_shared<RecordingAuditLog>());
    services.AddSingletonInstance<Dialogs::IModalAlertService>(std::make_shared<RecordingModalAlerts>());
    services.AddSingletonInstance<Norv::Vorerev::App::ITranslator>(std::make_shared<Norv::Testing::FakeTranslator>());
    services.AddSingletonInstance<Ws::IDesktopWsClient>(ws);
    Norv::Vorerev::State::AddStateModule(services, configuration);
    Norv::Vorerev::Platforms::Mt4::AddMt4PlatformModule(services, configuration);
    Norv::Vorerev::Engine::AddEngineModule(services);
    Svc::AddSessionServicesModule(services, configuration);

    const std::type_index directoryType(typeid(Abs::IBrokerDirectory));
    // Counted on the descriptors because resolving yields a single object and would not reveal a
    // second registration of the same interface.
    EXPECT_EQ(1, std::count_if(services.Descriptors().begin(), services.Descriptors().end(),
                               [&](const auto& d) { return d.ServiceType == directoryType; }));

    {
        const auto provider = services.BuildServiceProvider();
        const auto directory = provider->GetRequiredService<Abs::IBrokerDirectory>();
        // The cast gives null if another class stands behind the interface.
        EXPECT_NE(nullptr, dynamic_cast<Svc::VorerevApiBrokerDirectory*>(directory.get()));
        const auto snapshots = provider->GetRequiredService<Svc::IAccountAggregateService>();
        // Interface and concrete type must lead to one shared object; with two, users of one would
        // not see the state held by the other.
        EXPECT_EQ(snapshots.get(), provider->GetRequiredService<Svc::AccountAggregateService>().get());
        EXPECT_NE(nullptr, provider->GetRequiredService<Svc::EquitySnapshotRecorder>());
        provider->Dispose();
    }
    // Waits until the client has finished closing, and only then disposes the vault.
    Norv::Vorerev::Auth::Testing::Await(ws->DisposeAsync());
    vault->Dispose();
}

} // namespace
