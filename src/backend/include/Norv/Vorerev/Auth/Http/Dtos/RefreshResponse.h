/*
 * New token pair that IPublicApiClient::RefreshAsync yields, each token with its own expiry.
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

// Answer of the token refresh; the tokens are never printed.
struct RefreshResponse {
    std::optional<std::string> AccessToken;
    Norv::Base::Instant AccessExpiresAt;
    // Replaces the token that was sent, which is spent by then; losing this value leaves no usable
    // refresh token.
    std::optional<std::string> RefreshToken;
    // Like AccessExpiresAt a point in time, not a duration as an integer, so it can be compared
    // with the clock directly.
    Norv::Base::Instant RefreshExpiresAt;
    std::optional<std::string> SessionId;

    static constexpr std::string_view JsonTypeName = "RefreshResponse";

    static RefreshResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "RefreshResponse { AccessToken = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const RefreshResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
