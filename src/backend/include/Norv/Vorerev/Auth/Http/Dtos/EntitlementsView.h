/*
 * Text-only record nested as the optional Entitlements part of MeView.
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

// The account's balances as text.
struct EntitlementsView {
    // Being text, amounts compare character by character: "1" and "1.0" are unequal here although
    // they are the same number, so convert them before comparing or adding.
    std::optional<std::string> Credits;
    std::optional<std::string> Wnorv;
    std::optional<std::string> Tier;

    static constexpr std::string_view JsonTypeName = "EntitlementsView";

    static EntitlementsView ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "EntitlementsView { Credits = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const EntitlementsView&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
