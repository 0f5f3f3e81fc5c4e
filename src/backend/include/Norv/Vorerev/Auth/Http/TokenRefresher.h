#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"
#include "Norv/Vorerev/Auth/Http/ITokenRefresher.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IDiagnosticReporter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Norv::Vorerev::Auth::Detail {
class AsyncGate;
}

namespace Norv::Vorerev::Auth::Http {

// Rotates the stored tokens through POST /v1/auth/refresh, one rotation at a time: callers that
// queue behind a rotation find the new tokens in the store and get them without a second call.
// A refusal after which only a new sign-in helps clears the store and is reported. The API
// client comes from the factory at each rotation (its pipeline holds this refresher).
class TokenRefresher final : public ITokenRefresher, public Norv::Base::IDisposable {
public:
    using ApiClientFactory = std::function<std::shared_ptr<IPublicApiClient>()>;

    // The backend is called only when the stored access token expires within this margin.
    static constexpr Norv::Base::TimeSpan RotationMargin = Norv::Base::TimeSpan::FromSeconds(15);

    TokenRefresher(ApiClientFactory apiClient, std::shared_ptr<State::ITokenStore> store,
                   std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger = nullptr,
                   std::shared_ptr<Ws::IDiagnosticReporter> reporter = nullptr);
    ~TokenRefresher() override;
    TokenRefresher(const TokenRefresher&) = delete;
    TokenRefresher& operator=(const TokenRefresher&) = delete;

    QCoro::Task<Identity::TokenSet> RefreshAsync(std::stop_token token) override;
    QCoro::Task<Identity::TokenSet> RefreshRejectedAsync(std::string rejectedAccessToken,
                                                         std::stop_token token) override;

    // Later refreshes throw ObjectDisposedException. Idempotent.
    void Dispose() override;

private:
    QCoro::Task<Identity::TokenSet> RefreshCoreAsync(std::optional<std::string> rejectedAccessToken,
                                                     std::stop_token token);
    QCoro::Task<Identity::TokenSet> RotateLockedAsync(const std::optional<std::string>& rejectedAccessToken,
                                                      std::stop_token token);

    ApiClientFactory m_apiClient;
    std::shared_ptr<State::ITokenStore> m_store;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<Ws::IDiagnosticReporter> m_reporter;
    std::unique_ptr<Auth::Detail::AsyncGate> m_gate;
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::Auth::Http
