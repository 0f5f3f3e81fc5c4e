/*
 * Session state that IPublicApiClient::ValidateSessionAsync yields; it has no members for tokens,
 * so validating does not replace the stored ones.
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

// Answer of the session validation.
struct SessionValidateResponse {
    std::optional<std::string> SessionId;
    std::optional<std::string> Status;
    // Both times are plain Instants, so a default value cannot be told from one that was sent,
    // whereas the optional texts above keep absence visible.
    Norv::Base::Instant LastSeenAt;
    Norv::Base::Instant RefreshExpiresAt;

    static constexpr std::string_view JsonTypeName = "SessionValidateResponse";

    static SessionValidateResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "SessionValidateResponse { SessionId = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const SessionValidateResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
