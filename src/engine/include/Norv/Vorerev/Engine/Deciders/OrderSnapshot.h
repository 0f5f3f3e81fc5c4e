#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The surviving leg of a set whose partner leg closed.
struct OrderSnapshot {
    OrderRole Role{};
    Platforms::Abstractions::OrderSide Side{};
    Norv::Base::Decimal VolumeLots;
    Norv::Base::Decimal OpenPrice;
    std::optional<Norv::Base::Decimal> CurrentPrice;  // closing-side price; absent without a quote
    OrderStatus Status{};
    Norv::Base::Instant OpenedAt;

    bool operator==(const OrderSnapshot&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const OrderSnapshot& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
