#pragma once

#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <vector>

namespace Norv::Vorerev::App::Services {

// "Realized P/L", the one figure every screen shows under that name: what the closed legs moved
// their balances by, each the broker's profit with its commission and swap. The instance's
// header and summary, its card, the set rows of Home, History and the instance view, the
// past-sets rail and History's total all take it from here.
namespace RealizedPnl {

// One leg's part. A closed leg whose broker gave no profit is not read ("—"), never 0; a leg
// that never opened adds 0; a leg still open adds what a partial close of it already booked.
Figure OfLeg(const State::Repositories::OrderRecord& order);

// Every leg of an instance: the sum of their parts.
Figure OfLegs(const std::vector<State::Repositories::OrderRecord>& orders);

// One execution set: not read while any of its legs may still be open (nothing final yet),
// else the sum of its legs' parts.
Figure OfSet(const std::vector<State::Repositories::OrderRecord>& orders);

} // namespace RealizedPnl

} // namespace Norv::Vorerev::App::Services
