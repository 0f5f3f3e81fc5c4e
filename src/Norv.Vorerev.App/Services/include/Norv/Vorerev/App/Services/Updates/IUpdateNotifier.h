#pragma once

#include "Norv/Vorerev/App/Services/Updates/AppUpdateInfo.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifierSnapshot.h"
#include "Norv/Vorerev/Auth/Http/Dtos/VersionCheckResponse.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Updates {

// Holds the merged update state as one immutable snapshot; readers take Current when they need
// it (there is no change notification). Safe from any thread.
class IUpdateNotifier {
public:
    virtual ~IUpdateNotifier() = default;

    virtual UpdateNotifierSnapshot Current() const = 0;
    // The backend's version check replaces the snapshot.
    virtual void Apply(const Auth::Http::Dtos::VersionCheckResponse& response,
                       const std::optional<std::string>& currentVersion) = 0;
    // An update the release feed offers: Recommended unless already Required.
    virtual void ApplyRecommendedFromUpdater(const AppUpdateInfo& info) = 0;
    // Back to the empty snapshot.
    virtual void Dismiss() = 0;
};

} // namespace Norv::Vorerev::App::Services::Updates
