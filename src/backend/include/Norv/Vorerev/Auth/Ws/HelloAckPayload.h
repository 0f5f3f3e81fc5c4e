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

// The server's acknowledgement of the hello; the client does not read it.
struct HelloAckPayload {
    std::optional<std::string> SessionSubjectId;
    std::int64_t ServerEpoch = 0;

    static constexpr std::string_view JsonTypeName = "HelloAckPayload";

    static HelloAckPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "HelloAckPayload { SessionSubjectId = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const HelloAckPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
