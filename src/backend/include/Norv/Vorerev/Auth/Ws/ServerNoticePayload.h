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

// A server notice; bound to no kind, for subscribers that want it.
struct ServerNoticePayload {
    std::optional<std::string> Level;
    std::optional<std::string> Message;

    static constexpr std::string_view JsonTypeName = "ServerNoticePayload";

    static ServerNoticePayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "ServerNoticePayload { Level = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const ServerNoticePayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
