/*
 * Passes sign-in phases to a handler through a ThreadPoster, with both kept in one shared target.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceLoginProgress.h"

#include "Http/ThreadPoster.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth::Identity {

struct DeviceLoginProgress::Target {
    Http::Detail::ThreadPoster Poster;
    std::function<void(DeviceLoginPhase)> Handler;
};

DeviceLoginProgress::DeviceLoginProgress(std::function<void(DeviceLoginPhase)> handler)
    : m_target(std::make_shared<Target>()) {
    if (!handler) {
        throw Norv::Base::ArgumentNullException("handler");
    }
    m_target->Handler = std::move(handler);
}

// Closes the poster before the target is released.
DeviceLoginProgress::~DeviceLoginProgress() {
    m_target->Poster.Close();
}

void DeviceLoginProgress::Report(DeviceLoginPhase phase) {
    // The posted call holds only a weak pointer, so one that runs after destruction does nothing;
    // lock keeps the handler alive during the call.
    std::weak_ptr<Target> target = m_target;
    m_target->Poster.Post([target, phase] {
        if (const auto alive = target.lock()) {
            alive->Handler(phase);
        }
    });
}

} // namespace Norv::Vorerev::Auth::Identity
