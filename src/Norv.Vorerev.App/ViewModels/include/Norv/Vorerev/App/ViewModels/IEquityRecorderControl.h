#pragma once

#include <stop_token>

namespace Norv::Vorerev::App::ViewModels {

// The equity recorder as the session lifecycle drives it: started once the accounts have
// connected, stopped when the session's services are reset, disposed at exit. Each call blocks
// on the database, so the root model makes them off the UI thread.
class IEquityRecorderControl {
public:
    virtual ~IEquityRecorderControl() = default;

    virtual void Start(std::stop_token token) = 0;
    virtual void Stop() = 0;
    virtual void Dispose() = 0;
};

} // namespace Norv::Vorerev::App::ViewModels
