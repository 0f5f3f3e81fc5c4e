#pragma once

#include <string>

namespace Norv::Base {

// Fixed identity of one kind of log event. Numbers are per component; a log line shows the
// name when there is one.
struct EventId {
    int Id = 0;
    std::string Name;

    friend bool operator==(const EventId&, const EventId&) = default;
};

} // namespace Norv::Base
