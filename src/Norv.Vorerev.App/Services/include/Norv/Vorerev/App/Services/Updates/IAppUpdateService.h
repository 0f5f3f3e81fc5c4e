#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::App::Services::Updates {

struct AppUpdateInfo {
    std::string TargetVersion;
    std::optional<std::string> ReleaseNotes;
};

// The in-app updater. Applying verifies the downloaded package before anything runs.
class IAppUpdateService {
public:
    virtual ~IAppUpdateService() = default;
    // A pending update, or none; only a cancellation propagates.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> CheckForUpdateAsync(std::stop_token token) = 0;
    virtual QCoro::Task<void> DownloadAsync(AppUpdateInfo update, std::function<void(int)> progress,
                                            std::stop_token token) = 0;
    virtual void ApplyAndRestart(const AppUpdateInfo& update) = 0;
};

// Starts the hourly update loop.
class IUpdateBackgroundChecker {
public:
    virtual ~IUpdateBackgroundChecker() = default;
    virtual void Start(std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::App::Services::Updates
