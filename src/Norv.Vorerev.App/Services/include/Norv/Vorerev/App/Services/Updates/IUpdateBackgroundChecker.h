#pragma once

#include <stop_token>

namespace Norv::Vorerev::App::Services::Updates {

// Looks for updates in the background: 5 minutes after start, then every hour.
class IUpdateBackgroundChecker {
public:
    virtual ~IUpdateBackgroundChecker() = default;

    // Starts the loop once; later calls do nothing. The loop ends when the token stops.
    virtual void Start(std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::App::Services::Updates
