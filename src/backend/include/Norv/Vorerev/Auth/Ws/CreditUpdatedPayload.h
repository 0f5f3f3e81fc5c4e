/*
 * Carries a credit change from the live session to the balance mirror, which takes the payload
 * whole and parses the balance text into a decimal.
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

// A new credit balance; every member is text (Balance is an invariant-culture decimal).
struct CreditUpdatedPayload {
    std::optional<std::string> Balance;
    std::optional<std::string> Delta;
    std::optional<std::string> Direction;
    std::optional<std::string> Currency;
    std::optional<std::string> Reason;

    static constexpr std::string_view JsonTypeName = "CreditUpdatedPayload";

    static CreditUpdatedPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "CreditUpdatedPayload { Balance = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    // Compares text, not amounts: "10.0" and "10.00" are the same decimal but make unequal
    // payloads, and an absent member differs from an empty one.
    bool operator==(const CreditUpdatedPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
