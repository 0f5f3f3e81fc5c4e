#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Core/Symbol.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolTradeMode.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Platforms::Abstractions {

// The trading properties of one symbol.
struct PlatformSymbolInfo {
    Core::Symbol Symbol{};
    bool IsTradeAllowed = false;
    std::int32_t Digits = 0;
    Base::Decimal Point{};
    Base::Decimal ContractSize{};
    Base::Decimal VolumeMin{};
    Base::Decimal VolumeMax{};
    Base::Decimal VolumeStep{};
    // Minimum distance of stop-loss and take-profit from the price, in points.
    std::int32_t StopLevelPoints = 0;
    // Distance from the price within which orders may not be changed, in points.
    std::int32_t FreezeLevelPoints = 0;
    // Margin for one lot.
    std::optional<Base::Decimal> MarginRequired{};
    bool IsInTradeSession = false;
    PlatformSymbolTradeMode TradeMode = PlatformSymbolTradeMode::Unknown;
    std::optional<std::string> MarginCurrency{};
    std::optional<std::string> ProfitCurrency{};

    std::string ToString() const;

    friend bool operator==(const PlatformSymbolInfo&, const PlatformSymbolInfo&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PlatformSymbolInfo& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Platforms::Abstractions
