#include "Norv/Vorerev/App/Services/Logging/AppLogging.h"

#include "Norv/Base/ConsoleLogSink.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/AuditLog.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"
#include "Norv/Vorerev/Core/Configuration/VorerevClientOptions.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <filesystem>

namespace Norv::Vorerev::App::Services::Logging {

using Norv::Base::ServiceProvider;
namespace Diagnostics = Norv::Vorerev::App::Services::Diagnostics;

namespace {

// The shell's client options when it registered them, else "VorerevClient:CurrentVersion", else
// the default.
std::string ProgramVersion(ServiceProvider& provider, const Norv::Base::Configuration& configuration) {
    using Norv::Vorerev::Core::Configuration::VorerevClientOptions;
    if (auto options = provider.GetService<VorerevClientOptions>(); options && !options->CurrentVersion.empty()) {
        return options->CurrentVersion;
    }
    if (auto configured = configuration.GetValue("VorerevClient:CurrentVersion");
        configured && configured->find_first_not_of(" \t\r\n") != std::string::npos) {
        return *configured;
    }
    return VorerevClientOptions::DefaultCurrentVersion;
}

} // namespace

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
    services.AddSingleton<CrashLogSink>([](ServiceProvider& provider) {
        return std::make_shared<CrashLogSink>(provider.GetRequiredService<RollingFileWriter>(),
                                              provider.GetService<Norv::Base::ITimeProvider>());
    });
    services.AddSingleton<IAuditLog>([](ServiceProvider& provider) {
        return std::make_shared<AuditLog>(ResolveLogDirectory(), AuditLog::DefaultCapacity,
                                          provider.GetService<Norv::Base::ITimeProvider>());
    });
    services.AddSingleton<Diagnostics::ISentryEventTracker>(
        [](ServiceProvider&) { return std::make_shared<Diagnostics::SentryEventTracker>(); });
    // Its own warnings (a refused DSN) go through the factory, whose crash-report sink reads the
    // process-wide client at each entry, so the two do not depend on each other.
    services.AddSingleton<Diagnostics::SentryHost>([configuration](ServiceProvider& provider) {
        std::shared_ptr<const Norv::Base::ITimeProvider> clock = provider.GetService<Norv::Base::ITimeProvider>();
        if (!clock) {
            clock = std::make_shared<Norv::Base::SystemTimeProvider>();
        }
        return std::make_shared<Diagnostics::SentryHost>(
            configuration.GetSection(Diagnostics::SentryHostOptions::SectionName), ProgramVersion(provider, configuration),
            provider.GetRequiredService<Diagnostics::ISentryEventTracker>(), std::move(clock),
            provider.GetRequiredService<Norv::Base::ILoggerFactory>());
    });
    services.AddSingleton<RollingFileLogSink>([](ServiceProvider& provider) {
        std::shared_ptr<const Norv::Base::ITimeProvider> clock = provider.GetService<Norv::Base::ITimeProvider>();
        if (!clock) {
            clock = std::make_shared<Norv::Base::SystemTimeProvider>();
        }
        return std::make_shared<RollingFileLogSink>(provider.GetRequiredService<RollingFileWriter>(), std::move(clock));
    });
    services.AddSingleton<Norv::Base::LoggerFactory>(
        [logging = configuration.GetSection("Logging")](ServiceProvider& provider) {
            auto fileSink = provider.GetRequiredService<RollingFileLogSink>();
            auto factory = std::make_shared<Norv::Base::LoggerFactory>(
                Norv::Base::LogLevelFilter::FromConfiguration(logging), provider.GetService<Norv::Base::ITimeProvider>());
            factory->AddSink(std::make_shared<Norv::Base::ConsoleLogSink>());
            factory->AddSink(std::move(fileSink));
            factory->AddSink(std::make_shared<Diagnostics::SentryLogSink>());
            return factory;
        });
    services.AddAlias<Norv::Base::ILoggerFactory, Norv::Base::LoggerFactory>();
    return services;
}

} // namespace Norv::Vorerev::App::Services::Logging
