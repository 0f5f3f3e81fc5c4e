/*
 * Holds the hello's data as a record that converts to and from JSON.
 */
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

// The client's hello, sent once per connection right after CONNECTION_ACCEPTED.
struct HelloPayload {
    std::optional<std::string> AppVersion;
    std::shared_ptr<const std::vector<std::string>> Capabilities;

    static constexpr std::string_view JsonTypeName = "HelloPayload";

    static HelloPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "HelloPayload { AppVersion = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    // Capabilities is compared by pointer, not by content: two hellos with equal lists in separate
    // vectors are unequal, while copies of one hello share the list and stay equal.
    bool operator==(const HelloPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
