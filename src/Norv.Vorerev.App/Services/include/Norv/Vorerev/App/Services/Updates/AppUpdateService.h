#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/IShutdownSequence.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/IInstallerUpdater.h"
#include "Norv/Vorerev/App/Updater/ApplyResult.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Updates {

// Updates through the installer-updater over the release feed at "Updates:FeedUrl". Without that
// key updates are unavailable and nothing is logged; a feed address the updater refuses (not
// absolute, not https and not http to this machine) logs 9101 once and leaves them unavailable.
// Every refusal of an update the user asked for (the feed unreadable, the download cut off, the
// package failing its check, the install folder not writable, the apply step not starting) is
// also said in an error toast with its reason, since the caller falls back to the download page
// without a word; the running version goes on.
class AppUpdateService final : public IAppUpdateService {
public:
    static constexpr const char* FeedUrlKey = "Updates:FeedUrl";
    static constexpr const char* RejectedToastKey = "LoginUpdInstallFailed";
    static constexpr Norv::Base::TimeSpan RejectedToastDuration = Norv::Base::TimeSpan::FromSeconds(8);

    // Makes the installer-updater for a feed address; throws when it refuses the address.
    using InstallerUpdaterFactory = std::function<std::shared_ptr<IInstallerUpdater>(const std::string& feedUrl)>;
    // Ends the process with the code.
    using ProcessExit = std::function<void(int exitCode)>;

    AppUpdateService(const Norv::Base::Configuration& configuration, InstallerUpdaterFactory factory,
                     std::shared_ptr<IShutdownSequence> shutdown, ProcessExit processExit,
                     std::shared_ptr<Norv::Base::ILogger> logger, std::shared_ptr<IToastService> toasts = nullptr,
                     std::shared_ptr<const ITranslator> translator = nullptr);

    // Asks the UI thread to end its event loop with the code, from which the program shuts down
    // as at a close; without an application object, std::exit.
    static void ExitProcess(int exitCode);

    bool IsAvailable() const noexcept { return m_manager != nullptr; }

    std::optional<AppUpdateInfo> CheckForUpdate(std::stop_token token) override;
    // A feed that cannot be read, a download cut off or a package that fails its check: the
    // toast, then the failure.
    void Download(const ProgressCallback& progress, std::stop_token token) override;
    // In order: the downloaded package is checked again with the install folder's write access
    // (a bad package is deleted; either refusal is toasted and nothing shuts down), the orderly shut-down runs, the apply step starts, the process is
    // asked to exit with 0.
    // InvalidOperationException when updates are unavailable or nothing was downloaded.
    void ApplyAndRestart() override;
    bool IsPackageManaged() const override { return m_packageManaged; }

    // "- 1.3.1 (12345 bytes)" lines joined by CR LF.
    static std::string FormatReleaseNotes(const UpdateRelease& release);

    // The language-table key that says a refusal, and its text with the reason (its closing
    // full stop dropped) as {0} and the version it was about as {1}.
    static const char* RefusalKey(UpdateRefusal refusal) noexcept;
    static QString RefusalText(UpdateRefusal refusal, std::string reason, const ITranslator* translator,
                               const std::string& version = {});

    // At a start: what the apply helper did with the update the program closed for (its result
    // file in the updates folder, read once). A kept old copy is said in an error toast with the
    // helper's reason and logged as a warning; the file is removed either way. Returns what was
    // read. Never throws.
    static std::optional<Updater::ApplyResult> TellLastApply(const std::filesystem::path& updatesFolder,
                                                             IToastService* toasts, const ITranslator* translator,
                                                             Norv::Base::ILogger& logger) noexcept;

private:
    void TellRefused(UpdateRefusal refusal, const std::exception_ptr& failure) noexcept;

    std::shared_ptr<IInstallerUpdater> m_manager;
    bool m_packageManaged = false;
    std::shared_ptr<IShutdownSequence> m_shutdown;
    ProcessExit m_exit;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<IToastService> m_toasts;
    std::shared_ptr<const ITranslator> m_translator;
    std::mutex m_mutex;
    std::optional<DownloadedUpdate> m_downloaded;
};

} // namespace Norv::Vorerev::App::Services::Updates
