/*
 * Registers the application's logging services with the container as singletons built by factory
 * lambdas, so nothing is opened or bound during registration. Resolving the logger factory pulls
 * in the file sink, which pulls in the rolling file writer, which pulls in its options. The crash
 * sink asks for the same writer, so ordinary log entries and crash entries pass through one
 * instance. The audit log has its own queue and file but shares the log directory.
 */
#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"

#include "Norv/Base/ConsoleLogSink.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/AuditLog.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <filesystem>

namespace Norv::Vorerev::App::Services::Logging {

using Norv::Base::ServiceProvider;

// Recomputed on each call. The rolling writer's options, the audit log and CrashLogger's direct
// append all use it, which keeps their files in one folder.
std::string ResolveLogDirectory() {
    return (std::filesystem::path(Norv::Vorerev::State::LocalAppData::Root()) / "logs").string();
}

Norv::Base::ServiceCollection& ConfigureAppLogging(Norv::Base::ServiceCollection& services,
                                                   const Norv::Base::Configuration& configuration) {
    // Bound on first use, so a value that does not parse fails where the writer is resolved.
    services.AddSingleton<const RollingFileLoggerOptions>(
        [section = configuration.GetSection(RollingFileLoggerOptions::SectionName)](ServiceProvider&) {
            return std::make_shared<const RollingFileLoggerOptions>(
                RollingFileLoggerOptions::BindAndPostConfigure(section, ResolveLogDirectory()));
        });
    services.AddSingleton<RollingFileWriter>([](ServiceProvider& provider) {
        return std::make_shared<RollingFileWriter>(*provider.GetRequiredService<const RollingFileLoggerOptions>());
    });
    // The constructor is what points CrashLogger at the shared writer, so crash entries reach that
    // writer only after this service has been resolved.
    services.AddSingleton<CrashLogSink>([](ServiceProvider& provider) {
        return std::make_shared<CrashLogSink>(provider.GetRequiredService<RollingFileWriter>(),
                                              provider.GetService<Norv::Base::ITimeProvider>());
    });
    services.AddSingleton<IAuditLog>([](ServiceProvider& provider) {
        return std::make_shared<AuditLog>(ResolveLogDirectory(), AuditLog::DefaultCapacity,
                                          provider.GetService<Norv::Base::ITimeProvider>());
    });
    services.AddSingleton<RollingFileLogSink>([](ServiceProvider& provider) {
        std::shared_ptr<const Norv::Base::ITimeProvider> clock = provider.GetService<Norv::Base::ITimeProvider>();
        // The time provider is optional. CrashLogSink and AuditLog cope with a null clock
        // themselves, while this sink is handed the system clock instead.
        if (!clock) {
            clock = std::make_shared<Norv::Base::SystemTimeProvider>();
        }
        return std::make_shared<RollingFileLogSink>(provider.GetRequiredService<RollingFileWriter>(), std::move(clock));
    });
    services.AddSingleton<Norv::Base::LoggerFactory>(
        [logging = configuration.GetSection("Logging")](ServiceProvider& provider) {
            // Resolved before the factory is created, so options that fail to bind throw here and
            // no half-configured factory exists.
            auto fileSink = provider.GetRequiredService<RollingFileLogSink>();
            auto factory = std::make_shared<Norv::Base::LoggerFactory>(
                Norv::Base::LogLevelFilter::FromConfiguration(logging), provider.GetService<Norv::Base::ITimeProvider>());
            factory->AddSink(std::make_shared<Norv::Base::ConsoleLogSink>());
            factory->AddSink(std::move(fileSink));
            return factory;
        });
    services.AddAlias<Norv::Base::ILoggerFactory, Norv::Base::LoggerFactory>();
    return services;
}

} // namespace Norv::Vorerev::App::Services::Logging
