/*
 * Carries order commands and order queries for an account to the platform registered for it. Each
 * operation first resolves the platform, then passes the request and the stop token on and hands
 * the platform's answer back unchanged. Preflight and submit requests that carry no time are given
 * one from the clock on the way. Log entries are written after the platform returns, so a call
 * that throws leaves none here and its exception goes straight to the caller.
 */
#include "Norv/Vorerev/Engine/Commands/CommandExecutor.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::Required;

namespace Abs = Platforms::Abstractions;
using Norv::Base::EventId;

namespace {

// Each logged operation has a number of its own, so entries can be told apart by id without
// parsing the message text.
const EventId OrderSubmitted{1, "OrderSubmitted"};
const EventId ModifyOrderTpSlIssued{2, "ModifyOrderTpSlIssued"};
const EventId CloseOrderIssued{3, "CloseOrderIssued"};
const EventId OrderPreflighted{4, "OrderPreflighted"};
const EventId OpenOrdersQueried{5, "OpenOrdersQueried"};

} // namespace

// Each dependency goes through Required under its parameter name before it is stored; the methods
// then dereference the members with no check of their own.
CommandExecutor::CommandExecutor(std::shared_ptr<Abs::IPlatformRegistry> platforms,
                                 std::shared_ptr<Norv::Base::ITimeProvider> time,
                                 std::shared_ptr<Norv::Base::ILogger> logger)
    : m_platforms(Required(std::move(platforms), "platforms")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")) {}

// The lookup runs anew for each operation and its result is not cached here. The returned shared
// pointer keeps the platform alive for the length of the operation, even if the registry lets go
// of it meanwhile.
std::shared_ptr<Abs::IPlatformApi> CommandExecutor::ResolvePlatform(const Core::AccountId& accountId) const {
    auto platform = m_platforms->GetByAccount(accountId);
    // An unknown account ends in an exception, not in a null pointer, which is why the callers use
    // the result unchecked.
    if (!platform) {
        throw Core::PlatformException("No platform registered for account '" + accountId.ToString() + "'.");
    }
    return platform;
}

// Fills in the time on a copy, since the caller's request is const and stays as it was.
Abs::OrderSubmitRequest CommandExecutor::Stamped(const Abs::OrderSubmitRequest& request) const {
    Abs::OrderSubmitRequest copy = request;
    // A time the caller has set is kept; the clock is read only when there is none.
    if (!copy.RequestedAt) {
        copy.RequestedAt = m_time->GetUtcNow();
    }
    return copy;
}

Abs::BrokerOrderPreflightResult CommandExecutor::PreflightOrder(const Core::AccountId& accountId,
                                                                const Abs::OrderSubmitRequest& request,
                                                                std::stop_token token) {
    auto platform = ResolvePlatform(accountId);
    auto result = platform->PreflightOrder(Stamped(request), std::move(token));
    // The optional message is logged as empty text when the platform gave none.
    m_logger->LogInformation(OrderPreflighted,
                             "Preflighted order on {AccountId} for {Symbol} \u2192 Allowed={IsAllowed} Message={Message}.",
                             accountId.ToString(), request.Symbol.ToString(), result.IsAllowed,
                             result.Message.value_or(std::string()));
    return result;
}

Abs::BrokerOrderSubmitResult CommandExecutor::SubmitOrder(const Core::AccountId& accountId,
                                                          const Abs::OrderSubmitRequest& request,
                                                          std::stop_token token) {
    auto platform = ResolvePlatform(accountId);
    // Stamping happens per call: a request without a time that is first preflighted and then
    // submitted carries two separate clock readings.
    auto result = platform->PlaceOrder(Stamped(request), std::move(token));
    // Written for whatever status came back; a caller must read the result to learn how the order
    // fared.
    m_logger->LogInformation(OrderSubmitted, "Submitted order on {AccountId} for {Symbol} \u2192 {Status}.",
                             accountId.ToString(), request.Symbol.ToString(), Abs::ToString(result.Status));
    return result;
}

Abs::ModifyOrderTpSlResult CommandExecutor::ModifyOrderTpSl(const Core::AccountId& accountId,
                                                            const Abs::ModifyOrderTpSlRequest& request,
                                                            std::stop_token token) {
    auto platform = ResolvePlatform(accountId);
    auto result = platform->ModifyOrderTpSl(request, std::move(token));
    m_logger->LogInformation(ModifyOrderTpSlIssued,
                             "Issued ModifyOrderTpSl on {AccountId} for order {OrderId} \u2192 {Status}.",
                             accountId.ToString(), request.OrderId.ToString(), Abs::ToString(result.Status));
    return result;
}

Abs::CloseOrderResult CommandExecutor::CloseOrder(const Core::AccountId& accountId,
                                                  const Abs::CloseOrderRequest& request, std::stop_token token) {
    auto platform = ResolvePlatform(accountId);
    auto result = platform->CloseOrder(request, std::move(token));
    m_logger->LogInformation(CloseOrderIssued, "Issued CloseOrder on {AccountId} for order {OrderId} \u2192 {Status}.",
                             accountId.ToString(), request.OrderId.ToString(), Abs::ToString(result.Status));
    return result;
}

std::vector<Abs::PlatformOrderSnapshot> CommandExecutor::QueryOpenOrders(const Core::AccountId& accountId,
                                                                         std::stop_token token) {
    auto platform = ResolvePlatform(accountId);
    auto orders = platform->QueryOpenOrders(std::move(token));
    // Logged at debug level, unlike the commands above, and with the number of orders only.
    m_logger->LogDebug(OpenOrdersQueried, "Queried open orders on {AccountId} \u2192 {Count} open.",
                       accountId.ToString(), orders.size());
    return orders;
}

std::optional<Abs::CloseOrderResult> CommandExecutor::QueryClosedOrder(const Core::AccountId& accountId,
                                                                       const Core::OrderId& orderId,
                                                                       std::stop_token token) {
    // The one operation that writes no log entry. The temporary pointer lives until the full
    // expression ends, so the platform outlasts the call.
    return ResolvePlatform(accountId)->QueryClosedOrder(orderId, std::move(token));
}

} // namespace Norv::Vorerev::Engine
