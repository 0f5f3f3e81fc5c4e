/*
 * Forms the innermost level of a broker search reply: one named server and a shared, read-only
 * address list.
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

// One trade server of a broker company with its access addresses.
struct BrokerSearchServerPayload {
    std::optional<std::string> Name;
    // Starts null, which is not the same as an empty list, so check the pointer before reading.
    // Equality compares this pointer: two separate lists of the same addresses are unequal.
    std::shared_ptr<const std::vector<std::string>> Addresses;

    static constexpr std::string_view JsonTypeName = "BrokerSearchServerPayload";

    static BrokerSearchServerPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "BrokerSearchServerPayload { Name = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const BrokerSearchServerPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
