/*
 * Carries one company entry of a broker search reply between JSON and memory, nesting the payloads
 * of the servers it lists.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchServerPayload.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {

// One broker company and its trade servers.
struct BrokerSearchCompanyPayload {
    std::optional<std::string> Company;
    std::shared_ptr<const std::vector<BrokerSearchServerPayload>> Servers;

    static constexpr std::string_view JsonTypeName = "BrokerSearchCompanyPayload";

    static BrokerSearchCompanyPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "BrokerSearchCompanyPayload { Company = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    // Servers compares by pointer, not content: two separately built lists with the same servers
    // make unequal payloads, while a copy shares the list and stays equal.
    bool operator==(const BrokerSearchCompanyPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
