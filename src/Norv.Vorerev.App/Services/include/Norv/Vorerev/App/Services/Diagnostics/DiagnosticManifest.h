#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ManifestBroker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ManifestSentryEvent.h"
#include "Norv/Vorerev/App/Services/Diagnostics/ManifestTruncation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Describes one diagnostic bundle. The members are in the order of the JSON properties.
struct DiagnosticManifest {
    std::int32_t SchemaVersion = 1;
    Norv::Base::Instant GeneratedUtc;
    std::string AppVersion;
    std::string AssemblyVersion;
    // The Qt version the program was built against and the compiler that built it.
    std::string QtRuntime;
    std::string OsDescription;
    std::string OsArchitecture;
    std::string ProcessArchitecture;
    std::string RuntimeId;
    std::string Culture;
    std::string TimeZoneId;
    // Since the computer started, not the program.
    std::int64_t ProcessUptimeSeconds = 0;
    std::int64_t WorkingSetMb = 0;
    std::int64_t GcTotalMemoryMb = 0;
    std::optional<std::string> UserMessage;
    std::optional<std::string> ContactEmail;
    std::vector<ManifestBroker> Brokers;
    std::vector<ManifestSentryEvent> RecentSentryEventIds;
    ManifestTruncation Truncation;
    std::vector<std::string> Excluded;
    std::string StateDbBackupMethod;
    bool WalMerged = false;

    friend bool operator==(const DiagnosticManifest&, const DiagnosticManifest&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
