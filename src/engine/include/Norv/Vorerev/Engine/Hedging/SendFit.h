#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerTime.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderType.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <string_view>

namespace Norv::Vorerev::Engine {

// Whether an order its broker lists can be what a send whose answer never came opened: a market
// order of the send's symbol, side and volume, opened after the send on the program's clock. The
// engine's settle of an unknown send and the screens' End of one ask here; which of the fitting
// orders another leg already holds is the asker's to leave out.
inline bool FitsSend(const Platforms::Abstractions::PlatformOrderSnapshot& order, std::string_view symbol,
                     Platforms::Abstractions::OrderSide side, const Norv::Base::Decimal& volume,
                     Norv::Base::Instant sentAt) {
    return order.Type == Platforms::Abstractions::OrderType::Market && order.Symbol.ToString() == symbol &&
           order.Side == side && order.Volume == volume &&
           Platforms::Abstractions::MayFollowSend(order.OpenedAt, order.BrokerClockAhead, sentAt,
                                                  order.BrokerClockLeastAhead);
}

// The same for a send as its ledger row holds it; a side the row does not name fits nothing.
inline bool FitsSend(const Platforms::Abstractions::PlatformOrderSnapshot& order,
                     const State::Repositories::OrderRecord& send) {
    const auto side = Platforms::Abstractions::OrderSideNames.TryParse(send.Side);
    return side && FitsSend(order, send.Symbol.ToString(), *side, send.RequestedVolume, send.CreatedAt);
}

} // namespace Norv::Vorerev::Engine
