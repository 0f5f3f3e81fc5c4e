/*
 * Builds a service collection with a test session's clock, database and session, adds the
 * diagnostics module to it and resolves the module's services from the finished provider. It
 * checks the concrete bundle service, the state of the upload channel without configuration, and
 * that a repeated request returns the same instance.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticsModule.h"

#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryAttachmentUploadChannel.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "SessionTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::App::Services::Diagnostics;
using Norv::Base::Configuration;

TEST(DiagnosticsModuleTest, TheBundleServiceAndTheUploadChannelAreOneInstanceEach) {
    Norv::SessionTesting::SessionRig rig;
    // The same tracker is registered as a service and passed to the host below, so both work on
    // one object.
    auto tracker = std::make_shared<SentryEventTracker>();
    Norv::Base::ServiceCollection services;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(rig.Clock);
    services.AddSingletonInstance<Norv::Vorerev::State::IStateDb>(rig.Db);
    services.AddSingletonInstance<Norv::Vorerev::State::IStateDataScope>(
        std::make_shared<Norv::Vorerev::State::StateDataScope>(rig.Folder.Path().string()));
    services.AddSingletonInstance<Norv::Vorerev::App::Services::IGlobalSession>(rig.Session);
    services.AddSingletonInstance<ISentryEventTracker>(tracker);
    // Built from an empty configuration, so the "Sentry" section holds no DSN. That is why the
    // channel resolved below reports itself as disabled.
    services.AddSingletonInstance<SentryHost>(std::make_shared<SentryHost>(
        Configuration::FromValues({}).GetSection("Sentry"), "1.4.2", tracker, rig.Clock));
    // Returns the collection it was given, which lets registrations be chained.
    EXPECT_EQ(&AddDiagnosticsModule(services, Configuration::FromValues({})), &services);
    auto provider = services.BuildServiceProvider();

    const auto bundles = provider->GetRequiredService<IDiagnosticBundleService>();
    EXPECT_NE(std::dynamic_pointer_cast<DiagnosticBundleService>(bundles), nullptr);
    // Comparing the pointers shows that the second request did not build a new object.
    EXPECT_EQ(provider->GetRequiredService<IDiagnosticBundleService>(), bundles);
    const auto channel = provider->GetRequiredService<IDiagnosticUploadChannel>();
    EXPECT_EQ(channel->DisplayName(), "sentry");
    EXPECT_FALSE(channel->IsEnabled()) << "no DSN configured";
    EXPECT_EQ(provider->GetRequiredService<IDiagnosticUploadChannel>(), channel);
}

} // namespace
