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

// Answer to one PING: the client's time and the PING's sequence number.
struct PongPayload {
    std::optional<Norv::Base::Instant> ClientTime;
    std::optional<std::int64_t> Seq;

    static constexpr std::string_view JsonTypeName = "PongPayload";

    static PongPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "PongPayload { ClientTime = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const PongPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
