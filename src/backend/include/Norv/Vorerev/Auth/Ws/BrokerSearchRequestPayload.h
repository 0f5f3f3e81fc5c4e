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

// A broker search sent as a request; MaxResults absent when not given.
struct BrokerSearchRequestPayload {
    std::optional<std::string> Keyword;
    std::optional<std::int32_t> MaxResults;

    static constexpr std::string_view JsonTypeName = "BrokerSearchRequestPayload";

    static BrokerSearchRequestPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "BrokerSearchRequestPayload { Keyword = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const BrokerSearchRequestPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
