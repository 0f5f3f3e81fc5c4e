/*
 * Registers the support-bundle service and its upload channel as singletons. Each is built by a
 * factory lambda that pulls its dependencies from the provider it is given, so those must be
 * registered by other modules. Loggers come through one helper that falls back to a null logger.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticsModule.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryAttachmentUploadChannel.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

using Norv::Base::ServiceProvider;

// A missing factory and a factory that returns no logger both end in the null logger, so callers
// get a usable object either way.
std::shared_ptr<Norv::Base::ILogger> LoggerOf(ServiceProvider& provider, std::string_view category) {
    if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
        if (auto logger = factory->CreateLogger(category)) return logger;
    }
    return Norv::Base::NullLogger();
}

} // namespace

// The configuration argument is not read. The same collection is returned so that calls can be
// chained.
Norv::Base::ServiceCollection& AddDiagnosticsModule(Norv::Base::ServiceCollection& services,
                                                    const Norv::Base::Configuration&) {
    // The client options are fetched with GetService, unlike the other dependencies, so their
    // absence is left for the bundle service to handle.
    services.AddSingleton<IDiagnosticBundleService>([](ServiceProvider& provider) {
        return std::make_shared<DiagnosticBundleService>(
            provider.GetService<Core::Configuration::VorerevClientOptions>(),
            provider.GetRequiredService<Norv::Base::ITimeProvider>(), provider.GetRequiredService<State::IStateDb>(),
            provider.GetRequiredService<State::IStateDataScope>(), provider.GetRequiredService<IGlobalSession>(),
            provider.GetRequiredService<ISentryEventTracker>(),
            LoggerOf(provider, "Norv.Vorerev.App.Services.Diagnostics.DiagnosticBundleService"));
    });
    services.AddSingleton<IDiagnosticUploadChannel>([](ServiceProvider& provider) {
        return std::make_shared<SentryAttachmentUploadChannel>(provider.GetRequiredService<SentryHost>(),
                                                               LoggerOf(provider, SentryAttachmentUploadChannel::LoggerCategory));
    });
    return services;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
