#include "Norv/Vorerev/App/Shell/AppShutdownSequence.h"

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/State/IStateDb.h"

#include <exception>
#include <string_view>

namespace Norv::Vorerev::App::Shell {

namespace {

std::shared_ptr<Norv::Base::ILogger> ShutdownLogger(Norv::Base::ServiceProvider& provider) {
    try {
        if (auto factory = provider.GetService<Norv::Base::ILoggerFactory>()) {
            return factory->CreateLogger("Norv.Vorerev.App.Shell.Shutdown");
        }
    } catch (...) {
        // No logger: the steps still run.
    }
    return nullptr;
}

template<class T>
void DisposeStep(Norv::Base::ServiceProvider& provider, const std::shared_ptr<Norv::Base::ILogger>& logger,
                 std::string_view step) {
    try {
        auto service = provider.GetService<T>();
        if (auto* disposable = dynamic_cast<Norv::Base::IDisposable*>(service.get())) {
            disposable->Dispose();
        }
    } catch (...) {
        if (logger) {
            logger->LogError(Norv::Base::EventId{}, std::current_exception(), "Shut-down step {Step} failed.", step);
        }
    }
}

// Detaches a running strategy (it keeps running on the broker side and the next start takes it
// over) and drops the accounts, before the stores it records into close.
void DetachSessionStep(Norv::Base::ServiceProvider& provider, const std::shared_ptr<Norv::Base::ILogger>& logger,
                       std::stop_token token) {
    try {
        if (auto session = provider.GetService<Services::IGlobalSession>()) {
            session->Reset(token);
        }
    } catch (...) {
        if (logger) {
            logger->LogError(Norv::Base::EventId{}, std::current_exception(), "Shut-down step {Step} failed.",
                             std::string_view("session-detach"));
        }
    }
}

// The ledger writes still kept (of the detached instance and of earlier ones) get their last
// chance while the store is open; what is still refused after the bound is named in the log,
// and the next start reads the open orders back from their brokers.
void KeptWritesStep(Norv::Base::ServiceProvider& provider, const std::shared_ptr<Norv::Base::ILogger>& logger,
                    std::stop_token token) {
    try {
        const auto kept = provider.GetService<Engine::LedgerWriteKeeper>();
        const auto clock = provider.GetService<Norv::Base::ITimeProvider>();
        if (!kept || !clock) return;
        if (kept->WaitUntilStored(*clock, Engine::StrategyLedgerWriter::KeptWritesWaitOnEnd(), token)) return;
        if (!logger) return;
        for (const auto& unstored : kept->All()) {
            logger->LogWarning("{Count} ledger writes of strategy '{InstanceId}' were not stored before exit ({Cause}).",
                               unstored.Count, unstored.InstanceId, State::ToString(unstored.Refusal.Cause));
        }
    } catch (...) {
        if (logger) {
            logger->LogError(Norv::Base::EventId{}, std::current_exception(), "Shut-down step {Step} failed.",
                             std::string_view("kept-ledger-writes"));
        }
    }
}

} // namespace

AppShutdownSequence::AppShutdownSequence(Norv::Base::ServiceProvider& provider) : m_provider(provider) {}

void AppShutdownSequence::RunOrderlyShutdown(std::stop_token token) {
    std::call_once(m_once, [this, &token] {
        const auto logger = ShutdownLogger(m_provider);
        if (logger) {
            logger->LogInformation("Orderly shut-down: detaching the session, closing the stores and writing out the logs.");
        }
        DetachSessionStep(m_provider, logger, token);
        KeptWritesStep(m_provider, logger, token);
        DisposeStep<Norv::Vorerev::State::IStateDb>(m_provider, logger, "state-db");
        DisposeStep<Norv::Vorerev::Credentials::ICredentialVault>(m_provider, logger, "credential-vault");
        DisposeStep<Norv::Vorerev::Auth::State::ITokenStore>(m_provider, logger, "token-store");
        DisposeStep<Services::Logging::IAuditLog>(m_provider, logger, "audit-log");
        // Last: every step above may still log.
        DisposeStep<Services::Logging::RollingFileWriter>(m_provider, nullptr, "application-log");
    });
}

} // namespace Norv::Vorerev::App::Shell
