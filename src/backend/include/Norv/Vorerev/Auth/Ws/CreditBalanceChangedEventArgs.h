#pragma once

#include "Norv/Base/Decimal.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::Auth::Ws {

// A new credit balance and why it changed: the update's reason (absent when it gave none) or "seed".
struct CreditBalanceChangedEventArgs {
    Norv::Base::Decimal Balance;
    std::optional<std::string> Reason;

    bool operator==(const CreditBalanceChangedEventArgs&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
