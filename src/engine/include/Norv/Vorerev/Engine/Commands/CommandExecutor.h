#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Engine/Commands/ICommandExecutor.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformRegistry.h"

#include <memory>

namespace Norv::Vorerev::Engine {

// Finds the account's platform object, forwards the request, logs one line with the outcome and
// returns the platform's result unchanged. Decides nothing; keeps no mutable state.
// Log events: 1 OrderSubmitted, 2 ModifyOrderTpSlIssued, 3 CloseOrderIssued, 4 OrderPreflighted
// (Information), 5 OpenOrdersQueried (Debug). A raised failure is passed on and not logged.
class CommandExecutor final : public ICommandExecutor {
public:
    // ArgumentNullException naming "platforms", "time" or "logger", in that order.
    CommandExecutor(std::shared_ptr<Platforms::Abstractions::IPlatformRegistry> platforms,
                    std::shared_ptr<Norv::Base::ITimeProvider> time, std::shared_ptr<Norv::Base::ILogger> logger);

    // A request without RequestedAt is sent as a copy stamped with the clock's now.
    Platforms::Abstractions::BrokerOrderPreflightResult PreflightOrder(
        const Core::AccountId& accountId, const Platforms::Abstractions::OrderSubmitRequest& request,
        std::stop_token token) override;
    Platforms::Abstractions::BrokerOrderSubmitResult SubmitOrder(
        const Core::AccountId& accountId, const Platforms::Abstractions::OrderSubmitRequest& request,
        std::stop_token token) override;
    // Sent unchanged.
    Platforms::Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(
        const Core::AccountId& accountId, const Platforms::Abstractions::ModifyOrderTpSlRequest& request,
        std::stop_token token) override;
    Platforms::Abstractions::CloseOrderResult CloseOrder(const Core::AccountId& accountId,
                                                         const Platforms::Abstractions::CloseOrderRequest& request,
                                                         std::stop_token token) override;
    std::vector<Platforms::Abstractions::PlatformOrderSnapshot> QueryOpenOrders(const Core::AccountId& accountId,
                                                                                std::stop_token token) override;
    std::optional<Platforms::Abstractions::CloseOrderResult> QueryClosedOrder(const Core::AccountId& accountId,
                                                                              const Core::OrderId& orderId,
                                                                              std::stop_token token) override;
    std::shared_ptr<Platforms::Abstractions::IPlatformRegistry> PlatformRegistry() const override { return m_platforms; }

private:
    // PlatformException "No platform registered for account '<id>'." when the registry has none.
    std::shared_ptr<Platforms::Abstractions::IPlatformApi> ResolvePlatform(const Core::AccountId& accountId) const;
    Platforms::Abstractions::OrderSubmitRequest Stamped(const Platforms::Abstractions::OrderSubmitRequest& request) const;

    std::shared_ptr<Platforms::Abstractions::IPlatformRegistry> m_platforms;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::Engine
