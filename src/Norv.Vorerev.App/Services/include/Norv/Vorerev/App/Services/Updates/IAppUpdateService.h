#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateInfo.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::App::Services::Updates {

// The feed was read and offers nothing newer: no failure, nothing to tell the user.
class NoUpdateAvailableException final : public Norv::Base::InvalidOperationException {
public:
    using InvalidOperationException::InvalidOperationException;
};

// Updates from the release feed. Operations block; never call them on the UI thread.
class IAppUpdateService {
public:
    using ProgressCallback = std::function<void(int percent)>;

    virtual ~IAppUpdateService() = default;

    // None when updates are unavailable, the program is not an installed copy, nothing is newer
    // or the check failed (logged); OperationCanceledException when the token stops it.
    virtual std::optional<AppUpdateInfo> CheckForUpdate(std::stop_token token) = 0;
    // Reads the feed and downloads the newest release; InvalidOperationException when updates
    // are unavailable, NoUpdateAvailableException when nothing is newer; other failures (each
    // said to the user) reach the caller unchanged.
    virtual void Download(const ProgressCallback& progress, std::stop_token token) = 0;
    // Runs the program's orderly shut-down, starts the apply step and ends this process with
    // exit code 0; returns only when the injected exit does.
    virtual void ApplyAndRestart() = 0;
    // A copy the package manager installed: its updates come through the package manager, so
    // the screens say so instead of offering an install.
    virtual bool IsPackageManaged() const { return false; }
};

} // namespace Norv::Vorerev::App::Services::Updates
