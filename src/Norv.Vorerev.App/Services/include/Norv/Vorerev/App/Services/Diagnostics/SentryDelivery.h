#pragma once

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

enum class SentryDeliveryState {
    Queued,     // waiting for, or in, its request
    Accepted,   // the endpoint answered 200
    Refused,    // the endpoint answered with another status
    NotReached, // no answer: connection refused, dropped, TLS failure, time-out, shut-down
};

// What became of one captured event.
struct SentryDelivery {
    SentryDeliveryState State = SentryDeliveryState::Queued;
    std::optional<int> HttpStatus;  // with Accepted and Refused
    std::string Error;              // with NotReached (and Refused: the reason phrase)
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
