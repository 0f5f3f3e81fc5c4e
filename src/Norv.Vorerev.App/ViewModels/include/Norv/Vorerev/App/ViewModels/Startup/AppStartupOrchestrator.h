/*
 * Declares the start-up sequence as a chain of coroutines behind one entry point, RunAsync, which
 * gets its presenter per call and its services from the constructor. The token steps differ in
 * what they may return: checking stored tokens can come back empty, while device sign-in and
 * recovery must yield a token set or throw. A second path runs beside the sequence: states
 * reported by the live session client enter as plain callbacks, wait in a queue and are passed to
 * the state machine by a pump. The bridge flag, the queue and the pump flag carry that path's
 * state between calls.
 */
#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateNotifier.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupResult.h"
#include "Norv/Vorerev/App/ViewModels/Startup/IScreenPresenter.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginService.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Core/MarketData/MarketBootstrap.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::App::ViewModels::Startup {

// Leads from a fresh start (or a sign-out) to a signed-in user with an online live session:
// version check, stored tokens, device sign-in, profile and desktop settings, the live session
// with one recovery when the stored tokens do not work for it. Drives the connection state
// machine through a fixed vocabulary of reasons and forwards the live session client's own
// states to it, in the order they arrive.
class AppStartupOrchestrator {
public:
    using DeviceLoginFactory = std::function<std::shared_ptr<Login::DeviceLoginViewModel>()>;

    // The sign-in screen model comes through a factory, so none has to exist until a sign-in is
    // needed. The options are shared as const and cannot be changed from here.
    AppStartupOrchestrator(std::shared_ptr<Norv::Vorerev::Auth::Http::IPublicApiClient> api,
                           std::shared_ptr<Norv::Vorerev::Auth::State::ITokenStore> tokenStore,
                           std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginService> deviceLoginService,
                           std::shared_ptr<Norv::Vorerev::Auth::State::IConnectionStateMachine> stateMachine,
                           std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsClient> wsClient,
                           std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                           std::shared_ptr<const Norv::Vorerev::Auth::AuthOptions> options,
                           DeviceLoginFactory deviceLoginVmFactory, std::shared_ptr<StartupStatusViewModel> statusVm,
                           std::shared_ptr<Norv::Base::ILogger> logger,
                           std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsRuntimeConfig> wsRuntimeConfig,
                           std::shared_ptr<Services::Updates::IUpdateNotifier> updateNotifier,
                           std::shared_ptr<IUiPost> ui);
    ~AppStartupOrchestrator();
    // Declaring the copy operations also suppresses the implicit moves, so the object keeps one
    // address for callbacks and suspended coroutines that hold this.
    AppStartupOrchestrator(const AppStartupOrchestrator&) = delete;
    AppStartupOrchestrator& operator=(const AppStartupOrchestrator&) = delete;

    // ArgumentNullException("presenter") when absent. A cancellation propagates; every other
    // failure becomes a Failed result.
    QCoro::Task<AppStartupResult> RunAsync(IScreenPresenter* presenter, std::stop_token token);
    // Starting the forwarding is private, so outside code can end it here but cannot begin it.
    void DetachWsStateMachine();

    static std::string ResolveOs() { return "WIN"; }
    static std::string ResolveArch() { return "X64"; }
    static std::string ResolveCachedWsFailureReason(const std::exception_ptr& failure);
    static bool IsExpectedSessionExpiry(const std::exception_ptr& failure);
    // An empty result means the failure carries no status, which keeps that case apart from every
    // number.
    static std::optional<int> GetAuthStatusCode(const std::exception_ptr& failure);
    static std::string GetAuthErrorCode(const std::exception_ptr& failure);
    static std::string ShortAddress(const std::string& address);
    // The profile may be absent but the tokens may not, so a bootstrap can be built for a user
    // whose profile was not read.
    Norv::Vorerev::Core::MarketData::MarketBootstrap BuildBootstrap(
        const std::optional<Norv::Vorerev::Auth::Http::Dtos::MeView>& me,
        const Norv::Vorerev::Auth::Identity::TokenSet& tokens) const;

    bool IsBridged() const;

private:
    using TokenSet = Norv::Vorerev::Auth::Identity::TokenSet;
    using ConnectionState = Norv::Vorerev::Auth::State::ConnectionState;

    // The presenter is a raw pointer carried across suspensions: the caller keeps it alive until
    // the task has finished.
    QCoro::Task<AppStartupResult> RunCoreAsync(IScreenPresenter* presenter, std::stop_token token);
    // An empty result is the ordinary answer for "no usable tokens", not an error; it leaves the
    // caller to obtain a set by device sign-in.
    QCoro::Task<std::optional<TokenSet>> ValidateOrRefreshAsync(bool haveTokens, std::stop_token token);
    QCoro::Task<TokenSet> DriveDeviceLoginAsync(IScreenPresenter* presenter, std::stop_token token, bool notice);
    // Takes the failure as an exception_ptr because co_await is not allowed inside a catch
    // handler: the exception is captured there and handled after the handler has ended.
    QCoro::Task<TokenSet> RecoverFromCachedWsStartFailureAsync(IScreenPresenter* presenter, std::exception_ptr failure,
                                                               std::stop_token token);
    QCoro::Task<std::optional<Norv::Vorerev::Auth::Http::Dtos::MeView>> ReadProfileAsync(std::stop_token token);
    QCoro::Task<Norv::Vorerev::Auth::Http::Dtos::DesktopConfigResponse> ReadDesktopConfigAsync(std::stop_token token);
    // The reason is taken by value so that the coroutine frame owns it; a reference to a caller's
    // temporary could dangle after the first suspension.
    QCoro::Task<void> TransitionAsync(ConnectionState state, std::string reason, std::stop_token token);
    void BridgeWsStateMachine();
    // An ordinary function, so it cannot await the state machine itself; the state and reason go
    // through m_forward instead.
    void OnWsStateChanged(ConnectionState state, std::string reason);
    void PumpBridge();
    QCoro::Task<void> PumpBridgeAsync();

    std::shared_ptr<Norv::Vorerev::Auth::Http::IPublicApiClient> m_api;
    std::shared_ptr<Norv::Vorerev::Auth::State::ITokenStore> m_tokenStore;
    std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginService> m_deviceLoginService;
    std::shared_ptr<Norv::Vorerev::Auth::State::IConnectionStateMachine> m_stateMachine;
    std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsClient> m_wsClient;
    std::shared_ptr<Norv::Base::ITimeProvider> m_timeProvider;
    std::shared_ptr<const Norv::Vorerev::Auth::AuthOptions> m_options;
    DeviceLoginFactory m_deviceLoginVmFactory;
    std::shared_ptr<StartupStatusViewModel> m_statusVm;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<Norv::Vorerev::Auth::Ws::IDesktopWsRuntimeConfig> m_wsRuntimeConfig;
    std::shared_ptr<Services::Updates::IUpdateNotifier> m_updateNotifier;
    std::shared_ptr<IUiPost> m_ui;

    // Mutable so that const members such as IsBridged can lock it.
    mutable std::mutex m_lock;
    bool m_bridged = false;
    Norv::Base::Subscription m_bridge;
    // Client states waiting for the state machine, oldest first; one pump forwards them.
    std::deque<std::pair<ConnectionState, std::string>> m_forward;
    // True while a pump is at work, so a second is not started. If state B arrives while A is
    // being forwarded, B only joins the queue and the running pump takes it next; two pumps could
    // let B overtake A.
    bool m_pumping = false;
    // Lives apart from the object, so a late callback holding its own reference can test it
    // without touching this. Declared last, it is the first member destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Norv::Vorerev::App::ViewModels::Startup
