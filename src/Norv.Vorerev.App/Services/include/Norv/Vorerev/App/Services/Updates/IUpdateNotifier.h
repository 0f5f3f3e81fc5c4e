#pragma once

#include "Norv/Vorerev/App/Services/Updates/UpdateNotifierSnapshot.h"
#include "Norv/Vorerev/Auth/Http/Dtos/VersionCheckResponse.h"

#include <string>

namespace Norv::Vorerev::App::Services::Updates {

// Holds what the backend's version check said about updates.
class IUpdateNotifier {
public:
    virtual ~IUpdateNotifier() = default;
    virtual void Apply(const Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse& response,
                       const std::string& currentVersion) = 0;
    virtual UpdateNotifierSnapshot Current() const = 0;
    virtual void Dismiss() = 0;
};

} // namespace Norv::Vorerev::App::Services::Updates
