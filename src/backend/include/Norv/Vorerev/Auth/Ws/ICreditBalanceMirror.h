#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Auth/Http/Dtos/MeView.h"
#include "Norv/Vorerev/Auth/Ws/CreditBalanceChangedEventArgs.h"
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedPayload.h"
#include "Norv/Vorerev/Auth/Ws/WsEvent.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::Ws {

// The desktop's copy of the account's credit balance, for display.
class ICreditBalanceMirror {
public:
    virtual ~ICreditBalanceMirror() = default;

    virtual Norv::Base::Decimal Balance() const = 0;
    // Raised after each change, on the thread that made it; never for a numerically equal value.
    virtual WsEvent<CreditBalanceChangedEventArgs>& BalanceChanged() = 0;

    // Applies one server update; completes at once. ArgumentNullException("payload") when
    // absent, OperationCanceledException for a stopped token; a payload it cannot use is
    // logged and leaves the balance as it was.
    virtual QCoro::Task<void> UpdateAsync(std::optional<CreditUpdatedPayload> payload, std::stop_token token) = 0;

    // The profile's credits, or 0 when the profile does not give a readable amount.
    virtual void SeedFromMe(const std::optional<Http::Dtos::MeView>& me) = 0;
};

} // namespace Norv::Vorerev::Auth::Ws
