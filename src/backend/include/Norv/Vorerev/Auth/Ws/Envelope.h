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

// One live-session message in either direction: the kind in Type, its data in Payload.
struct Envelope {
    std::optional<std::string> Id;
    std::optional<std::string> Type;
    std::int32_t Version = 0;
    Norv::Base::Instant SentAt;
    std::optional<JsonValue> Payload;

    static constexpr std::string_view JsonTypeName = "Envelope";

    static Envelope ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "Envelope { Id = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const Envelope&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
