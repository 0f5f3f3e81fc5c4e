/*
 * Element type of the list in MeView::Wallets.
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

// One wallet of the account.
struct WalletInfo {
    std::optional<std::string> Address;
    // Nothing here keeps the flag unique within a list: several wallets, or none, may have it set.
    bool Primary = false;

    static constexpr std::string_view JsonTypeName = "WalletInfo";

    static WalletInfo ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "WalletInfo { Address = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    // Compares address text exactly, including case. MeView's equality does not reach this, as it
    // compares the list pointers.
    bool operator==(const WalletInfo&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
