/*
 * Registers a singleton crash reporter under the IDiagnosticReporter interface, built by a factory
 * that takes its logger from the provider's ILoggerFactory, which must therefore be registered
 * too, and returns the same collection so that calls can be chained.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportRegistration.h"

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryDiagnosticReporter.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

Norv::Base::ServiceCollection& AddSentryDiagnosticReporter(Norv::Base::ServiceCollection& services) {
    services.AddSingleton<Norv::Vorerev::Auth::Ws::IDiagnosticReporter>([](Norv::Base::ServiceProvider& provider) {
        return std::make_shared<SentryDiagnosticReporter>(
            provider.GetRequiredService<Norv::Base::ILoggerFactory>()->CreateLogger(
                SentryDiagnosticReporter::LoggerCategory));
    });
    return services;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
