#pragma once

#include <stop_token>

namespace Norv::Vorerev::App {

// The program's orderly end, run before it quits or restarts (the updater's apply): a running
// strategy is detached, never stopped; the log and audit queues are flushed; the stores close.
// Blocks its caller; never called on the UI thread.
class IShutdownSequence {
public:
    virtual ~IShutdownSequence() = default;
    virtual void RunOrderlyShutdown(std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::App
