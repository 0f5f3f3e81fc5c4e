/*
 * Stop sources for work that must end when its parent is stopped and, with a deadline, when time
 * runs out. LinkedStop forwards the parent's stop to its own source, so cancelling the child
 * leaves the parent running. DeadlineStop builds on it and adds a timer that stops the same
 * source, so its holder waits on one token and asks Expired afterwards.
 */
#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/TimeSpan.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::Ws::Detail {

// A stop source that also stops when its parent token does.
struct LinkedStop {
    std::stop_source Source;
    std::optional<std::stop_callback<std::function<void()>>> Link;

    explicit LinkedStop(const std::stop_token& parent) {
        // The callback holds a copy of the source, which shares its stop state with Source. A
        // parent that is already stopped runs it right here.
        Link.emplace(parent, std::function<void()>([source = Source]() mutable { source.request_stop(); }));
    }
    LinkedStop(const LinkedStop&) = delete;
    LinkedStop& operator=(const LinkedStop&) = delete;

    std::stop_token Token() const { return Source.get_token(); }
    void Cancel() { Source.request_stop(); }
};

// A linked stop that also stops once `limit` has passed on the clock; Expired tells which.
class DeadlineStop {
public:
    DeadlineStop(Norv::Base::ITimeProvider& clock, Norv::Base::TimeSpan limit, const std::stop_token& parent)
        : m_link(parent), m_expired(std::make_shared<std::atomic<bool>>(false)) {
        m_timer = clock.CreateTimer(
            [source = m_link.Source, expired = m_expired]() mutable {
                // The flag is set before the stop, so code woken by the token already sees Expired
                // as true. Both captures share ownership, so the callback does not touch the
                // DeadlineStop itself.
                expired->store(true);
                source.request_stop();
            },
            limit, Norv::Base::InfiniteTimeSpan);
    }
    ~DeadlineStop() { m_timer->Dispose(); }
    DeadlineStop(const DeadlineStop&) = delete;
    DeadlineStop& operator=(const DeadlineStop&) = delete;

    std::stop_token Token() const { return m_link.Token(); }
    bool Expired() const { return m_expired->load(); }

private:
    LinkedStop m_link;
    std::shared_ptr<std::atomic<bool>> m_expired;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
};

} // namespace Norv::Vorerev::Auth::Ws::Detail
