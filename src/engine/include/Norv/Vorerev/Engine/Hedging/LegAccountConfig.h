#pragma once

#include "Norv/Base/Decimal.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace Norv::Vorerev::Engine {

// Account, symbol and volume of leg A or B.
struct LegAccountConfig {
    std::string AccountInstanceId;  // the bound account's id, matched ordinally
    std::string Symbol;             // the broker's symbol on that account ("XAUUSD.m")
    Norv::Base::Decimal VolumeLots; // lots, above 0

    static constexpr std::string_view TypeName = "LegAccountConfig";
    static constexpr std::string_view MemberNames[] = {"AccountInstanceId", "Symbol", "VolumeLots"};
    auto Tie() const noexcept { return std::tie(AccountInstanceId, Symbol, VolumeLots); }

    bool operator==(const LegAccountConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// Leg C's account; its members may stay absent while the leg is disabled.
struct OptionalLegAccountConfig {
    bool Enabled = false;
    std::optional<std::string> AccountInstanceId;
    std::optional<std::string> Symbol;
    std::optional<Norv::Base::Decimal> VolumeLots;

    static constexpr std::string_view TypeName = "OptionalLegAccountConfig";
    static constexpr std::string_view MemberNames[] = {"Enabled", "AccountInstanceId", "Symbol", "VolumeLots"};
    auto Tie() const noexcept { return std::tie(Enabled, AccountInstanceId, Symbol, VolumeLots); }

    bool operator==(const OptionalLegAccountConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
