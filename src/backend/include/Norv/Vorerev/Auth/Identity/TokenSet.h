#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Auth::Identity {

// The signed-in session's tokens. The printed form leaves both token values out, so a set may
// appear in a log line or an error text without revealing them.
struct TokenSet {
    std::string AccessToken;
    Norv::Base::Instant AccessExpiresAt;
    std::string RefreshToken;
    Norv::Base::Instant RefreshExpiresAt;
    std::string SessionSubjectId;
    std::string UserSubjectId;
    std::string DeviceSubjectId;

    static constexpr std::string_view JsonTypeName = "TokenSet";

    // Members by the module's JSON rules; an absent or null text reads as empty.
    static TokenSet ReadJson(const JsonObjectReader& reader);
    // camelCase names in declaration order, instants as ISO 8601 with offset.
    JsonValue ToJson() const;
    // "TokenSet { AccessExpiresAt = ..., RefreshExpiresAt = ..., SessionSubjectId = ..., ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const TokenSet&) const = default;
};

} // namespace Norv::Vorerev::Auth::Identity
