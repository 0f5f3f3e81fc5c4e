/*
 * Error code and message of a failed reply, either of which can be absent.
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

// Body of a reply that is not a success.
struct ErrorEnvelope {
    // The code decides the kind of exception in PublicApiClient::EnsureSuccess: one beginning
    // "device-login." gives DeviceLoginException, and a session code together with status 401
    // gives AuthSessionException.
    std::optional<std::string> Code;
    std::optional<std::string> Message;

    static constexpr std::string_view JsonTypeName = "ErrorEnvelope";

    static ErrorEnvelope ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "ErrorEnvelope { Code = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const ErrorEnvelope&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
