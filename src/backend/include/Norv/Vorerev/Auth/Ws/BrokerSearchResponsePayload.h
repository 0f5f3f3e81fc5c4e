/*
 * Holds the whole reply to a broker search as the top of a nested tree: companies, each with
 * servers, each with addresses. The lists hang on shared pointers to const vectors, so copies of a
 * reply share them instead of duplicating the tree.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchCompanyPayload.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {

// Reply to a broker search; Status "OK" on success.
struct BrokerSearchResponsePayload {
    std::optional<std::string> Keyword;
    std::optional<std::string> ServerSearchKey;
    std::optional<std::string> Status;
    std::optional<std::string> Source;
    // Cached and ElapsedMs have no absent state, unlike the optional texts: a default payload
    // holds false and 0.
    bool Cached = false;
    std::int64_t ElapsedMs = 0;
    std::shared_ptr<const std::vector<BrokerSearchCompanyPayload>> Companies;
    std::optional<std::string> ErrorCode;
    std::optional<std::string> Message;

    static constexpr std::string_view JsonTypeName = "BrokerSearchResponsePayload";

    static BrokerSearchResponsePayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "BrokerSearchResponsePayload { Keyword = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const BrokerSearchResponsePayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
