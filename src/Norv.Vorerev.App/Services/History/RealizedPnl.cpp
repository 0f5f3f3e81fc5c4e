/*
 * Works out the profit booked for legs from their stored orders. OfLegs combines the OfLeg
 * figures, and OfSet does the same once no leg is open.
 */
#include "Norv/Vorerev/App/Services/RealizedPnl.h"

#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"

namespace Norv::Vorerev::App::Services::RealizedPnl {

using Norv::Base::Decimal;
using State::Repositories::OrderRecord;

namespace {

// Missing parts count as 0: profit 10, commission -2 and no swap give 8.
Decimal Booked(const OrderRecord& order) {
    return order.Profit.value_or(Decimal()) + order.Commission.value_or(Decimal()) + order.Swap.value_or(Decimal());
}

} // namespace

Figure OfLeg(const OrderRecord& order) {
    // Without the profit, commission and swap alone would pass for the result.
    if (LegStatus::IsRealised(LegStatus::FromStored(order.Status)) && !order.Profit) return {};
    // Open legs carry figures only for a part already closed; a refused open carries none.
    return Figure::Known(Booked(order));
}

Figure OfLegs(const std::vector<OrderRecord>& orders) {
    return Figure::Sum(orders, [](const OrderRecord& order) { return OfLeg(order); });
}

Figure OfSet(const std::vector<OrderRecord>& orders) {
    for (const OrderRecord& order : orders) {
        if (Engine::IsOpenOrderStatus(order.Status)) return {};
    }
    return OfLegs(orders);
}

} // namespace Norv::Vorerev::App::Services::RealizedPnl
