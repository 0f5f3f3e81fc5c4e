#pragma once

#include "Norv/Base/ILogger.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::App {

// Owner of fire-and-forget work: each item runs on a thread of its own, and the owner's reset
// and disposal wait for what is still running instead of leaving it to outlive them. A failure
// of an item is logged (a cancellation after disposal asked for it only at debug level).
class BackgroundTasks {
public:
    explicit BackgroundTasks(std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    ~BackgroundTasks();  // disposes

    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // Starts the work; false, and nothing runs, once disposal has begun. The name appears in
    // the failure's log line. The token is stopped by Dispose.
    bool Start(std::string name, std::function<void(std::stop_token)> work);

    // Waits until every item started before the call has ended; the group stays usable. A
    // stop of the caller's token throws OperationCanceledException (the items keep running).
    // Called from one of the group's own items it throws InvalidOperationException, since
    // it would wait for itself.
    void Drain(std::stop_token cancellation = {});

    // Once: refuses new work, asks the running items to stop and waits for them. Later and
    // concurrent calls wait for the same items and return.
    void Dispose();

    bool IsDisposed() const;
    std::size_t RunningCount() const;

private:
    struct State {
        mutable std::mutex Gate;
        std::condition_variable_any Ended;
        std::set<std::uint64_t> Running;
        std::uint64_t NextId = 1;
        bool Disposed = false;
        std::stop_source Stop;
        std::shared_ptr<Norv::Base::ILogger> Logger;
    };

    static void RunItem(const std::shared_ptr<State>& state, std::uint64_t id, const std::string& name,
                        std::function<void(std::stop_token)>& work);

    std::shared_ptr<State> m_state;
};

} // namespace Norv::Vorerev::App
