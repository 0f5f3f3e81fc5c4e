/*
 * Carries out symbol, order, account and quote requests against the MT4 adapter, with thin public
 * methods that forward to the shared Impl. User requests check the connection first. Queries,
 * preflight, manual refresh and quote subscription stop at EnsureConnected, while placing,
 * modifying and closing an order answer a lost link with an ordinary result. Symbol lists are
 * replaced whole under m_symbolsMutex and announced afterwards through the symbols hub. Quotes
 * travel from the adapter's callback to both the event hub and the subscriber.
 */
#include "PlatformImpl.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <algorithm>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

using Abstractions::PlatformEvent;

namespace {

// Caps the names written to the refresh log line; with 40 symbols the line shows 12 names while
// its count still says 40.
constexpr std::size_t SymbolSampleSize = 12;

// The adapter's text, or the fixed one when it gave none (the result factories refuse blanks).
std::string MessageOr(const std::optional<std::string>& message, const char* fallback) {
    // The dereference is reached only for a message that is not blank, so this relies on IsBlank
    // counting an absent value as blank.
    return Base::IsBlank(message) ? std::string(fallback) : *message;
}

} // namespace

// Sorts a copy of the keys without regard to case and joins the first few, so the sample does not
// depend on the map's own order. An empty map gives an empty string.
std::string Mt4Platform::FormatSymbolSample(const SymbolMap& symbols) {
    std::vector<std::string> names;
    names.reserve(symbols.size());
    for (const auto& entry : symbols) names.push_back(entry.first);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return Base::CompareIgnoreCase(a, b) < 0; });
    std::string sample;
    for (std::size_t i = 0; i < names.size() && i < SymbolSampleSize; ++i) {
        if (i > 0) sample += ", ";
        sample += names[i];
    }
    return sample;
}

// ---- symbols ----

int Mt4Platform::Impl::RefreshSymbolsAfterReconnect(const std::string& reason, std::stop_token token) {
    // There is no connection check here, unlike in RefreshSymbols. If the adapter throws, the
    // previous map stays in place and nothing is published.
    const auto symbols = m_adapter->GetSymbols(std::move(token));
    const int count = StoreAvailableSymbols(symbols, reason);
    // Published after the new map is stored and its mutex released, so an observer that calls
    // Symbols() from its callback sees the new list and does not block on the lock.
    m_symbolsHub.Publish(Abstractions::Unit{});
    return count;
}

// Builds a fresh map aside and swaps only the pointer under the lock, so readers holding the
// earlier map keep it unchanged. Returns the number of names stored, not the number received: five
// entries, of which one is blank and two share a name, give 3.
int Mt4Platform::Impl::StoreAvailableSymbols(const std::vector<Abstractions::PlatformSymbolInfo>& symbols,
                                             const std::string& reason) {
    auto map = std::make_shared<SymbolMap>();
    for (const auto& info : symbols) {
        const std::string name = info.Symbol.ToString();
        if (Base::IsBlank(name)) continue;
        map->emplace(name, info);  // the first spelling of a name wins
    }
    const int count = static_cast<int>(map->size());
    {
        std::lock_guard lock(m_symbolsMutex);
        // From here on the map is shared with readers that take no lock while using it, so it must
        // not be modified any more.
        m_symbols = map;
    }
    // An empty answer has already replaced the previous map by this point; the warning reports
    // that and does not prevent it.
    if (count == 0) {
        m_logger->LogWarning(PlatformEvents::SymbolsRefreshReturnedEmpty,
                             "MT4 symbol refresh returned no symbols for account {AccountId} on {Server}/{Login} via "
                             "{Reason}.",
                             Id(), m_account.Server, m_account.Login, reason);
    } else if (m_logger->IsEnabled(Base::LogLevel::Information)) {
        // Asking for the level first avoids copying and sorting every name when Information
        // logging is off.
        m_logger->LogInformation(PlatformEvents::SymbolsRefreshed,
                                 "MT4 symbols refreshed for account {AccountId} on {Server}/{Login} via {Reason}; "
                                 "count={SymbolCount}; sample={SymbolSample}.",
                                 Id(), m_account.Server, m_account.Login, reason, count, FormatSymbolSample(*map));
    }
    return count;
}

// Refresh on request: same fetch, store and publish order as after a reconnect, but it needs a
// live connection and drops the count.
void Mt4Platform::Impl::RefreshSymbols(std::stop_token token) {
    EnsureConnected();
    const auto symbols = m_adapter->GetSymbols(std::move(token));
    StoreAvailableSymbols(symbols, "manual");
    m_symbolsHub.Publish(Abstractions::Unit{});
}

// The lock covers only the copying of the pointer; the caller then reads its snapshot freely, even
// while a refresh installs another one.
std::shared_ptr<const Mt4Platform::SymbolMap> Mt4Platform::Impl::Symbols() const {
    std::lock_guard lock(m_symbolsMutex);
    return m_symbols;
}

// ---- orders ----

Mt4OrderSubmitRequest Mt4Platform::Impl::Translate(const Abstractions::OrderSubmitRequest& request) const {
    // Without Options, the slippage limit and client order id keep the defaults of
    // Mt4OrderSubmitRequest.
    Mt4OrderSubmitRequest translated;
    translated.Symbol = request.Symbol;
    translated.Side = request.Side;
    translated.Volume = request.Volume;
    translated.Type = request.Type;
    translated.Price = request.Price;
    translated.StopLoss = request.StopLoss;
    translated.TakeProfit = request.TakeProfit;
    if (request.Options) {
        translated.MaxSlippagePoints = request.Options->MaxSlippagePoints;
        translated.ClientOrderId = request.Options->ClientOrderId;
    }
    translated.Comment = std::string();
    // The caller's own request time wins; the platform clock fills in only when none was given.
    translated.RequestedAt = request.RequestedAt ? *request.RequestedAt : m_clock->GetUtcNow();
    return translated;
}

Base::TimeSpan Mt4Platform::Impl::OrderTimeout() const { return Base::TimeSpan::FromMilliseconds(m_options.OrderTimeoutMs); }

// Asks the adapter whether the order would be accepted, without sending it. Both outcomes carry
// the margin figures, so a caller can show why an order was refused.
Abstractions::BrokerOrderPreflightResult Mt4Platform::Impl::PreflightOrder(
    const Abstractions::OrderSubmitRequest& request, std::stop_token token) {
    EnsureConnected();
    const auto result = m_adapter->PreflightOrder(Translate(request), std::move(token));
    if (result.IsAllowed) {
        return Abstractions::BrokerOrderPreflightResult{true, std::nullopt, result.RequiredMargin, result.FreeMargin};
    }
    return Abstractions::BrokerOrderPreflightResult::Rejected(
        MessageOr(result.ErrorMessage, "MT4 order preflight rejected."), result.RequiredMargin, result.FreeMargin);
}

Abstractions::BrokerOrderSubmitResult Mt4Platform::Impl::PlaceOrder(const Abstractions::OrderSubmitRequest& request,
                                                                    std::stop_token token) {
    // An order asked for while the link is down certainly never left: an answer, not a failure,
    // so the caller's retry and compensation rules apply.
    if (CurrentState() != State::Connected) {
        return Abstractions::BrokerOrderSubmitResult::Rejected(NotConnectedText(), m_clock->GetUtcNow());
    }
    // The state was read without holding a lock up to this call, so the link may still drop in
    // between; the adapter's result then decides the outcome.
    const auto result = m_adapter->OrderSend(Translate(request), OrderTimeout(), std::move(token));
    // Submitted needs both the flag and a usable broker id, because the id becomes the OrderId by
    // which the order is later addressed.
    if (result.Submitted && !Base::IsBlank(result.BrokerOrderId)) {
        Abstractions::BrokerOrderSubmitResult submitted;
        submitted.Status = Abstractions::BrokerOrderSubmitStatus::Submitted;
        submitted.OrderId = Core::OrderId(result.BrokerOrderId);
        submitted.OccurredAt = result.OccurredAt;
        submitted.FilledVolume = result.FilledVolume;
        submitted.FilledPrice = result.FilledPrice;
        submitted.FilledAt = result.FilledAt;
        return submitted;
    }
    // After a timeout the broker may or may not have taken the order, so the answer is Unknown
    // instead of Rejected. A caller that resends rejected orders could otherwise open the same
    // position twice.
    if (result.IsTimeout) {
        return Abstractions::BrokerOrderSubmitResult::Unknown(MessageOr(result.ErrorMessage, "MT4 order state is unknown."),
                                                              result.OccurredAt);
    }
    return Abstractions::BrokerOrderSubmitResult::Rejected(MessageOr(result.ErrorMessage, "MT4 order rejected."),
                                                           result.OccurredAt);
}

// Passes the request on unchanged. A lost link comes back as a Disconnected result stamped with
// the platform clock, not as an exception.
Abstractions::ModifyOrderTpSlResult Mt4Platform::Impl::ModifyOrderTpSl(
    const Abstractions::ModifyOrderTpSlRequest& request, std::stop_token token) {
    if (CurrentState() != State::Connected) {
        return Abstractions::ModifyOrderTpSlResult::Disconnected(m_clock->GetUtcNow());
    }
    return m_adapter->ModifyOrderTpSl(request, OrderTimeout(), std::move(token));
}

Abstractions::CloseOrderResult Mt4Platform::Impl::CloseOrder(const Abstractions::CloseOrderRequest& request,
                                                             std::stop_token token) {
    if (CurrentState() != State::Connected) {
        return Abstractions::CloseOrderResult::Disconnected(m_clock->GetUtcNow());
    }
    // The request is const, so the missing time is filled in on a copy; a time set by the caller
    // is kept.
    auto stamped = request;
    stamped.RequestedAt = request.RequestedAt ? *request.RequestedAt : m_clock->GetUtcNow();
    return m_adapter->CloseOrder(stamped, OrderTimeout(), std::move(token));
}

Abstractions::BrokerAccountInfo Mt4Platform::Impl::QueryAccount(std::stop_token token) {
    EnsureConnected();
    return m_adapter->QueryAccount(m_account.AccountId, std::move(token));
}

std::vector<Abstractions::PlatformOrderSnapshot> Mt4Platform::Impl::QueryOpenOrders(std::stop_token token) {
    EnsureConnected();
    return m_adapter->QueryOpenOrders(std::move(token));
}

std::optional<Abstractions::CloseOrderResult> Mt4Platform::Impl::QueryClosedOrder(const Core::OrderId& orderId,
                                                                                 std::stop_token token) {
    EnsureConnected();
    return m_adapter->QueryClosedOrder(orderId, std::move(token));
}

// ---- quotes ----

Base::Subscription Mt4Platform::Impl::SubscribeQuotes(const Core::Symbol& symbol,
                                                      std::shared_ptr<Base::IObserver<Abstractions::QuoteTick>> observer) {
    // The connection is checked before the observer, so a null observer passed while the link is
    // down is reported as a connection problem.
    EnsureConnected();
    if (!observer) {
        throw Base::ArgumentNullException("observer");
    }
    // Impl owns the adapter, so a strong pointer inside a callback kept by the adapter would tie
    // the two into a cycle. Impl must itself be held by a shared_ptr, or the lock below would fail
    // and each quote would be dropped.
    const std::weak_ptr<Impl> weak = weak_from_this();
    // The observer, in contrast, is captured strongly and lives at least as long as this callback.
    return m_adapter->SubscribeQuotes(symbol.ToString(), [weak, observer](const Mt4QuoteFrame& frame) {
        // Holding self for the whole callback keeps the clock and hub alive until the tick is
        // delivered; once Impl is gone, frames are ignored.
        const auto self = weak.lock();
        if (!self) return;
        // Stamped on receipt: the server's own quote time is not ours to trust.
        Abstractions::QuoteTick tick{Core::Symbol(frame.Symbol), frame.Bid, frame.Ask, self->m_clock->GetUtcNow()};
        // The platform-wide event goes out before the subscriber's own tick, and both carry the
        // same receipt time.
        self->m_eventHub.Publish(PlatformEvent::Quote{self->m_account.AccountId, tick.Time, tick});
        observer->OnNext(tick);
    });
}

std::optional<Base::Decimal> Mt4Platform::Impl::CalculateOrderProfit(const Core::Symbol& symbol,
                                                                     Abstractions::OrderSide side,
                                                                     const Base::Decimal& volume,
                                                                     const Base::Decimal& openPrice,
                                                                     const Base::Decimal& currentPrice) const {
    // Profit is optional for callers, so a lost link yields no value here instead of an exception.
    if (CurrentState() != State::Connected) {
        return std::nullopt;
    }
    // The adapter takes both prices before the volume and the side last, unlike this method's own
    // parameters. Volume and prices are all decimals here, so check the order by hand when
    // editing.
    return m_adapter->CalculateOrderProfit(symbol.ToString(), openPrice, currentPrice, volume, side);
}

// ---- the public face ----

void Mt4Platform::RefreshSymbols(std::stop_token token) { m_impl->RefreshSymbols(std::move(token)); }

// This and the public methods below only forward to Impl, which holds the state and makes the
// connection checks; changes in behaviour belong there.
Abstractions::BrokerOrderPreflightResult Mt4Platform::PreflightOrder(const Abstractions::OrderSubmitRequest& request,
                                                                     std::stop_token token) {
    return m_impl->PreflightOrder(request, std::move(token));
}

Abstractions::BrokerOrderSubmitResult Mt4Platform::PlaceOrder(const Abstractions::OrderSubmitRequest& request,
                                                              std::stop_token token) {
    return m_impl->PlaceOrder(request, std::move(token));
}

Abstractions::ModifyOrderTpSlResult Mt4Platform::ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                                 std::stop_token token) {
    return m_impl->ModifyOrderTpSl(request, std::move(token));
}

Abstractions::CloseOrderResult Mt4Platform::CloseOrder(const Abstractions::CloseOrderRequest& request,
                                                       std::stop_token token) {
    return m_impl->CloseOrder(request, std::move(token));
}

Abstractions::BrokerAccountInfo Mt4Platform::QueryAccount(std::stop_token token) {
    return m_impl->QueryAccount(std::move(token));
}

std::vector<Abstractions::PlatformOrderSnapshot> Mt4Platform::QueryOpenOrders(std::stop_token token) {
    return m_impl->QueryOpenOrders(std::move(token));
}

std::optional<Abstractions::CloseOrderResult> Mt4Platform::QueryClosedOrder(const Core::OrderId& orderId,
                                                                           std::stop_token token) {
    return m_impl->QueryClosedOrder(orderId, std::move(token));
}

Base::Subscription Mt4Platform::SubscribeQuotes(const Core::Symbol& symbol,
                                                std::shared_ptr<Base::IObserver<Abstractions::QuoteTick>> observer) {
    return m_impl->SubscribeQuotes(symbol, std::move(observer));
}

std::shared_ptr<const Mt4Platform::SymbolMap> Mt4Platform::Symbols() const { return m_impl->Symbols(); }

// Keeps the order side, volume, open price, current price; the rearrangement for the adapter
// happens inside Impl.
std::optional<Base::Decimal> Mt4Platform::CalculateOrderProfit(const Core::Symbol& symbol,
                                                               Abstractions::OrderSide side,
                                                               const Base::Decimal& volume,
                                                               const Base::Decimal& openPrice,
                                                               const Base::Decimal& currentPrice) const {
    return m_impl->CalculateOrderProfit(symbol, side, volume, openPrice, currentPrice);
}

} // namespace Norv::Vorerev::Platforms::Mt4
