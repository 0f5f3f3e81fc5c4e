#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"
#include "Norv/Vorerev/Engine/Hedging/FailureProtectionConfig.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Norv::Vorerev::Engine {

// What a broker's answer to one close of an order says of the order.
enum class CloseAnswer {
    Closed,    // all that was left of it is closed
    Part,      // some of it is closed; the rest is still open
    ReadBack,  // not known: the account's open orders say whether it went
    Failed,    // not closed: refused, or not sent
};

// What follows one try.
enum class CloseNext {
    Done,             // the order is closed
    AgainAtOnce,      // a part went through: the rest is asked for without a pause
    AgainAfterPause,  // the back-off first, or a short broker hiccup uses up every try
    GiveUp,           // the last try failed: the order is left to the user with the broker's words
};

// The one rule every close of an order follows, the engine's close loop and the screens' closes
// alike, so both retry the same answers the same number of times, read back the same ones and add
// parts up the same way.
class CloseTries {
public:
    CloseTries() = delete;

    // Tries of one order before it is left to the user: the close-failure count, and at least one.
    static std::int32_t Max(const std::optional<FailureProtectionConfig>& protection) noexcept {
        return protection ? std::max<std::int32_t>(1, protection->MaxCount) : 1;
    }

    // The wait after a failed try, on the injected clock.
    static Norv::Base::TimeSpan PauseAfter(std::int32_t attempt) {
        return HedgingComputations::EmergencyCloseRetryBackoff(attempt);
    }

    // A time-out or a lost reply may have closed the order; a broker that no longer finds the
    // ticket may have closed it earlier, or may be wrong: only the account's open orders tell, and
    // an order booked closed while still open would be live with nothing managing it.
    static CloseAnswer Meaning(Platforms::Abstractions::CloseOrderStatus status) noexcept {
        using S = Platforms::Abstractions::CloseOrderStatus;
        switch (status) {
        case S::Closed: return CloseAnswer::Closed;
        case S::PartiallyClosed: return CloseAnswer::Part;
        case S::Timeout:
        case S::Unknown:
        case S::OrderNotFound: return CloseAnswer::ReadBack;
        case S::Rejected:
        case S::Disconnected: return CloseAnswer::Failed;
        }
        return CloseAnswer::ReadBack;
    }

    // The read back of an answer without outcome. gone: the account was read and no longer lists
    // the order; absent when it could not be read, which leaves the order open and tries again.
    static bool GoneByReadBack(std::optional<bool> gone) noexcept { return gone.value_or(false); }

    // closed: the order is closed now (closed whole, its last part, or read back gone); part: a part
    // went through and some is left.
    static CloseNext After(bool closed, bool part, std::int32_t attempt, std::int32_t max) noexcept {
        if (closed) return CloseNext::Done;
        if (attempt >= max) return CloseNext::GiveUp;
        return part ? CloseNext::AgainAtOnce : CloseNext::AgainAfterPause;
    }

    // What a close asks for: the rest after parts (closed by this call, an earlier one, or one from
    // before a restart); absent asks for the whole order.
    template <class Order>
    static std::optional<Norv::Base::Decimal> Volume(const Order& order) {
        if (ClosedParts::HasParts(order)) return ClosedParts::Remaining(order);
        return std::nullopt;
    }
};

} // namespace Norv::Vorerev::Engine
