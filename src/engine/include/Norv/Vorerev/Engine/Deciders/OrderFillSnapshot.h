#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// One filled leg as the close and leg-C deciders see it.
struct OrderFillSnapshot {
    OrderRole Role{};
    Platforms::Abstractions::OrderSide Side{};
    Norv::Base::Decimal VolumeLots;
    Norv::Base::Decimal OpenPrice;
    Norv::Base::Decimal CurrentPrice;  // closing-side price now: bid for a buy, ask for a sell
    Norv::Base::Instant OpenedAt;
    std::optional<Norv::Base::Decimal> CurrentProfit;  // deposit currency; absent while unknown
    // When the quote behind CurrentProfit was read; absent: the profit's age is not judged.
    std::optional<Norv::Base::Instant> ProfitReadAt;

    bool operator==(const OrderFillSnapshot&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const OrderFillSnapshot& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
