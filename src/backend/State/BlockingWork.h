#pragma once

#include "Http/ThreadPoster.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <openssl/crypto.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace Norv::Vorerev::Auth::Detail {

// The pool of the blocking work below. The work waits on files, the vault, the database and the
// gates in front of them, so a pool sized to the cores (Qt's global one: two threads on a
// two-core machine) lets two waiters starve every later call, even one already cancelled. Never
// destroyed: work may still be finishing while the program exits.
inline QThreadPool& BlockingWorkPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(32);
        created->setExpiryTimeout(30000);
        return created;
    }();
    return *pool;
}

// Runs blocking work (SQLite, the vault, files) on the thread pool so that the event loop of the
// awaiting thread stays free; the coroutine resumes on its own thread with the result or the
// work's exception. Await it as a named local: `RunBlocking<T> work(...); co_await work;`
// (this compiler mishandles lambdas and temporaries inside a co_await full-expression).
template<class T>
class RunBlocking {
    using Result = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    // The mutex orders the hand-over between the threads in terms every race checker sees (the
    // event loop's own locking lives in an uninstrumented library).
    struct State {
        std::mutex Mutex;
        Http::Detail::ThreadPoster Poster;
        std::coroutine_handle<> Handle;
        Result Value{};
        std::exception_ptr Error;
    };

public:
    explicit RunBlocking(std::function<T()> work)
        : m_shared(std::make_shared<State>()), m_work(std::make_shared<std::function<T()>>(std::move(work))) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        {
            std::lock_guard guard(m_shared->Mutex);
            m_shared->Handle = handle;
        }
        // Only shared pointers cross to the pool thread; they own the work and its result.
        BlockingWorkPool().start([state = m_shared, work = m_work] {
            Norv::Base::SetThreadSignalStack();
            { std::lock_guard guard(state->Mutex); }
            Result value{};
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<T>) {
                    (*work)();
                } else {
                    value.emplace((*work)());
                }
            } catch (...) {
                error = std::current_exception();
            }
            // Pool threads outlive this work, possibly until after the crypto library has shut
            // down at exit; release this thread's crypto state (random generators) now. It is
            // made again on the next use.
            OPENSSL_thread_stop();
            std::coroutine_handle<> resumed;
            {
                std::lock_guard guard(state->Mutex);
                state->Value = std::move(value);
                state->Error = std::move(error);
                resumed = state->Handle;
            }
            state->Poster.Post([resumed] { resumed.resume(); });
        });
    }

    T await_resume() {
        m_shared->Poster.Close();
        std::lock_guard guard(m_shared->Mutex);
        if (m_shared->Error) {
            std::rethrow_exception(m_shared->Error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*m_shared->Value);
        }
    }

private:
    std::shared_ptr<State> m_shared;
    std::shared_ptr<std::function<T()>> m_work;
};

} // namespace Norv::Vorerev::Auth::Detail
