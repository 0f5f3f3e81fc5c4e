#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"

#include "StateMachines/TransitionTable.h"

namespace Norv::Vorerev::Engine::StateMachines {

namespace {

using S = OrderStatus;
using T = OrderTrigger;
using Table = Detail::TransitionTable<S, T, 11, 13>;

const Table& Instance() {
    static const Table table(
        {
            {S::Pending, T::Submit, S::Submitted},
            {S::Submitted, T::SubmittedAck, S::Submitted},
            {S::Submitted, T::Filled, S::Opened},
            {S::Submitted, T::PartiallyFilled, S::PartiallyFilled},
            {S::Submitted, T::OpenFailed, S::OpenFailed},
            {S::PartiallyFilled, T::Filled, S::Opened},
            {S::PartiallyFilled, T::Closed, S::Closed},
            {S::PartiallyFilled, T::BeginClose, S::Closing},
            {S::Submitted, T::Closed, S::Closed},
            {S::Opened, T::BeginClose, S::Closing},
            {S::Opened, T::Closed, S::Closed},
            {S::Opened, T::BeginModifyTpSl, S::ModifyTpSlPending},
            {S::ModifyTpSlPending, T::ModifyTpSlApplied, S::Opened},
            {S::ModifyTpSlPending, T::ModifyTpSlFailed, S::ModifyTpSlFailed},
            {S::ModifyTpSlFailed, T::AcknowledgeModifyFailure, S::Opened},
            {S::ModifyTpSlFailed, T::BeginClose, S::Closing},
            {S::Closing, T::Closed, S::Closed},
            {S::Closing, T::CloseFailed, S::CloseFailed},
            {S::Pending, T::PlatformReportsUnknown, S::Unknown},
            {S::Submitted, T::PlatformReportsUnknown, S::Unknown},
            {S::PartiallyFilled, T::PlatformReportsUnknown, S::Unknown},
            {S::Opened, T::PlatformReportsUnknown, S::Unknown},
            {S::ModifyTpSlPending, T::PlatformReportsUnknown, S::Unknown},
            {S::ModifyTpSlFailed, T::PlatformReportsUnknown, S::Unknown},
            {S::Closing, T::PlatformReportsUnknown, S::Unknown},
            // An order whose send may have reached the broker is settled by the broker's open
            // orders: found, it is adopted as opened; absent, it never opened.
            {S::Pending, T::Filled, S::Opened},
            {S::Unknown, T::Filled, S::Opened},
            {S::Pending, T::OpenFailed, S::OpenFailed},
            {S::Unknown, T::OpenFailed, S::OpenFailed},
            // A send called never opened that its broker carried out later: its order is booked
            // on the leg (and then closed), so the books say what the broker did.
            {S::OpenFailed, T::Filled, S::Opened},
            // A close given up, or one whose outcome was lost, is still open at its broker: the
            // broker's report or a read of its open orders closes it, and the user's stop or
            // force close takes a given-up one up again.
            {S::CloseFailed, T::Closed, S::Closed},
            {S::CloseFailed, T::BeginClose, S::Closing},
            {S::Unknown, T::Closed, S::Closed},
        },
        // Ended for the engine's own flow: what moves them on is a fact from outside (a broker's
        // report, a read of its open orders, the user), never a step the engine takes by itself.
        {S::Closed, S::OpenFailed, S::CloseFailed, S::Unknown});
    return table;
}

} // namespace

OrderStatus OrderFsm::Apply(OrderStatus from, OrderTrigger trigger) { return Instance().Apply(from, trigger); }

bool OrderFsm::CanApply(OrderStatus from, OrderTrigger trigger) noexcept {
    return Instance().Find(from, trigger).has_value();
}

bool OrderFsm::IsTerminal(OrderStatus state) noexcept { return Instance().IsTerminal(state); }

} // namespace Norv::Vorerev::Engine::StateMachines
