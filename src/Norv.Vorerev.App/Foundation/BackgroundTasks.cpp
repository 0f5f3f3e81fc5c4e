#include "Norv/Vorerev/App/BackgroundTasks.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <thread>

namespace Norv::Vorerev::App {

namespace {
// The group whose item runs on this thread, so a Drain from inside an item can be refused.
thread_local const void* currentGroup = nullptr;
} // namespace

BackgroundTasks::BackgroundTasks(std::shared_ptr<Norv::Base::ILogger> logger) : m_state(std::make_shared<State>()) {
    m_state->Logger = logger ? std::move(logger) : Norv::Base::NullLogger();
}

BackgroundTasks::~BackgroundTasks() {
    Dispose();
}

bool BackgroundTasks::Start(std::string name, std::function<void(std::stop_token)> work) {
    if (!work) {
        throw Norv::Base::ArgumentNullException("work");
    }
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_state->Gate);
        if (m_state->Disposed) {
            return false;
        }
        id = m_state->NextId++;
        m_state->Running.insert(id);
    }
    try {
        // The thread shares the state, so its last steps after the work are safe even when
        // the group is destroyed as soon as Drain sees the item end.
        std::thread([state = m_state, id, name = std::move(name), work = std::move(work)]() mutable {
            Norv::Base::SetThreadSignalStack();
            RunItem(state, id, name, work);
        }).detach();
    } catch (...) {
        std::lock_guard lock(m_state->Gate);
        m_state->Running.erase(id);
        m_state->Ended.notify_all();
        throw;
    }
    return true;
}

void BackgroundTasks::RunItem(const std::shared_ptr<State>& state, std::uint64_t id, const std::string& name,
                              std::function<void(std::stop_token)>& work) {
    currentGroup = state.get();
    const auto token = state->Stop.get_token();
    try {
        work(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (token.stop_requested()) {
            state->Logger->LogDebug(Norv::Base::EventId{2, "BackgroundWorkCanceled"},
                                    "Background work {Name} stopped on disposal.", name);
        } else {
            state->Logger->LogError(Norv::Base::EventId{1, "BackgroundWorkFailed"}, std::current_exception(),
                                    "Background work {Name} failed.", name);
        }
    } catch (...) {
        state->Logger->LogError(Norv::Base::EventId{1, "BackgroundWorkFailed"}, std::current_exception(),
                                "Background work {Name} failed.", name);
    }
    // What the work holds is released before anyone waiting learns that it ended.
    work = nullptr;
    currentGroup = nullptr;
    std::lock_guard lock(state->Gate);
    state->Running.erase(id);
    state->Ended.notify_all();
}

void BackgroundTasks::Drain(std::stop_token cancellation) {
    if (currentGroup == m_state.get()) {
        throw Norv::Base::InvalidOperationException("Background work cannot wait for its own group.");
    }
    std::unique_lock lock(m_state->Gate);
    const std::uint64_t last = m_state->NextId - 1;
    const bool ended = m_state->Ended.wait(lock, cancellation, [&] {
        return m_state->Running.empty() || *m_state->Running.begin() > last;
    });
    if (!ended) {
        throw Norv::Base::OperationCanceledException();
    }
}

void BackgroundTasks::Dispose() {
    {
        std::lock_guard lock(m_state->Gate);
        m_state->Disposed = true;
    }
    // Outside the gate: stop callbacks of the items run inside request_stop.
    m_state->Stop.request_stop();
    if (currentGroup == m_state.get()) {
        return; // an item disposing its own group cannot wait for itself
    }
    Drain();
}

bool BackgroundTasks::IsDisposed() const {
    std::lock_guard lock(m_state->Gate);
    return m_state->Disposed;
}

std::size_t BackgroundTasks::RunningCount() const {
    std::lock_guard lock(m_state->Gate);
    return m_state->Running.size();
}

} // namespace Norv::Vorerev::App
