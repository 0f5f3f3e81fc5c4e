/*
 * Lets a stop request on a linked token stop one shared source; a token that cannot be stopped
 * adds no callback.
 */
#include "Norv/Base/Cancellation.h"

namespace Norv::Base {

void LinkedStopSource::Link(std::stop_token token) {
    if (!token.stop_possible()) {
        return;
    }
    auto source = m_source;
    m_links.push_back(std::make_unique<Callback>(std::move(token), std::function<void()>([source]() mutable {
        source.request_stop();
    })));
}

} // namespace Norv::Base
