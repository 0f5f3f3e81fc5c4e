#include "Norv/Vorerev/Auth/Http/TokenRefresher.h"

#include "State/AsyncGate.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Ws/NoOpDiagnosticReporter.h"

namespace Norv::Vorerev::Auth::Http {

using Identity::TokenSet;

TokenRefresher::TokenRefresher(ApiClientFactory apiClient, std::shared_ptr<State::ITokenStore> store,
                               std::shared_ptr<Norv::Base::ITimeProvider> clock,
                               std::shared_ptr<Norv::Base::ILogger> logger,
                               std::shared_ptr<Ws::IDiagnosticReporter> reporter)
    : m_apiClient(std::move(apiClient)),
      m_store(std::move(store)),
      m_clock(std::move(clock)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_reporter(reporter ? std::move(reporter) : std::make_shared<Ws::NoOpDiagnosticReporter>()),
      m_gate(std::make_unique<Auth::Detail::AsyncGate>()) {
    if (!m_apiClient) throw Norv::Base::ArgumentNullException("apiClient");
    if (!m_store) throw Norv::Base::ArgumentNullException("store");
    if (!m_clock) throw Norv::Base::ArgumentNullException("clock");
}

TokenRefresher::~TokenRefresher() = default;

QCoro::Task<TokenSet> TokenRefresher::RefreshAsync(std::stop_token token) {
    co_return co_await RefreshCoreAsync(std::nullopt, std::move(token));
}

QCoro::Task<TokenSet> TokenRefresher::RefreshRejectedAsync(std::string rejectedAccessToken, std::stop_token token) {
    co_return co_await RefreshCoreAsync(std::move(rejectedAccessToken), std::move(token));
}

void TokenRefresher::Dispose() { m_disposed.store(true); }

QCoro::Task<TokenSet> TokenRefresher::RefreshCoreAsync(std::optional<std::string> rejectedAccessToken,
                                                       std::stop_token token) {
    if (m_disposed.load()) {
        throw Norv::Base::ObjectDisposedException("TokenRefresher");
    }
    // Lock order: this gate first, then the token store's gate (inside each store call), then
    // the vault's lock (inside the store). Nothing below may wait for this gate again: the
    // refresh call is anonymous, so it never passes through the refreshing handler.
    auto lease = co_await m_gate->LockAsync(token);

    std::exception_ptr sessionOver;
    std::optional<std::string> sessionCode;
    try {
        co_return co_await RotateLockedAsync(rejectedAccessToken, token);
    } catch (const AuthSessionException& error) {
        if (!error.RequiresLogin()) {
            throw;
        }
        sessionOver = std::current_exception();
        sessionCode = error.ErrorCode();
    }

    // The session is over: nobody may use these tokens again.
    // Not the caller's token: a refused set must go even when the caller has stopped waiting.
    co_await m_store->ClearAsync({});
    // Not awaited: a report must never hold up the caller.
    auto report = m_reporter->ReportAsync("auth.refresh-invalid", "error", sessionCode, {});
    std::rethrow_exception(sessionOver);
}

QCoro::Task<TokenSet> TokenRefresher::RotateLockedAsync(const std::optional<std::string>& rejectedAccessToken,
                                                        std::stop_token token) {
    std::optional<TokenSet> stored = co_await m_store->LoadAsync(token);
    if (!stored) {
        throw AuthApiException(std::string("auth.refresh-invalid"), 401,
                               "No refresh token is persisted; the user must log in again.");
    }

    // The local clock may run behind the server's: a token the server has just refused is
    // rotated whatever the clock says. Only a different token means a peer rotated already.
    const bool refusedHere = rejectedAccessToken && stored->AccessToken == *rejectedAccessToken;
    if (!refusedHere && stored->AccessExpiresAt - m_clock->GetUtcNow() > RotationMargin) {
        m_logger->LogDebug("TokenRefresher fast-path: peer already rotated; access valid until {ExpiresAt}.",
                           stored->AccessExpiresAt);
        co_return *stored;
    }

    auto client = m_apiClient();
    if (!client) {
        throw Norv::Base::InvalidOperationException("No backend API client is available.");
    }
    Norv::Base::ThrowIfCancellationRequested(token);
    // Once sent, the stored refresh token is spent at the server: the caller's stop (a live
    // session that ends, a request that times out) must not throw away the only reply that
    // carries its successor. The client bounds the wait on its own.
    const Dtos::RefreshResponse answer = co_await client->RefreshAsync(stored->RefreshToken, std::stop_token());
    TokenSet rotated{answer.AccessToken.value_or(std::string()),
                     answer.AccessExpiresAt,
                     answer.RefreshToken.value_or(std::string()),
                     answer.RefreshExpiresAt,
                     answer.SessionId.value_or(std::string()),
                     stored->UserSubjectId,
                     stored->DeviceSubjectId};

    // The save is not cancelled with the caller either, and when it fails the store keeps the
    // new set in memory for the rest of the run.
    std::exception_ptr saveFailure;
    try {
        co_await m_store->SaveAsync(rotated, {});
    } catch (...) {
        saveFailure = std::current_exception();
    }
    if (saveFailure) {
        m_logger->LogWarning(Norv::Base::EventId{}, saveFailure,
                             "TokenRefresher could not persist rotated tokens; they are kept in memory for this run.");
    }
    m_logger->LogInformation("TokenRefresher rotated tokens; access valid until {AccessExpiresAt}.",
                             answer.AccessExpiresAt);
    co_return rotated;
}

} // namespace Norv::Vorerev::Auth::Http
