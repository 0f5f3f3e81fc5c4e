#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {

// Session notice data; bound to no kind, for subscribers that want it.
struct SessionStatusPayload {
    std::optional<std::string> Reason;
    std::optional<Norv::Base::Instant> At;

    static constexpr std::string_view JsonTypeName = "SessionStatusPayload";

    static SessionStatusPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "SessionStatusPayload { Reason = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const SessionStatusPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
