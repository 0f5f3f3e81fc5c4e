/*
 * Holds the one current update snapshot, fed by the backend's version check and by the updater.
 * Apply replaces it entirely, while ApplyRecommendedFromUpdater changes some fields of the
 * existing one. Both build the new snapshot aside and store it under the mutex, so Current returns
 * a complete copy.
 */
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifier.h"

#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"

namespace Norv::Vorerev::App::Services::Updates {

UpdateNotifierSnapshot UpdateNotifier::Current() const {
    std::lock_guard guard(m_mutex);
    return m_current;
}

void UpdateNotifier::Apply(const Auth::Http::Dtos::VersionCheckResponse& response,
                           const std::optional<std::string>& currentVersion) {
    UpdateNotifierSnapshot next;
    // A required upgrade wins when both flags are set.
    next.State = response.MustUpgrade        ? UpdateCheckState::Required
                 : response.UpgradeAvailable ? UpdateCheckState::Recommended
                                             : UpdateCheckState::None;
    next.CurrentVersion = currentVersion.value_or(std::string());
    next.LatestVersion = response.Latest.value_or(std::string());
    // A refused address is left out, but the state and versions are still reported.
    if (response.DownloadUrl && Auth::BackendAddressPolicy::IsAllowedHttpAddress(*response.DownloadUrl)) {
        next.DownloadUrl = response.DownloadUrl;
    }
    next.ReleaseNotes = response.ReleaseNotes;
    std::lock_guard guard(m_mutex);
    m_current = std::move(next);
}

void UpdateNotifier::ApplyRecommendedFromUpdater(const AppUpdateInfo& info) {
    std::lock_guard guard(m_mutex);
    UpdateNotifierSnapshot next = m_current;
    // The updater's find must not lower a required upgrade to a recommendation. Reading and
    // storing share one lock, so no Apply can slip between them.
    next.State = m_current.State == UpdateCheckState::Required ? UpdateCheckState::Required
                                                              : UpdateCheckState::Recommended;
    next.LatestVersion = info.TargetVersion;
    if (!info.ReleaseNotes.empty()) {
        next.ReleaseNotes = info.ReleaseNotes;
    }
    // The size belongs to the version found; an earlier one's would be wrong.
    next.PackageSize = info.PackageSize;
    m_current = std::move(next);
}

void UpdateNotifier::Dismiss() {
    std::lock_guard guard(m_mutex);
    m_current = UpdateNotifierSnapshot::Empty();
}

} // namespace Norv::Vorerev::App::Services::Updates
