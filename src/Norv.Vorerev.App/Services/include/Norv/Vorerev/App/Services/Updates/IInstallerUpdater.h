#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateRelease.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::App::Services::Updates {

// The downloaded package failed its check (its size or SHA-256, or it is gone), at the download
// or again before the apply step; what was on disk has been deleted. The user is told.
class UpdatePackageRejectedException final : public Norv::Base::IOException {
public:
    using IOException::IOException;
};

// The install folder (or the folder it lies in, where the apply step builds the new copy)
// cannot be written, so the apply step would fail after the program had closed. Nothing was
// closed; the user is told.
class InstallFolderNotWritableException final : public Norv::Base::IOException {
public:
    using IOException::IOException;
};

// Why an update the user asked for was not installed; each is said in the window with its
// reason, and the running version goes on. ApplyFailedAfterClose is said at the start after
// the close, from the apply helper's result.
enum class UpdateRefusal {
    FeedUnreadable,
    DownloadCutOff,
    PackageRejected,
    InstallFolderNotWritable,
    ApplyFailed,
    ApplyFailedAfterClose
};

// The installer-updater: finds releases in a release feed, downloads them and hands them to the
// apply step, which installs them once this process has ended. Operations block their caller.
class IInstallerUpdater {
public:
    using ProgressCallback = std::function<void(int percent)>;

    virtual ~IInstallerUpdater() = default;

    // True for an installed copy, the only kind that updates itself.
    virtual bool IsInstalled() const = 0;
    // The newest release when it is newer than the running version; none otherwise. Fails when
    // the feed cannot be read or is malformed.
    virtual std::optional<UpdateRelease> CheckForUpdates(std::stop_token token) = 0;
    // Downloads the release's full package and checks it; progress gets percentages 0 to 100.
    // UpdatePackageRejectedException when the package received fails its check.
    virtual DownloadedUpdate DownloadUpdates(const UpdateRelease& release, const ProgressCallback& progress,
                                             std::stop_token token) = 0;
    // Fails unless the downloaded package still passes its check (UpdatePackageRejectedException
    // otherwise), the install folder can be written (InstallFolderNotWritableException) and the
    // apply step can start.
    virtual void CheckReadyToApply(const DownloadedUpdate& update) = 0;
    // Starts the apply step, which waits for this process to end; fails when it cannot start.
    virtual void StartApply(const DownloadedUpdate& update) = 0;
};

} // namespace Norv::Vorerev::App::Services::Updates
