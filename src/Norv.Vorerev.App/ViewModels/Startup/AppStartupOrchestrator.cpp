/*
 * Takes the app from launch to a live session: version check, stored tokens or a device login,
 * profile and desktop config, then the start of the WebSocket client. RunAsync wraps RunCoreAsync
 * and turns failures other than cancellation into a failed result, while the steps report their
 * progress to the connection state machine. A bridge queues the socket client's state events under
 * m_lock and forwards them one at a time to that same state machine by way of the UI post. The
 * shared m_alive flag tells a suspended pump that the object is gone.
 */
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Ws/WsUnauthorizedException.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace Norv::Vorerev::App::ViewModels::Startup {

namespace {

using Norv::Base::EventId;
using Norv::Vorerev::Auth::Http::AuthApiException;
using Norv::Vorerev::Auth::Http::AuthSessionException;
using Norv::Vorerev::Auth::Http::Dtos::DesktopConfigResponse;
using Norv::Vorerev::Auth::Http::Dtos::MeView;
using Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse;
using Norv::Vorerev::Auth::State::ConnectionState;

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return true;
    }
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the casts.
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// Rethrowing is the way to get at the type inside an exception_ptr. The pointer must not be null,
// as rethrowing a null one is undefined; the same holds for the other helpers here that take a
// failure.
std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown failure.";
    }
}


} // namespace

AppStartupOrchestrator::AppStartupOrchestrator(
    std::shared_ptr<Norv::Vorerev::Auth::Http::IPublicApiClient> api,
    std::shared_ptr<Norv::Vorerev::Auth::State::ITokenStore> tokenStore,
    std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginService> deviceLoginService,
    std::shared_ptr<Norv::Vorerev::Auth::State::IConnectionStateMachine> stateMachine,
    std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsClient> wsClient,
    std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
    std::shared_ptr<const Norv::Vorerev::Auth::AuthOptions> options, DeviceLoginFactory deviceLoginVmFactory,
    std::shared_ptr<StartupStatusViewModel> statusVm, std::shared_ptr<Norv::Base::ILogger> logger,
    std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsRuntimeConfig> wsRuntimeConfig,
    std::shared_ptr<Services::Updates::IUpdateNotifier> updateNotifier, std::shared_ptr<IUiPost> ui)
    : m_api(std::move(api)), m_tokenStore(std::move(tokenStore)), m_deviceLoginService(std::move(deviceLoginService)),
      m_stateMachine(std::move(stateMachine)), m_wsClient(std::move(wsClient)), m_timeProvider(std::move(timeProvider)),
      m_options(std::move(options)), m_deviceLoginVmFactory(std::move(deviceLoginVmFactory)),
      m_statusVm(std::move(statusVm)), m_logger(std::move(logger)), m_wsRuntimeConfig(std::move(wsRuntimeConfig)),
      m_updateNotifier(std::move(updateNotifier)), m_ui(std::move(ui)) {
    // The members are tested because the parameters have been moved from by now. The logger, the
    // WebSocket runtime config and the update notifier may be null, and the code tests them before
    // each use.
    if (!m_api) throw Norv::Base::ArgumentNullException("api");
    if (!m_tokenStore) throw Norv::Base::ArgumentNullException("tokenStore");
    if (!m_stateMachine) throw Norv::Base::ArgumentNullException("stateMachine");
    if (!m_wsClient) throw Norv::Base::ArgumentNullException("wsClient");
    if (!m_timeProvider) throw Norv::Base::ArgumentNullException("timeProvider");
    if (!m_options) throw Norv::Base::ArgumentNullException("options");
    if (!m_deviceLoginVmFactory) throw Norv::Base::ArgumentNullException("deviceLoginVmFactory");
    if (!m_statusVm) throw Norv::Base::ArgumentNullException("statusVm");
    if (!m_ui) throw Norv::Base::ArgumentNullException("ui");
}

// The flag goes down before the subscription ends. A PumpBridgeAsync that is still suspended holds
// its own copy of the shared pointer, so it can read false after this object is gone and stop
// without touching members.
AppStartupOrchestrator::~AppStartupOrchestrator() {
    *m_alive = false;
    m_bridge.Dispose();
}

// ---- helpers -----------------------------------------------------------------------------

std::string AppStartupOrchestrator::ResolveCachedWsFailureReason(const std::exception_ptr& failure) {
    // The text returned becomes the reason of the LoginRequired transition in
    // RecoverFromCachedWsStartFailureAsync, which tells a refused handshake from other start
    // failures.
    try {
        std::rethrow_exception(failure);
    } catch (const Norv::Vorerev::Auth::Ws::WsUnauthorizedException&) {
        return "ws.handshake.401";
    } catch (...) {
        return "ws.cached-start.failed";
    }
}

// Decides just how ValidateOrRefreshAsync logs a failure; the tokens are cleared either way. The
// error code is tried first, then known phrases in the message without regard to case, so an error
// with no code and the text "Token Expired" still counts.
bool AppStartupOrchestrator::IsExpectedSessionExpiry(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AuthSessionException& e) {
        if (e.IsTokenExpired()) {
            return true;
        }
        const std::string message = e.what();
        return e.ErrorCode().value_or("") == "auth.token-expired" || ContainsIgnoreCase(message, "JWT expired") ||
               ContainsIgnoreCase(message, "session expired") || ContainsIgnoreCase(message, "token expired");
    } catch (const AuthApiException& e) {
        const std::string message = e.what();
        return e.ErrorCode().value_or("") == "auth.token-expired" || ContainsIgnoreCase(message, "JWT expired") ||
               ContainsIgnoreCase(message, "session expired") || ContainsIgnoreCase(message, "token expired");
    } catch (...) {
        return false;
    }
}

// An exception of another type has no status to give; the caller then logs a null argument in its
// place.
std::optional<int> AppStartupOrchestrator::GetAuthStatusCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AuthApiException& e) {
        return e.StatusCode();
    } catch (...) {
        return std::nullopt;
    }
}

std::string AppStartupOrchestrator::GetAuthErrorCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AuthApiException& e) {
        const std::string code = e.ErrorCode().value_or("");
        // A missing code and an empty one both read as unknown, so the log entry has no blank
        // there.
        return code.empty() ? "unknown" : code;
    } catch (...) {
        return "unknown";
    }
}

std::string AppStartupOrchestrator::ShortAddress(const std::string& address) {
    // The short form takes 6 + 3 + 4 = 13 characters, so cutting an address of 13 or fewer would
    // gain nothing. A 42-character address comes out as 13.
    if (address.size() <= 13) {
        return address;
    }
    return address.substr(0, 6) + "..." + address.substr(address.size() - 4);
}

Norv::Vorerev::Core::MarketData::MarketBootstrap AppStartupOrchestrator::BuildBootstrap(
    const std::optional<MeView>& me, const TokenSet& tokens) const {
    Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap;
    bootstrap.Type = "snapshot";
    bootstrap.ServerTime = m_timeProvider->GetUtcNow();
    // The profile's subject id wins when it is present and not empty; otherwise the id that came
    // with the tokens is used.
    bootstrap.UserId = me && me->SubjectId && !me->SubjectId->empty() ? *me->SubjectId : tokens.UserSubjectId;
    std::string wallet;
    if (me) {
        // Tracks whether a primary wallet was seen, separately from its address. The first primary
        // entry decides, even when its address is missing, and the profile's own address is used
        // just when no entry is primary. Without a profile, both the wallet and the display name
        // stay empty.
        bool found = false;
        if (me->Wallets) {
            for (const auto& entry : *me->Wallets) {
                if (entry.Primary) {
                    wallet = entry.Address.value_or("");
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            wallet = me->Address.value_or("");
        }
    }
    bootstrap.WalletAddress = wallet;
    bootstrap.DisplayName = ShortAddress(wallet);
    bootstrap.ConnectedAccountCount = 0;
    bootstrap.ActiveChainName = "NORV";
    return bootstrap;
}

// The reason and the token are taken by value so that they live in the coroutine frame while the
// transition is suspended.
QCoro::Task<void> AppStartupOrchestrator::TransitionAsync(ConnectionState state, std::string reason,
                                                          std::stop_token token) {
    auto pending1 = m_stateMachine->TransitionToAsync(state, std::move(reason), std::move(token));
    co_await std::move(pending1);
}

// ---- bridge ------------------------------------------------------------------------------

bool AppStartupOrchestrator::IsBridged() const {
    std::lock_guard lock(m_lock);
    return m_bridged;
}

void AppStartupOrchestrator::BridgeWsStateMachine() {
    {
        std::lock_guard lock(m_lock);
        if (m_bridged) {
            return;
        }
        // Set under the lock and before subscribing, so that of two concurrent calls just one
        // subscribes.
        m_bridged = true;
    }
    // Subscribing happens outside the lock because the handler takes m_lock itself in
    // OnWsStateChanged; an event raised during Subscribe would otherwise block on it.
    auto subscription = m_wsClient->StateChanged().Subscribe(
        [this, alive = std::weak_ptr<bool>(m_alive)](const Norv::Vorerev::Auth::Ws::WsConnectionStateChangedEventArgs& e) {
            if (alive.lock()) {
                OnWsStateChanged(e.State, e.Reason);
            }
        });
    std::lock_guard lock(m_lock);
    m_bridge = std::move(subscription);
}

void AppStartupOrchestrator::DetachWsStateMachine() {
    Norv::Base::Subscription bridge;
    {
        std::lock_guard lock(m_lock);
        if (!m_bridged) {
            return;
        }
        m_bridged = false;
        // The subscription is moved out under the lock and disposed after it is released, again
        // because the handler needs the same lock. States already queued stay in m_forward and are
        // still forwarded.
        bridge = std::move(m_bridge);
    }
    bridge.Dispose();
}

void AppStartupOrchestrator::OnWsStateChanged(ConnectionState state, std::string reason) {
    {
        std::lock_guard lock(m_lock);
        // The event is stored here and the transition is left to the posted pump, so the raising
        // thread doesn't wait for the state machine. The queue keeps the order of arrival.
        m_forward.emplace_back(state, std::move(reason));
    }
    m_ui->Post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock()) {
            PumpBridge();
        }
    });
}

void AppStartupOrchestrator::PumpBridge() {
    {
        std::lock_guard lock(m_lock);
        // One pump at a time keeps transitions from overlapping. If three events post three calls,
        // the first may drain all three states; the later calls then find a running pump or an
        // empty queue and return.
        if (m_pumping || m_forward.empty()) {
            return;
        }
        m_pumping = true;
    }
    PumpBridgeAsync(); // eager; ends when the queue is empty
}

QCoro::Task<void> AppStartupOrchestrator::PumpBridgeAsync() {
    // A copy of the shared pointer, not of the flag's value: it keeps the flag readable when the
    // orchestrator is destroyed during an await. Check it after each await before touching a
    // member.
    const auto alive = m_alive;
    for (;;) {
        std::pair<ConnectionState, std::string> next;
        {
            std::lock_guard lock(m_lock);
            if (m_forward.empty()) {
                // Cleared under the same lock that found the queue empty. An event queued after
                // this point therefore sees no running pump and its posted call starts a new one;
                // with a gap between the two steps a state could be left waiting.
                m_pumping = false;
                co_return;
            }
            next = std::move(m_forward.front());
            m_forward.pop_front();
        }
        try {
            auto pending2 = m_stateMachine->TransitionToAsync(next.first, next.second, {});
            co_await std::move(pending2);
        } catch (...) {
            // A failed transition is logged and the loop goes on with the next state. If the
            // exception escaped, m_pumping would stay true and later states would no longer be
            // forwarded.
            if (*alive && m_logger) {
                m_logger->LogWarning(EventId{}, std::current_exception(),
                                     "Forwarding the live session state failed.");
            }
        }
        if (!*alive) {
            co_return;
        }
    }
}

// ---- run ---------------------------------------------------------------------------------

QCoro::Task<AppStartupResult> AppStartupOrchestrator::RunAsync(IScreenPresenter* presenter, std::stop_token token) {
    // In a coroutine this exception reaches the caller when the task is awaited, not at the call
    // itself.
    if (presenter == nullptr) {
        throw Norv::Base::ArgumentNullException("presenter");
    }
    // A catch block cannot contain co_await, so the exception is stored here and dealt with after
    // the handlers. The same pattern returns in the methods below.
    std::exception_ptr failure;
    try {
        auto pending3 = RunCoreAsync(presenter, token);
        co_return co_await std::move(pending3);
    } catch (const Norv::Base::OperationCanceledException&) {
        // Cancellation is passed on to the caller: it shows no failure status, moves no state and
        // yields no failed result.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_logger) {
        m_logger->LogError(EventId{}, failure, "Startup orchestrator crashed.");
    }
    m_statusVm->SetFailure(QStringLiteral("StartupHeadingStartupFailed"), QString::fromStdString(MessageOf(failure)),
                           true);
    try {
        // An empty stop token is passed so that the failure is still recorded when the caller's
        // token has been stopped. If this transition fails too, that is just logged and the result
        // keeps the first failure.
        auto pending4 = TransitionAsync(ConnectionState::Locked, "startup.failed", {});
        co_await std::move(pending4);
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(EventId{}, std::current_exception(), "Recording the failed start-up state failed.");
        }
    }
    co_return AppStartupResult::Failed(failure);
}

QCoro::Task<AppStartupResult> AppStartupOrchestrator::RunCoreAsync(IScreenPresenter* presenter, std::stop_token token) {
    auto pending5 = TransitionAsync(ConnectionState::Connecting, "boot.version-check", token);
    co_await std::move(pending5);

    std::optional<VersionCheckResponse> version;
    try {
        auto pending6 = m_api->CheckVersionAsync(ResolveOs(), ResolveArch(), m_options->AppVersion, token);
        version = co_await std::move(pending6);
        if (m_updateNotifier) {
            m_updateNotifier->Apply(*version, m_options->AppVersion);
        }
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(EventId{}, std::current_exception(), "Version check failed; continuing with login flow.");
        }
        // Apply can throw after the version has been assigned. The reset makes that count as a
        // failed check as well, so the flow goes on as if no version were known.
        version.reset();
    }

    // A forced upgrade ends the run before the stored tokens are read. The login screen is
    // presented, but its StartAsync is not called, so no sign-in begins.
    if (version && version->MustUpgrade) {
        auto model = m_deviceLoginVmFactory();
        auto pending7 = presenter->PresentAsync(model, token);
        co_await std::move(pending7);
        auto pending8 = TransitionAsync(ConnectionState::Locked, "version.must-upgrade", token);
        co_await std::move(pending8);
        co_return AppStartupResult::Locked(version);
    }

    std::optional<TokenSet> tokens = co_await m_tokenStore->LoadAsync(token);
    // Beyond choosing the validation path, this decides later whether a failed WebSocket start may
    // be answered with a new login.
    bool hadStoredTokens = tokens.has_value();
    auto pending9 = ValidateOrRefreshAsync(hadStoredTokens, token);
    tokens = co_await std::move(pending9);
    if (!tokens) {
        // From here the tokens come from a login in this run. If the WebSocket start fails with
        // them, the exception ends the run instead of asking the user to sign in again.
        hadStoredTokens = false;
        auto pending10 = DriveDeviceLoginAsync(presenter, token, false);
        tokens = co_await std::move(pending10);
    }

    m_statusVm->SetStatus(QStringLiteral("StartupHeadingLoadingAccount"), QStringLiteral("StartupDetailLoadingAccount"),
                          false);
    // The profile is optional and a failed read gives nullopt. The config on the next line is not:
    // its failure goes up to RunAsync.
    std::optional<MeView> me = co_await ReadProfileAsync(token);
    DesktopConfigResponse config = co_await ReadDesktopConfigAsync(token);
    // The bridge is set up before StartAsync so that states raised while the client starts are
    // forwarded too. The config has been read by then, so the client starts with the runtime
    // settings it brought.
    BridgeWsStateMachine();

    auto pending11 = TransitionAsync(ConnectionState::Connecting, "ws.start", token);
    co_await std::move(pending11);
    std::exception_ptr startFailure;
    try {
        auto pending12 = m_wsClient->StartAsync(*tokens, token);
        co_await std::move(pending12);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (!hadStoredTokens) {
            throw;
        }
        startFailure = std::current_exception();
    }
    if (startFailure) {
        if (m_logger) {
            m_logger->LogInformation(
                EventId{}, startFailure,
                "Desktop WS could not start with the cached token; clearing local session and returning to device login.");
        }
        // Recovery is tried once. The second StartAsync below has no handler, so its failure ends
        // the run.
        auto pending13 = RecoverFromCachedWsStartFailureAsync(presenter, startFailure, token);
        tokens = co_await std::move(pending13);
        // Another user may have signed in, so the profile and config read with the old tokens are
        // replaced.
        me = co_await ReadProfileAsync(token);
        config = co_await ReadDesktopConfigAsync(token);
        auto pending14 = TransitionAsync(ConnectionState::Connecting, "ws.retry-after-login", token);
        co_await std::move(pending14);
        auto pending15 = m_wsClient->StartAsync(*tokens, token);
        co_await std::move(pending15);
    }

    auto pending16 = TransitionAsync(ConnectionState::Online, "ws.online", token);
    co_await std::move(pending16);
    auto bootstrap = BuildBootstrap(me, *tokens);
    auto session = std::make_shared<Norv::Vorerev::Auth::ShellSession>(*tokens, std::move(bootstrap), 0);
    co_return AppStartupResult::Online(std::move(session), std::move(me), std::move(config));
}

QCoro::Task<std::optional<MeView>> AppStartupOrchestrator::ReadProfileAsync(std::stop_token token) {
    try {
        co_return co_await m_api->GetMeAsync(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(EventId{}, std::current_exception(),
                                 "Reading the profile failed; continuing without it.");
        }
    }
    co_return std::nullopt;
}

QCoro::Task<DesktopConfigResponse> AppStartupOrchestrator::ReadDesktopConfigAsync(std::stop_token token) {
    DesktopConfigResponse config = co_await m_api->GetDesktopConfigAsync(token);
    // Without a Ws section the runtime config keeps the values it had.
    if (m_wsRuntimeConfig && config.Ws) {
        const auto& ws = *config.Ws;
        m_wsRuntimeConfig->Apply(ws.BaseUrl, ws.HeartbeatIntervalSeconds, ws.MissedPongCloseAfter,
                                 ws.ReconnectMinDelayMs, ws.ReconnectMaxDelayMs);
    }
    co_return config;
}

QCoro::Task<std::optional<AppStartupOrchestrator::TokenSet>> AppStartupOrchestrator::ValidateOrRefreshAsync(
    bool haveTokens, std::stop_token token) {
    // An empty result from this method tells RunCoreAsync to run the device login. Where the
    // session check failed, the stored tokens have been cleared before it returns.
    if (!haveTokens) {
        auto pending17 = TransitionAsync(ConnectionState::LoginRequired, "no-token", token);
        co_await std::move(pending17);
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    std::string sessionCode;
    bool requiresLogin = false;
    try {
        co_await m_api->ValidateSessionAsync(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (const AuthSessionException& e) {
        failure = std::current_exception();
        if (e.RequiresLogin()) {
            requiresLogin = true;
            sessionCode = e.ErrorCode().value_or("");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The client may have refreshed the tokens on the way.
        std::optional<TokenSet> fresh = co_await m_tokenStore->LoadAsync(token);
        // This can be empty if the store no longer holds tokens; the caller then treats it like a
        // missing session and asks for a login.
        co_return fresh;
    }
    if (requiresLogin) {
        if (m_logger) {
            m_logger->LogInformation(EventId{},
                                     "Session no longer usable ({Code}); clearing tokens and re-running device login.",
                                     sessionCode);
        }
        // The tokens are cleared before the state changes, so whoever reacts to LoginRequired
        // doesn't find the unusable ones in the store.
        co_await m_tokenStore->ClearAsync(token);
        auto pending18 = TransitionAsync(ConnectionState::LoginRequired, sessionCode, token);
        co_await std::move(pending18);
        co_return std::nullopt;
    }
    if (m_logger) {
        // The two branches differ in log level and detail alone. An expired session is a normal
        // event and is logged as information; other failures are warnings that carry the
        // exception.
        if (IsExpectedSessionExpiry(failure)) {
            const auto status = GetAuthStatusCode(failure);
            m_logger->LogInformation(
                EventId{101, "LogSessionValidateExpired"},
                "Session validate found expired credentials ({StatusCode}/{ErrorCode}); clearing tokens and re-running device login: {Message}",
                status ? Norv::Base::FormatArg(*status) : Norv::Base::FormatArg(nullptr), GetAuthErrorCode(failure),
                MessageOf(failure));
        } else {
            m_logger->LogWarning(EventId{}, failure, "Session validate failed; falling back to device login.");
        }
    }
    // Reached for failures of every kind but cancellation and those that state they require a
    // login. They too cost the stored tokens and lead to the device login.
    co_await m_tokenStore->ClearAsync(token);
    auto pending19 = TransitionAsync(ConnectionState::LoginRequired, "validate.failed", token);
    co_await std::move(pending19);
    co_return std::nullopt;
}

QCoro::Task<AppStartupOrchestrator::TokenSet> AppStartupOrchestrator::DriveDeviceLoginAsync(
    IScreenPresenter* presenter, std::stop_token token, bool notice) {
    auto pending20 = TransitionAsync(ConnectionState::LoginRequired, "device-login", token);
    co_await std::move(pending20);
    auto model = m_deviceLoginVmFactory();
    if (!model) {
        throw Norv::Base::InvalidOperationException("The sign-in screen could not be created.");
    }
    if (notice) {
        model->SetDetailsMessageKey(QStringLiteral("LoginCachedSessionResetNotice"));
    }
    std::exception_ptr failure;
    std::optional<TokenSet> tokens;
    // Everything is caught, cancellation included, so that the model's DisposeAsync is awaited on
    // both paths before the exception is rethrown.
    try {
        auto pending21 = presenter->PresentAsync(model, token);
        co_await std::move(pending21);
        tokens = co_await model->StartAsync(token);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await model->DisposeAsync();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // With no failure stored, StartAsync has returned and the optional is filled.
    co_return std::move(*tokens);
}

QCoro::Task<AppStartupOrchestrator::TokenSet> AppStartupOrchestrator::RecoverFromCachedWsStartFailureAsync(
    IScreenPresenter* presenter, std::exception_ptr failure, std::stop_token token) {
    // Clearing comes first so that a run broken off during the login doesn't leave the refused
    // tokens for the next launch. The notice flag then makes the login screen explain why it is
    // shown again.
    co_await m_tokenStore->ClearAsync(token);
    auto pending22 = TransitionAsync(ConnectionState::LoginRequired, ResolveCachedWsFailureReason(failure), token);
    co_await std::move(pending22);
    auto pending23 = DriveDeviceLoginAsync(presenter, token, true);
    co_return co_await std::move(pending23);
}

} // namespace Norv::Vorerev::App::ViewModels::Startup
