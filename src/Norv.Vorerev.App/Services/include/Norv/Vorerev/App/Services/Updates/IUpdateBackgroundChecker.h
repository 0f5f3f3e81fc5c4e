#pragma once

#include "Norv/Base/IObservable.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateInfo.h"

#include <stop_token>

namespace Norv::Vorerev::App::Services::Updates {

// Looks for updates in the background: 5 minutes after start, then every hour.
class IUpdateBackgroundChecker {
public:
    virtual ~IUpdateBackgroundChecker() = default;

    // Starts the loop once; later calls do nothing. The loop ends when the token stops.
    virtual void Start(std::stop_token token) = 0;
    // Each update a check finds, on the loop's thread, so a window can offer it; none when this
    // checker tells no one.
    virtual Norv::Base::IObservable<AppUpdateInfo>* Found() { return nullptr; }
};

} // namespace Norv::Vorerev::App::Services::Updates
