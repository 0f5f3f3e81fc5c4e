/*
 * Reads an update feed over HTTP, downloads the package it offers, verifies it and starts a helper
 * process to install it. Get runs each request on a local event loop, and ThrowUnlessComplete
 * turns its outcome into exceptions. A download is written to a partial file and takes its final
 * name only once its size and SHA-256 match; CheckReadyToApply repeats the hash check and probes
 * the folders, and StartApply then passes paths, hash and process id to the helper. StartApply
 * does not check the package itself, so CheckReadyToApply has to come first.
 */
#include "Norv/Vorerev/App/Services/Updates/FeedUpdater.h"

#include "Norv/Base/AbsoluteUri.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateFeed.h"
#include "Norv/Vorerev/App/Updater/DetachedProcess.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/App/Updater/Sha256File.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace Norv::Vorerev::App::Services::Updates {

namespace fs = std::filesystem;
using Norv::Base::IOException;
using Norv::Base::InvalidOperationException;
using Norv::Base::TimeSpan;
using Updater::InstallLayout;

namespace {

// None doubles as the verdict to carry on, both in the stopper and as the return value of the data
// callbacks.
enum class StopReason { None = 0, Cancelled, TimedOut, TooLarge, BadStatus, WriteFailed };

// Lets the token's callback and the clock's timer, on other threads, abort the reply on its own
// thread, and never after the reply is gone.
class ReplyStopper {
public:
    explicit ReplyStopper(QNetworkReply* reply) : m_reply(reply) {}

    void Stop(StopReason reason) {
        // The lock is held until the abort is posted, so Detach cannot slip in between the null
        // test and the use of the pointer. An abort still queued when the reply is destroyed is
        // dropped by Qt.
        std::lock_guard guard(m_mutex);
        if (m_reply == nullptr) {
            return;
        }
        auto expected = StopReason::None;
        // The first reason wins: if the timer has set TimedOut, a cancellation arriving later
        // leaves it unchanged, and the caller sees one consistent cause.
        m_reason.compare_exchange_strong(expected, reason);
        QNetworkReply* reply = m_reply;
        QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    }
    // On the reply's thread, from its own handlers.
    void StopHere(QNetworkReply& reply, StopReason reason) {
        auto expected = StopReason::None;
        m_reason.compare_exchange_strong(expected, reason);
        // Aborts directly, without the queue or the lock, because the caller is already on the
        // reply's thread and the reply is alive. The reply's finished signal then ends the event
        // loop.
        reply.abort();
    }
    // Has to run before the reply is destroyed; afterwards a late Stop does nothing.
    void Detach() {
        std::lock_guard guard(m_mutex);
        m_reply = nullptr;
    }
    StopReason Reason() const { return m_reason.load(); }

private:
    std::mutex m_mutex;
    QNetworkReply* m_reply;
    std::atomic<StopReason> m_reason{StopReason::None};
};

// A Status of 0 means that no HTTP status arrived, as with a failed connection.
struct GetOutcome {
    int Status = 0;
    StopReason Reason = StopReason::None;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorText;
};

// One GET without redirects, run to its end on a local event loop. onData gets the body as it
// arrives, only for a 200 answer; it returns false to stop the transfer (too large). The timeout
// counts on the injected clock, from the start or, with restartOnData, from the latest bytes.
GetOutcome Get(const std::string& url, Norv::Base::ITimeProvider& clock, TimeSpan timeout, bool restartOnData,
               const std::function<StopReason(const QByteArray&)>& onData, std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Declared after the access manager, so it is destroyed before it.
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    // Shared with the timer and token callbacks, which may outlast this function's use of the
    // reply; they then find a detached stopper instead of a dangling pointer.
    const auto stopper = std::make_shared<ReplyStopper>(reply.get());
    // The infinite period makes the timer fire once; restarting it is left to the data handler.
    const std::unique_ptr<Norv::Base::ITimer> timer =
        clock.CreateTimer([stopper] { stopper->Stop(StopReason::TimedOut); }, timeout, Norv::Base::InfiniteTimeSpan);

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // Data can still arrive between a stop request and the abort; it is read and dropped, so
        // the callback sees nothing more after a stop.
        if (stopper->Reason() != StopReason::None) {
            reply->readAll();
            return;
        }
        // Checked before the first byte is handed on, so the body of an error page or a redirect
        // never ends up in the feed text or the package file.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            stopper->StopHere(*reply, StopReason::BadStatus);
            return;
        }
        if (restartOnData) {
            // Makes the timeout a limit on silence, not on the whole transfer: a slow download may
            // run for hours as long as no gap reaches the timeout.
            timer->Change(timeout, Norv::Base::InfiniteTimeSpan);
        }
        const StopReason verdict = onData(reply->readAll());
        if (verdict != StopReason::None) {
            stopper->StopHere(*reply, verdict);
        }
    });
    {
        // If the token was stopped already, the callback runs right here, and the abort it queues
        // is carried out once the loop runs. Leaving the block unregisters the callback and waits
        // for one running on another thread.
        std::stop_callback onStop(token, [stopper] { stopper->Stop(StopReason::Cancelled); });
        // A reply that has already finished has sent its signal, and a loop started now would wait
        // for a quit that never comes.
        if (!reply->isFinished()) {
            loop.exec();
        }
    }
    // The timer goes first and the reply is detached next, so neither source can reach it while
    // the results are read.
    timer->Dispose();
    stopper->Detach();

    GetOutcome outcome;
    outcome.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.Reason = stopper->Reason();
    outcome.Error = reply->error();
    outcome.ErrorText = reply->errorString();
    if (outcome.Reason == StopReason::None && outcome.Error == QNetworkReply::NoError && outcome.Status == 200) {
        // Bytes that came with the end of the answer.
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty()) {
            // The remaining bytes pass through the same callback, so the last chunk can still be
            // found too large or fail to be written.
            outcome.Reason = onData(rest);
        }
    }
    return outcome;
}

// Turns anything but a complete 200 answer into the error the caller sees.
void ThrowUnlessComplete(const GetOutcome& outcome, const std::string& what) {
    // Looked at before the network error, because an abort also leaves an error on the reply and
    // would hide the real cause. BadStatus has no text of its own; the status code below supplies
    // it.
    switch (outcome.Reason) {
        case StopReason::Cancelled: throw Norv::Base::OperationCanceledException();
        case StopReason::TimedOut: throw Norv::Base::TimeoutException("The " + what + " did not arrive in time.");
        case StopReason::TooLarge: throw IOException("The " + what + " is larger than announced.");
        case StopReason::WriteFailed: throw IOException("The " + what + " could not be saved.");
        case StopReason::BadStatus:
        case StopReason::None: break;
    }
    // The address rule was applied to the original address only, so a redirect target would be an
    // address nobody has checked.
    if (outcome.Status >= 300 && outcome.Status < 400) {
        throw IOException("The " + what + " answered with a redirect (HTTP " + std::to_string(outcome.Status) +
                          "); redirects are not followed.");
    }
    if (outcome.Status != 0 && outcome.Status != 200) {
        throw IOException("The " + what + " answered HTTP " + std::to_string(outcome.Status) + ".");
    }
    // Covers what is left: a 200 answer that broke off midway, or no answer at all.
    if (outcome.Error != QNetworkReply::NoError || outcome.Status != 200) {
        throw IOException("The " + what + " could not be fetched: " + outcome.ErrorText.toStdString());
    }
}

// One write may take only part of the data: of 10 bytes it may take 6, and the next round then
// starts at the seventh with 4 left. A call interrupted by a signal is simply repeated.
void WriteAll(int fd, const QByteArray& data) {
    const char* bytes = data.constData();
    std::size_t size = static_cast<std::size_t>(data.size());
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw IOException(std::string("Cannot write the update package: ") + std::strerror(errno));
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

fs::path ThisExecutableFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the current folder stands in for the program's own.
    return error ? fs::current_path(error) : executable.parent_path();
}

} // namespace

FeedUpdaterOptions FeedUpdaterOptions::ForThisProcess(std::string currentVersion) {
    FeedUpdaterOptions options;
    options.CurrentVersion = std::move(currentVersion);
    options.InstallFolder = ThisExecutableFolder();
    options.UpdatesFolder = fs::path(State::LocalAppData::Root()) / InstallLayout::UpdatesFolderName;
    // Later passed to the helper as --pid, so the options have to be built in the process that is
    // to be updated.
    options.ProcessId = ::getpid();
    options.StartProcess = &Updater::StartDetachedProcess;
    return options;
}

// Refuses bad settings by throwing, which AppUpdateService catches around its factory call and
// answers by switching updates off. An empty StartProcess is not an error: it falls back to the
// default starter.
FeedUpdater::FeedUpdater(std::string feedUrl, FeedUpdaterOptions options,
                         std::shared_ptr<Norv::Base::ITimeProvider> clock)
    : m_feedUrl(std::string(Norv::Base::Trim(feedUrl))),
      m_options(std::move(options)),
      m_clock(Norv::Base::Required(std::move(clock), "clock")) {
    if (!Norv::Base::IsAbsoluteUri(m_feedUrl)) {
        throw Norv::Base::ArgumentException("The update feed address '" + m_feedUrl + "' is not an absolute address.",
                                            "feedUrl");
    }
    if (!Auth::BackendAddressPolicy::IsAllowedHttpAddress(m_feedUrl)) {
        throw Norv::Base::ArgumentException(
            "The update feed address '" + m_feedUrl + "' is neither https nor http to this machine.", "feedUrl");
    }
    const auto current = SemanticVersion::TryParse(m_options.CurrentVersion);
    if (!current) {
        throw Norv::Base::ArgumentException(
            "The running version '" + m_options.CurrentVersion + "' is not a semantic version.", "CurrentVersion");
    }
    m_current = *current;
    if (!m_options.StartProcess) {
        m_options.StartProcess = &Updater::StartDetachedProcess;
    }
}

std::function<std::shared_ptr<IInstallerUpdater>(const std::string&)> FeedUpdater::Factory(
    FeedUpdaterOptions options, std::shared_ptr<Norv::Base::ITimeProvider> clock) {
    // Options and clock are captured by value and copied into each updater, so one factory can be
    // called repeatedly with different addresses.
    return [options = std::move(options), clock = std::move(clock)](const std::string& feedUrl) {
        return std::make_shared<FeedUpdater>(feedUrl, options, clock);
    };
}

bool FeedUpdater::IsInstalled() const {
    return InstallLayout::IsInstalledCopy(m_options.InstallFolder);
}

void FeedUpdater::ThrowUnlessInstalled() const {
    if (!IsInstalled()) {
        throw InvalidOperationException("This copy of the program is not installed, so it cannot update itself.");
    }
}

fs::path FeedUpdater::HelperPath() const {
    return m_options.InstallFolder / InstallLayout::HelperFileName;
}

std::optional<UpdateRelease> FeedUpdater::CheckForUpdates(std::stop_token token) {
    ThrowUnlessInstalled();
    QByteArray body;
    const GetOutcome outcome = Get(
        m_feedUrl, *m_clock, FeedTimeout, false,
        [&body](const QByteArray& chunk) {
            body += chunk;
            // Measured after appending, so the text can exceed the limit by one chunk at most
            // before the transfer stops; a feed of exactly MaxFeedBytes is accepted.
            return body.size() > MaxFeedBytes ? StopReason::TooLarge : StopReason::None;
        },
        token);
    ThrowUnlessComplete(outcome, "update feed");
    return UpdateFeed::Parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())))
        .NewestAbove(m_current);
}

DownloadedUpdate FeedUpdater::DownloadUpdates(const UpdateRelease& release, const ProgressCallback& progress,
                                              std::stop_token token) {
    ThrowUnlessInstalled();
    const auto version = SemanticVersion::TryParse(release.Version);
    // The release is checked again because any caller can fill in this structure. A size of zero
    // would also divide by zero in the progress calculation.
    if (!version || !Updater::IsSha256Text(release.Full.Sha256) || release.Full.Size == 0 ||
        !Auth::BackendAddressPolicy::IsAllowedHttpAddress(release.Full.Url)) {
        throw Norv::Base::ArgumentException("The release is not one the feed could have offered.", "release");
    }
    // Held for the whole transfer: two downloads of the same version would share one partial file,
    // and the second would delete the first one's.
    std::lock_guard downloading(m_downloadMutex);
    State::LocalAppData::EnsurePrivateDirectory(m_options.UpdatesFolder);
    // The name is built from the parsed version, not from the raw text of the release.
    const fs::path target = m_options.UpdatesFolder / InstallLayout::PackageFileName(version->ToString());
    fs::path partial = target;
    partial += InstallLayout::PartialSuffix;
    std::error_code ignored;
    // Clears what an interrupted run left behind; with O_EXCL the open below fails if the file
    // exists.
    fs::remove(partial, ignored);
    // The file is always newly created, never reached through a symbolic link, readable by its
    // owner only and not inherited by the started helper.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw IOException("Cannot create '" + partial.string() + "': " + std::strerror(errno));
    }
    // Every way out before Keep is set closes the descriptor, if it is still open, and deletes the
    // partial file. This is how a rejected package disappears without clean-up at each throw.
    struct PartialFile {
        int Fd;
        fs::path Path;
        bool Keep = false;
        ~PartialFile() {
            if (Fd >= 0) ::close(Fd);
            if (!Keep) {
                std::error_code error;
                fs::remove(Path, error);
            }
        }
    } file{fd, partial};

    const std::uint64_t size = release.Full.Size;
    std::uint64_t received = 0;
    int reported = -1;
    // Passes on changes only: with a size of 2000, 1000 bytes give 50, and 1005 bytes give 50
    // again, which is not repeated.
    const auto report = [&](int percent) {
        if (progress && percent != reported) {
            reported = percent;
            progress(percent);
        }
    };
    report(0);
    const GetOutcome outcome = Get(
        release.Full.Url, *m_clock, DownloadStallTimeout, true,
        [&](const QByteArray& chunk) {
            received += static_cast<std::uint64_t>(chunk.size());
            // Tested before writing, so the file never grows beyond the announced size, whatever
            // the server sends.
            if (received > size) {
                return StopReason::TooLarge;
            }
            // This runs in a handler called from Qt's event loop, which exceptions must not cross,
            // so the failure travels as a verdict and becomes an exception after Get returns.
            try {
                WriteAll(file.Fd, chunk);
            } catch (const IOException&) {
                return StopReason::WriteFailed;
            }
            // 100 only once the package has passed its check.
            report(static_cast<int>(std::min<std::uint64_t>(received * 100 / size, 99)));
            return StopReason::None;
        },
        token);
    // Taken out before ThrowUnlessComplete, which would report it as a plain IOException;
    // AppUpdateService then shows it as a rejected package and not as a download that was cut off.
    if (outcome.Reason == StopReason::TooLarge) {
        throw UpdatePackageRejectedException("The update package is larger than announced; it was deleted.");
    }
    ThrowUnlessComplete(outcome, "update package");
    if (received != size) {
        throw UpdatePackageRejectedException("The update package is " + std::to_string(received) + " bytes instead of " +
                          std::to_string(size) + "; it was deleted.");
    }
    if (::fsync(file.Fd) != 0 || ::close(file.Fd) != 0) {
        file.Fd = -1;
        throw IOException(std::string("Cannot write the update package: ") + std::strerror(errno));
    }
    file.Fd = -1;
    // Reads the closed file back, so the check covers what was stored and not just what was
    // received.
    if (!Updater::FileMatchesSha256(partial, release.Full.Sha256)) {
        throw UpdatePackageRejectedException("The update package does not match its SHA-256; it was deleted.");
    }
    std::error_code error;
    // Both names are in the same folder, so the rename is a single step that replaces an older
    // package of that version. The final name therefore never belongs to a half-written file.
    fs::rename(partial, target, error);
    if (error) {
        throw IOException("Cannot keep the update package '" + target.string() + "': " + error.message());
    }
    file.Keep = true;
    report(100);
    return DownloadedUpdate{release, target};
}

// Runs while the program is still open. The hash is computed again because the package may have
// been changed or removed since the download.
void FeedUpdater::CheckReadyToApply(const DownloadedUpdate& update) {
    ThrowUnlessInstalled();
    std::error_code error;
    if (!fs::is_regular_file(update.PackagePath, error)) {
        throw UpdatePackageRejectedException("The downloaded update package '" + update.PackagePath.string() +
                                             "' is gone.");
    }
    if (!Updater::FileMatchesSha256(update.PackagePath, update.Release.Full.Sha256)) {
        fs::remove(update.PackagePath, error);
        throw UpdatePackageRejectedException(
            "The downloaded update package no longer matches its SHA-256; it was deleted.");
    }
    // Thrown as a plain IOException, which AppUpdateService treats as a failed apply, so it
    // forgets the download.
    if (::access(HelperPath().c_str(), X_OK) != 0) {
        throw IOException("The update helper '" + HelperPath().string() + "' is missing.");
    }
    // The apply step builds the new copy beside the install folder and swaps the two, so both
    // folders must take a new entry; tried for real, as permissions alone do not tell (a
    // read-only mount, an immutable folder).
    for (const fs::path& folder : {m_options.InstallFolder, m_options.InstallFolder.parent_path()}) {
        // mkdtemp overwrites the six X characters in place with a unique ending, so it needs this
        // writable string and cannot collide with an existing entry.
        std::string probe = (folder / ".vorerev-write-check-XXXXXX").string();
        if (::mkdtemp(probe.data()) == nullptr) {
            throw InstallFolderNotWritableException(folder.string() + ": " + std::strerror(errno));
        }
        fs::remove(probe, error);
    }
}

void FeedUpdater::StartApply(const DownloadedUpdate& update) {
    ThrowUnlessInstalled();
    // The result path is built from the same file name that AppUpdateService::TellLastApply looks
    // up in the updates folder, so the two must stay in step.
    const std::vector<std::string> arguments{
        "--pid", std::to_string(m_options.ProcessId),
        "--package", update.PackagePath.string(),
        "--sha256", update.Release.Full.Sha256,
        "--install-dir", m_options.InstallFolder.string(),
        "--version", update.Release.Version,
        "--log", (m_options.UpdatesFolder / InstallLayout::ApplyLogFileName).string(),
        "--result", (m_options.UpdatesFolder / InstallLayout::ApplyResultFileName).string(),
    };
    // Returns as soon as the helper is started, while this process is still running; ending it is
    // up to the caller.
    if (!m_options.StartProcess(HelperPath().string(), arguments)) {
        throw IOException("The update helper '" + HelperPath().string() + "' could not be started.");
    }
}

} // namespace Norv::Vorerev::App::Services::Updates
