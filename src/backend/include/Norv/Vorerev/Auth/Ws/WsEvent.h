#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {

// An event of the live session: handlers are added and removed from any thread under a brief
// lock and called outside it, on the raising thread, in subscription order. Raise stops at the
// first handler that throws and lets the failure out; a raiser that must isolate handlers calls
// each one of Handlers() itself.
template<class Args>
class WsEvent {
public:
    using Handler = std::function<void(const Args&)>;

    WsEvent() : m_state(std::make_shared<State>()) {}
    WsEvent(const WsEvent&) = delete;
    WsEvent& operator=(const WsEvent&) = delete;

    // ArgumentNullException("handler") for an empty handler. Disposing the subscription removes it.
    Norv::Base::Subscription Subscribe(Handler handler) {
        if (!handler) {
            throw Norv::Base::ArgumentNullException("handler");
        }
        std::uint64_t id = 0;
        {
            std::lock_guard guard(m_state->Mutex);
            id = ++m_state->NextId;
            auto next = std::make_shared<List>(*m_state->Handlers);
            next->emplace_back(id, std::make_shared<Handler>(std::move(handler)));
            m_state->Handlers = std::move(next);
        }
        return Norv::Base::Subscription([weak = std::weak_ptr<State>(m_state), id] {
            if (auto state = weak.lock()) {
                std::lock_guard guard(state->Mutex);
                auto next = std::make_shared<List>();
                for (const auto& entry : *state->Handlers) {
                    if (entry.first != id) {
                        next->push_back(entry);
                    }
                }
                state->Handlers = std::move(next);
            }
        });
    }

    std::vector<std::shared_ptr<Handler>> Handlers() const {
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard guard(m_state->Mutex);
            snapshot = m_state->Handlers;
        }
        std::vector<std::shared_ptr<Handler>> handlers;
        handlers.reserve(snapshot->size());
        for (const auto& entry : *snapshot) {
            handlers.push_back(entry.second);
        }
        return handlers;
    }

    void Raise(const Args& args) const {
        for (const auto& handler : Handlers()) {
            (*handler)(args);
        }
    }

    void Clear() {
        std::lock_guard guard(m_state->Mutex);
        m_state->Handlers = std::make_shared<List>();
    }

    std::size_t Count() const {
        std::lock_guard guard(m_state->Mutex);
        return m_state->Handlers->size();
    }

private:
    using List = std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>>;

    struct State {
        std::mutex Mutex;
        std::uint64_t NextId = 0;
        std::shared_ptr<const List> Handlers = std::make_shared<List>();
    };

    std::shared_ptr<State> m_state;
};

} // namespace Norv::Vorerev::Auth::Ws
