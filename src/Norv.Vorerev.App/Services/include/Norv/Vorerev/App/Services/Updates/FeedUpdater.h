#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Services/Updates/IInstallerUpdater.h"
#include "Norv/Vorerev/App/Services/Updates/SemanticVersion.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Updates {

struct FeedUpdaterOptions {
    // Starts a detached process; false when it could not be started.
    using ProcessStarter = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

    std::string CurrentVersion;
    // The folder of the running program and its apply helper.
    std::filesystem::path InstallFolder;
    // Where packages are saved (created 0700, files 0600).
    std::filesystem::path UpdatesFolder;
    std::int64_t ProcessId = 0;
    ProcessStarter StartProcess;

    // This process: the folder of its executable, the per-user data root's "updates" folder,
    // its process id and the detached starter.
    static FeedUpdaterOptions ForThisProcess(std::string currentVersion);
};

// Our installer-updater over an HTTP release feed (format in UpdateFeed.h). Feed and packages
// come only from https addresses, or http to this machine, and redirects are never followed.
// A package is saved under the updates folder and kept only when its size and SHA-256 match the
// feed; it is checked again before the apply helper ("vorerev-update" in the install folder)
// gets it, and the helper checks it once more. Blocking; safe from any thread, downloads run
// one at a time. Requests run a local event loop on the calling thread.
class FeedUpdater final : public IInstallerUpdater {
public:
    // Whole feed request on the injected clock.
    static constexpr Norv::Base::TimeSpan FeedTimeout = Norv::Base::TimeSpan::FromSeconds(30);
    // Package download: longest wait for the next bytes.
    static constexpr Norv::Base::TimeSpan DownloadStallTimeout = Norv::Base::TimeSpan::FromSeconds(60);
    static constexpr std::int64_t MaxFeedBytes = 1024 * 1024;

    // ArgumentException for a feed address that is not absolute or not https (or http to this
    // machine), and for a current version that is not a semantic version.
    FeedUpdater(std::string feedUrl, FeedUpdaterOptions options, std::shared_ptr<Norv::Base::ITimeProvider> clock);

    // The factory AppUpdateService takes.
    static std::function<std::shared_ptr<IInstallerUpdater>(const std::string&)> Factory(
        FeedUpdaterOptions options, std::shared_ptr<Norv::Base::ITimeProvider> clock);

    bool IsInstalled() const override;
    std::optional<UpdateRelease> CheckForUpdates(std::stop_token token) override;
    DownloadedUpdate DownloadUpdates(const UpdateRelease& release, const ProgressCallback& progress,
                                     std::stop_token token) override;
    void CheckReadyToApply(const DownloadedUpdate& update) override;
    void StartApply(const DownloadedUpdate& update) override;

private:
    void ThrowUnlessInstalled() const;
    std::filesystem::path HelperPath() const;

    std::string m_feedUrl;
    FeedUpdaterOptions m_options;
    SemanticVersion m_current;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::mutex m_downloadMutex;
};

} // namespace Norv::Vorerev::App::Services::Updates
