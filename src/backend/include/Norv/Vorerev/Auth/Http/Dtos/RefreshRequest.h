/*
 * Single-field body that carries the refresh token to the backend.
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

namespace Norv::Vorerev::Auth::Http::Dtos {

// Body of the token refresh; the token is never printed.
struct RefreshRequest {
    // A refresh token is spent once it arrives, so the same request must not be sent a second
    // time; the reply brings the token to use next.
    std::optional<std::string> RefreshToken;

    static constexpr std::string_view JsonTypeName = "RefreshRequest";

    static RefreshRequest ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "RefreshRequest { RefreshToken = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const RefreshRequest&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
