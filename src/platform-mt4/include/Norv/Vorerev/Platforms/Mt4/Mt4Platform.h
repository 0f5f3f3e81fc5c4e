#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Mt4/IMt4Api.h"
#include "Norv/Vorerev/Platforms/Mt4/ITcpConnector.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4AccountOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4PlatformOptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// The platform object of one MetaTrader 4 account over the adapter it owns. Connects with the
// vault's password through the fastest reachable access address, keeps a notification pump and a
// watchdog running while connected, and reconnects by itself with a fixed back-off after a drop.
//
// States: Disconnected -> Connecting -> Connected; a reported drop (real, or the watchdog's after
// 45 s without quotes) -> Reconnecting -> Connected. Only Connect, Disconnect and Dispose lead
// back to Disconnected. Every trading operation throws PlatformException
// "MT4 account '<id>' is not connected." unless the state is Connected.
//
// Background work runs on threads of its own; Dispose (also run by the destructor) stops and
// joins them. Do not destroy the object from inside one of its own observers.
class Mt4Platform final : public Abstractions::IPlatformApi {
public:
    // One access address to try, with its probe latency when it answered.
    struct Mt4ConnectCandidate {
        std::string Address;
        std::optional<std::int64_t> ElapsedMs{};

        std::string ToString() const;
        friend bool operator==(const Mt4ConnectCandidate&, const Mt4ConnectCandidate&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Mt4ConnectCandidate& value) {
            return out << value.ToString();
        }
    };

    static constexpr const char* ObjectName = "Mt4Platform";
    static inline const Base::TimeSpan WatchdogPeriod = Base::TimeSpan::FromSeconds(15);
    // The engine counts figures older than this as stale, so the two cannot drift apart.
    static inline const Base::TimeSpan NoTickLimit = Abstractions::StaleFigureAge;
    static inline const Base::TimeSpan ProbeTimeout = Base::TimeSpan::FromSeconds(2);
    static constexpr const char* SyntheticDisconnectReason = "heartbeat timeout";
    // Delay after the n-th failed reconnect attempt (counting from 0); the last one repeats.
    static constexpr std::array<int, 12> ReconnectBackoffSeconds{1, 1, 1, 2, 2, 2, 5, 5, 5, 10, 10, 10};

    // connector: the TCP probe that ranks access addresses (real sockets when null).
    Mt4Platform(std::shared_ptr<IMt4Api> adapter, std::shared_ptr<Credentials::ICredentialVault> vault,
                Mt4PlatformOptions options, Mt4AccountOptions account, std::shared_ptr<Base::ITimeProvider> clock,
                std::shared_ptr<Base::ILogger> logger, std::shared_ptr<ITcpConnector> connector = nullptr);
    ~Mt4Platform() override;
    Mt4Platform(const Mt4Platform&) = delete;
    Mt4Platform& operator=(const Mt4Platform&) = delete;

    Core::AccountId AccountId() const override;
    Abstractions::PlatformConnectionState State() const override;
    std::optional<std::string> ConnectedAddress() const override;
    std::optional<Base::TimeSpan> LastNetworkRtt() const override;

    // ObjectDisposedException after Dispose; InvalidOperationException while Connecting or
    // Connected; a running reconnect loop is stopped first.
    void Connect(std::stop_token token) override;
    void Disconnect(std::stop_token token) override;
    void RefreshSymbols(std::stop_token token) override;

    Abstractions::BrokerOrderPreflightResult PreflightOrder(const Abstractions::OrderSubmitRequest& request,
                                                            std::stop_token token) override;
    Abstractions::BrokerOrderSubmitResult PlaceOrder(const Abstractions::OrderSubmitRequest& request,
                                                     std::stop_token token) override;
    Abstractions::ModifyOrderTpSlResult ModifyOrderTpSl(const Abstractions::ModifyOrderTpSlRequest& request,
                                                        std::stop_token token) override;
    Abstractions::CloseOrderResult CloseOrder(const Abstractions::CloseOrderRequest& request,
                                              std::stop_token token) override;
    Abstractions::BrokerAccountInfo QueryAccount(std::stop_token token) override;
    std::vector<Abstractions::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token) override;
    std::optional<Abstractions::CloseOrderResult> QueryClosedOrder(const Core::OrderId& orderId,
                                                                   std::stop_token token) override;

    using IPlatformApi::SubscribeQuotes;
    Base::Subscription SubscribeQuotes(const Core::Symbol& symbol,
                                       std::shared_ptr<Base::IObserver<Abstractions::QuoteTick>> observer) override;

    Base::IObservable<Abstractions::PlatformConnectionState>& ConnectionStates() override;
    Base::IObservable<Abstractions::PlatformEvent>& Events() override;
    Base::IObservable<Abstractions::Unit>& SymbolsRefreshed() override;
    std::shared_ptr<const SymbolMap> Symbols() const override;

    std::optional<Base::Decimal> CalculateOrderProfit(const Core::Symbol& symbol, Abstractions::OrderSide side,
                                                      const Base::Decimal& volume, const Base::Decimal& openPrice,
                                                      const Base::Decimal& currentPrice) const override;

    void Dispose() override;

    // The access addresses to try, in order: the configured ones de-duplicated (ignoring case),
    // ranked by probe latency. Exposed for the connect rules' own checks.
    std::vector<Mt4ConnectCandidate> ResolveConnectCandidates(std::stop_token token);

    // "n/a" when absent, else "37ms".
    static std::string FormatProbeLatency(std::optional<std::int64_t> elapsedMs);
    // The first 12 names in ascending order ignoring case, joined by ", ".
    static std::string FormatSymbolSample(const SymbolMap& symbols);
    // The delay after the attempt-th failed reconnect attempt (0-based).
    static Base::TimeSpan ReconnectDelay(int attempt) noexcept;

    class Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace Norv::Vorerev::Platforms::Mt4
