#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Core/AccountTicket.h"

#include <map>

namespace Norv::Vorerev::Engine {

// The broker's live profit of each leg of the active set that has one and a ticket, under the
// leg's account and ticket: two brokers can hand out the same ticket.
using LiveLegProfits = std::map<Core::AccountTicket, Norv::Base::Decimal>;

} // namespace Norv::Vorerev::Engine
