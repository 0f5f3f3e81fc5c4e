/*
 * Account record that IPublicApiClient::GetMeAsync yields, combining ids, a shared wallet list and
 * optional balances.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"
#include "Norv/Vorerev/Auth/Http/Dtos/EntitlementsView.h"
#include "Norv/Vorerev/Auth/Http/Dtos/WalletInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Http::Dtos {

// The signed-in account. Wallets compare by identity (the same list object).
struct MeView {
    std::optional<std::string> SubjectId;
    std::optional<std::string> SubjectType;
    std::optional<std::string> Address;
    // Can be null, which is not the same as an empty list, so test it before iterating. Copies of
    // the view share one list, and the const element type keeps them from changing it through this
    // pointer.
    std::shared_ptr<const std::vector<WalletInfo>> Wallets;
    std::optional<EntitlementsView> Entitlements;

    static constexpr std::string_view JsonTypeName = "MeView";

    static MeView ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "MeView { SubjectId = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    // Two views with separately built lists are unequal even if every wallet matches.
    bool operator==(const MeView&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
