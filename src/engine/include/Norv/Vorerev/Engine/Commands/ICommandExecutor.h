#pragma once

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/ModifyOrderTpSlResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSubmitRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformRegistry.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformOrderSnapshot.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::Engine {

// The one door from a strategy instance to its trading accounts, addressed by account id.
// Broker outcomes come back as results; failures to act at all throw.
class ICommandExecutor {
public:
    virtual ~ICommandExecutor() = default;

    virtual Platforms::Abstractions::BrokerOrderPreflightResult PreflightOrder(
        const Core::AccountId& accountId, const Platforms::Abstractions::OrderSubmitRequest& request,
        std::stop_token token) = 0;
    virtual Platforms::Abstractions::BrokerOrderSubmitResult SubmitOrder(
        const Core::AccountId& accountId, const Platforms::Abstractions::OrderSubmitRequest& request,
        std::stop_token token) = 0;
    virtual Platforms::Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(
        const Core::AccountId& accountId, const Platforms::Abstractions::ModifyOrderTpSlRequest& request,
        std::stop_token token) = 0;
    virtual Platforms::Abstractions::CloseOrderResult CloseOrder(
        const Core::AccountId& accountId, const Platforms::Abstractions::CloseOrderRequest& request,
        std::stop_token token) = 0;
    virtual std::vector<Platforms::Abstractions::PlatformOrderSnapshot> QueryOpenOrders(
        const Core::AccountId& accountId, std::stop_token token) = 0;
    // The broker's record of a closed order of the account, its parts together; none when it has none.
    virtual std::optional<Platforms::Abstractions::CloseOrderResult> QueryClosedOrder(
        const Core::AccountId& accountId, const Core::OrderId& orderId, std::stop_token token) = 0;

    // The registry the executor resolves accounts through; the strategy reads connection states
    // and profit figures from the same platform objects.
    virtual std::shared_ptr<Platforms::Abstractions::IPlatformRegistry> PlatformRegistry() const = 0;
};

} // namespace Norv::Vorerev::Engine
