#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticManifest.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IMachineFacts.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ISentryEventTracker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/LogPlan.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Core/Configuration/VorerevClientOptions.h"
#include "Norv/Vorerev/State/IStateDataScope.h"
#include "Norv/Vorerev/State/IStateDb.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// What the bundle service takes besides its collaborators; empty members mean the real ones.
struct DiagnosticBundleEnvironment {
    std::shared_ptr<const IMachineFacts> Machine;
    // The folder of the temporary database copy; DiagnosticTempFolder by default.
    std::function<std::string()> TempFolder;
};

// Builds the support bundle: an online copy of the state database, optionally its backups, the
// newest audit and application logs that fit the budget, and the manifest as "manifest.json"
// and "manifest.txt". Keeps no state between calls; calls for different destinations run
// side by side.
class DiagnosticBundleService final : public IDiagnosticBundleService {
public:
    static constexpr std::array<std::string_view, 4> SensitiveKeyFragments{"password", "secret", "token", "vault"};
    static constexpr std::array<std::string_view, 6> ExcludedByDesign{
        "tokens.db (auth token blob)", "vault.db", "broker passwords", "OAuth tokens", "Windows user paths",
        "full env block"};

    static constexpr std::string_view SnapshotEntryName = "state-snapshot/state.db";
    static constexpr std::string_view BackupFailedReason = "state.db: backup failed or absent";
    static constexpr std::string_view OverBudgetReason = "bundle still over budget after truncation";
    static constexpr std::string_view OnlineBackupMethod = "sqlite-online-backup-api";
    static constexpr std::string_view ProcessArchitecture = "X64";
    static constexpr std::string_view RuntimeId = "linux-x64";

    // stateScope: its CurrentDirectory() is the state database's folder, where its backups lie.
    DiagnosticBundleService(std::shared_ptr<const Core::Configuration::VorerevClientOptions> clientOptions,
                            std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<State::IStateDb> stateDb,
                            std::shared_ptr<State::IStateDataScope> stateScope,
                            std::shared_ptr<IGlobalSession> session, std::shared_ptr<ISentryEventTracker> sentryEvents,
                            std::shared_ptr<Norv::Base::ILogger> logger, DiagnosticBundleEnvironment environment = {});

    DiagnosticBundleResult Create(const DiagnosticBundleCreateOptions& options, std::stop_token token = {}) override;

    // Present, not empty and holding a fragment, ignoring ASCII case.
    static bool IsSensitiveKey(std::string_view text) noexcept;
    // The Qt version built against and the compiler, e.g. "Qt 6.4.2, GCC 12.2.0".
    static std::string RuntimeDescription();
    // The program's version stamped at build, else "unknown".
    static std::string AssemblyVersion();

private:
    struct ArchiveWriter;

    std::optional<std::string> CreateStateSnapshot(std::stop_token token);
    std::vector<ManifestBroker> CollectBrokers() const;
    std::vector<ManifestSentryEvent> CollectSentryEvents() const;
    int AddStateBackups(ArchiveWriter& archive);
    bool TryAddLogEntry(ArchiveWriter& archive, const LogPlanEntry& entry, std::string_view label,
                        std::vector<std::string>& reasons);
    DiagnosticManifest BuildManifest(const DiagnosticBundleCreateOptions& options, std::vector<ManifestBroker> brokers,
                                     std::vector<ManifestSentryEvent> sentryEvents, ManifestTruncation truncation,
                                     bool snapshotPresent) const;
    void RemoveTempFile(const std::string& path) const;

    std::shared_ptr<const Core::Configuration::VorerevClientOptions> m_clientOptions;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<State::IStateDb> m_stateDb;
    std::shared_ptr<State::IStateDataScope> m_stateScope;
    std::shared_ptr<IGlobalSession> m_session;
    std::shared_ptr<ISentryEventTracker> m_sentryEvents;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<const IMachineFacts> m_machine;
    std::function<std::string()> m_tempFolder;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
