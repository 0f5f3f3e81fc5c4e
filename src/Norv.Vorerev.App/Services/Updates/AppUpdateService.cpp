/*
 * Checks for, downloads and applies program updates through an update manager, and turns failures
 * into log entries and toasts. Without a feed address or a working factory there is no manager: a
 * check then finds nothing, while downloading and applying throw. Download keeps the fetched
 * package under a mutex, and ApplyAndRestart takes it from there, checks it, runs the orderly
 * shutdown, starts the apply step and exits, in that order. TellLastApply uses none of this state:
 * it reads the result of an earlier apply from the updates folder and reports a failed one.
 */
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>

namespace Norv::Vorerev::App::Services::Updates {

using Norv::Base::EventId;
using Norv::Base::InvalidOperationException;

namespace {

const EventId LogManagerInitFailed{9101, "LogManagerInitFailed"};
const EventId LogCheckFailed{9102, "LogCheckFailed"};
const EventId LogToastFailed{9103, "LogToastFailed"};
const EventId LogApplyFailedAfterClose{9104, "LogApplyFailedAfterClose"};
// The user comes back to the program and must find the words before they go.
constexpr Norv::Base::TimeSpan AfterCloseToastDuration = Norv::Base::TimeSpan::FromSeconds(20);

constexpr const char* NotAvailable = "Update manager is not available in this build.";
constexpr const char* NoUpdates = "No updates available.";
constexpr const char* NothingDownloaded = "No downloaded update to apply.";

} // namespace

AppUpdateService::AppUpdateService(const Norv::Base::Configuration& configuration, InstallerUpdaterFactory factory,
                                   std::shared_ptr<IShutdownSequence> shutdown, ProcessExit processExit,
                                   std::shared_ptr<Norv::Base::ILogger> logger, std::shared_ptr<IToastService> toasts,
                                   std::shared_ptr<const ITranslator> translator)
    : m_shutdown(Norv::Base::Required(std::move(shutdown), "shutdown")),
      m_exit(std::move(processExit)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_toasts(std::move(toasts)),
      m_translator(std::move(translator)) {
    // An empty exit function is refused at construction, because it would otherwise throw only in
    // ApplyAndRestart, after the program had already been shut down.
    if (!m_exit) {
        throw Norv::Base::ArgumentNullException("processExit");
    }
    // Set before the early return below, so it is known even when no feed address is configured.
    m_packageManaged = Updater::InstallLayout::IsPackageManagedCopy(Updater::InstallLayout::ThisProgramFolder());
    const std::optional<std::string> feedUrl = configuration.GetValue(FeedUrlKey);
    if (Norv::Base::IsBlank(feedUrl)) {
        return;
    }
    // A missing factory, a factory that throws and one that returns null all end in the same
    // state: a warning in the log and no manager. Unlike a missing shutdown or exit function, they
    // do not stop the service from being built.
    try {
        if (!factory) {
            throw Norv::Base::ArgumentNullException("factory");
        }
        m_manager = factory(*feedUrl);
        if (!m_manager) {
            throw InvalidOperationException("The installer-updater factory gave no update manager.");
        }
    } catch (...) {
        m_manager.reset();
        m_logger->LogWarning(LogManagerInitFailed, std::current_exception(),
                             "Updater update manager initialization failed; updates disabled.");
    }
}

void AppUpdateService::ExitProcess(int exitCode) {
    // Called on a pool thread: the UI thread ends its loop and the program its orderly way,
    // instead of exit handlers running while the UI still works on what they tear down.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The queued call only posts the request, so this function returns while the program is
        // still running and the caller's next statements are still executed.
        QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
        return;
    }
    std::exit(exitCode);
}

// Builds one line for each incremental package, with the line break put before every line but the
// first. Two packages give "- 1.1.0 (500 bytes)", a break and "- 1.2.0 (700 bytes)", with no break
// at the end; no packages give an empty text.
std::string AppUpdateService::FormatReleaseNotes(const UpdateRelease& release) {
    std::string notes;
    for (const IncrementalPackage& package : release.IncrementalToTarget) {
        if (!notes.empty()) {
            notes += "\r\n";
        }
        notes += "- " + package.Version + " (" + std::to_string(package.Size) + " bytes)";
    }
    return notes;
}

// An empty result stands for no manager, a copy that is not installed, a failed check and no newer
// release alike; only the log tells a failure from the rest. The one exception passed on is a
// cancellation the caller asked for.
std::optional<AppUpdateInfo> AppUpdateService::CheckForUpdate(std::stop_token token) {
    if (!m_manager) {
        return std::nullopt;
    }
    std::optional<UpdateRelease> release;
    try {
        // Asked first because FeedUpdater::CheckForUpdates throws for a copy that is not
        // installed, which would put a warning in the log at each check.
        if (!m_manager->IsInstalled()) {
            return std::nullopt;
        }
        release = m_manager->CheckForUpdates(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // A cancellation that did not come from this token is treated as a failed check, since the
        // caller did not ask to stop.
        if (token.stop_requested()) {
            throw;
        }
        m_logger->LogWarning(LogCheckFailed, std::current_exception(), "Updater update check failed.");
        return std::nullopt;
    } catch (...) {
        m_logger->LogWarning(LogCheckFailed, std::current_exception(), "Updater update check failed.");
        return std::nullopt;
    }
    if (!release) {
        return std::nullopt;
    }
    return AppUpdateInfo{release->Version, FormatReleaseNotes(*release), release->Full.Size};
}

// Reads the feed again instead of taking a release from an earlier CheckForUpdate, so the version
// fetched can be newer than the one shown. Failures raise a toast and are then rethrown; a
// cancellation is rethrown without a toast. An earlier download stays available for applying
// unless this one succeeds.
void AppUpdateService::Download(const ProgressCallback& progress, std::stop_token token) {
    if (!m_manager) {
        throw InvalidOperationException(NotAvailable);
    }
    std::optional<UpdateRelease> release;
    try {
        release = m_manager->CheckForUpdates(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        TellRefused(UpdateRefusal::FeedUnreadable, std::current_exception());
        throw;
    }
    if (!release) {
        throw NoUpdateAvailableException(NoUpdates);
    }
    std::optional<DownloadedUpdate> downloaded;
    try {
        downloaded = m_manager->DownloadUpdates(*release, progress, token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // This handler must stand before the general one, or a cancelled download would be
        // announced as cut off.
        throw;
    } catch (const UpdatePackageRejectedException&) {
        TellRefused(UpdateRefusal::PackageRejected, std::current_exception());
        throw;
    } catch (...) {
        TellRefused(UpdateRefusal::DownloadCutOff, std::current_exception());
        throw;
    }
    // The lock covers only the hand-over, so ApplyAndRestart never waits for a running transfer.
    std::lock_guard guard(m_mutex);
    m_downloaded = std::move(downloaded);
}

void AppUpdateService::ApplyAndRestart() {
    if (!m_manager) {
        throw InvalidOperationException(NotAvailable);
    }
    std::optional<DownloadedUpdate> downloaded;
    {
        std::lock_guard guard(m_mutex);
        // Works on a copy, so a download that finishes meanwhile cannot change the package between
        // its check and its start.
        downloaded = m_downloaded;
    }
    if (!downloaded) {
        throw InvalidOperationException(NothingDownloaded);
    }
    // A package that no longer passes its check must not cost the user a shut-down.
    const auto forget = [this] {
        std::lock_guard guard(m_mutex);
        m_downloaded.reset();
    };
    // Whatever can be refused is refused here, while the program is still fully running. A
    // rejected package or an unexpected failure drops the stored download, so the next attempt
    // needs a new Download; a folder that cannot be written keeps it.
    try {
        m_manager->CheckReadyToApply(*downloaded);
    } catch (const UpdatePackageRejectedException&) {
        forget();
        TellRefused(UpdateRefusal::PackageRejected, std::current_exception());
        throw;
    } catch (const InstallFolderNotWritableException&) {
        // The package is still good: it can be applied once the folder can be written.
        TellRefused(UpdateRefusal::InstallFolderNotWritable, std::current_exception());
        throw;
    } catch (...) {
        forget();
        TellRefused(UpdateRefusal::ApplyFailed, std::current_exception());
        throw;
    }
    // A default token can never be stopped, so nothing can cancel the shutdown through it once it
    // has begun.
    m_shutdown->RunOrderlyShutdown(std::stop_token());
    m_manager->StartApply(*downloaded);
    m_exit(0);
}

const char* AppUpdateService::RefusalKey(UpdateRefusal refusal) noexcept {
    switch (refusal) {
    case UpdateRefusal::FeedUnreadable: return "UpdateRefusedFeedUnreadable";
    case UpdateRefusal::DownloadCutOff: return "UpdateRefusedDownloadCutOff";
    case UpdateRefusal::PackageRejected: return RejectedToastKey;
    case UpdateRefusal::InstallFolderNotWritable: return "UpdateRefusedInstallFolder";
    case UpdateRefusal::ApplyFailed: return "UpdateRefusedApplyFailed";
    case UpdateRefusal::ApplyFailedAfterClose: return "UpdateRefusedAfterClose";
    }
    // Reached only by a value outside the enumeration, for instance one made by a cast.
    return "UpdateRefusedApplyFailed";
}

// Fills {0} with the reason and {1} with the version. The reason "Disk full. " loses its last two
// characters, so "Not saved ({0})." becomes "Not saved (Disk full)." Without a translator the key
// itself is the text.
QString AppUpdateService::RefusalText(UpdateRefusal refusal, std::string reason, const ITranslator* translator,
                                      const std::string& version) {
    // The reasons are sentences; the texts put them in brackets.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    const QString key = QString::fromLatin1(RefusalKey(refusal));
    QString text = translator ? translator->Translate(key) : key;
    // One pass, so a reason holding "{1}" stays as it is.
    QString said;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.mid(at, 3) == QStringLiteral("{0}")) {
            said += QString::fromStdString(reason);
            // Together with the loop's own step this skips the three characters of the
            // placeholder.
            at += 2;
        } else if (text.mid(at, 3) == QStringLiteral("{1}")) {
            said += QString::fromStdString(version);
            at += 2;
        } else {
            said += text[at];
        }
    }
    return said;
}

std::optional<Updater::ApplyResult> AppUpdateService::TellLastApply(const std::filesystem::path& updatesFolder,
                                                                    IToastService* toasts,
                                                                    const ITranslator* translator,
                                                                    Norv::Base::ILogger& logger) noexcept {
    try {
        auto result = Updater::ApplyResult::Take(updatesFolder / Updater::InstallLayout::ApplyResultFileName);
        // No result file content to report, or a successful install, needs neither a log entry nor
        // a toast.
        if (!result || result->Installed) {
            return result;
        }
        logger.LogWarning(LogApplyFailedAfterClose,
                          "The update to {Version} was not installed after the close; this version goes on: {Reason}",
                          result->Version, result->Reason);
        if (toasts) {
            toasts->Error(RefusalText(UpdateRefusal::ApplyFailedAfterClose, result->Reason, translator, result->Version),
                          AfterCloseToastDuration);
        }
        return result;
    } catch (...) {
        // A notice that cannot be given must not stop the start.
        return std::nullopt;
    }
}

// Must not throw: it runs inside the catch blocks of Download and ApplyAndRestart, which rethrow
// the original failure right after it.
void AppUpdateService::TellRefused(UpdateRefusal refusal, const std::exception_ptr& failure) noexcept {
    if (!m_toasts) {
        return;
    }
    try {
        const std::string reason = failure ? Norv::Base::ExceptionMessage(failure) : std::string();
        m_toasts->Error(RefusalText(refusal, reason, m_translator.get()), RejectedToastDuration);
    } catch (...) {
        // The failure itself still reaches the caller.
        try {
            m_logger->LogWarning(LogToastFailed, std::current_exception(), "The rejected-update toast failed.");
        } catch (...) {
        }
    }
}

} // namespace Norv::Vorerev::App::Services::Updates
