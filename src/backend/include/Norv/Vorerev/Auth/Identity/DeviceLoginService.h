#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginStatusResponse.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"
#include "Norv/Vorerev/Auth/IOsInfo.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceIdentityProvider.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginService.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"

#include <memory>
#include <string>
#include <utility>

namespace Norv::Vorerev::Auth::Identity {

// The device sign-in against the backend. Keeps no state between calls; one per process.
//
// CreateAsync fails with AuthApiException (502, no code) when the answer has no pairing code or
// an approve address that may not be opened: only an absolute https address, or http to this
// machine, is handed on. The pairing code never goes into a log line.
//
// WaitForApprovalAsync asks for the status until the code is approved, expires or is turned
// down, at most once per MinimumPollInterval on the injected clock; a status request that runs
// into the HTTP client's time-out is simply sent again. Each outcome:
//   caller's cancellation                  -> OperationCanceledException, no report
//   clock at or past ExpiresAt before a request -> Expired, DeviceLoginExpiredException
//   "device-login.not-found"               -> Expired, DeviceLoginExpiredException
//   "EXPIRED"                              -> Expired, DeviceLoginExpiredException
//   "CANCELLED"                            -> Cancelled, DeviceLoginCancelledException
//   any other status, a missing one too    -> Failed, AuthApiException 502
//   "APPROVED" without tokens or session   -> AuthApiException 502, nothing saved
//   "APPROVED"                             -> the token set, saved before it is returned
//   any other failure                      -> unchanged, no report
class DeviceLoginService final : public IDeviceLoginService {
public:
    // The backend's answer time alone would let a pending code be asked about in a tight loop.
    static constexpr Norv::Base::TimeSpan MinimumPollInterval = Norv::Base::TimeSpan::FromSeconds(1);

    // ArgumentNullException for a missing client, identity provider, token store, clock or
    // options. Without a logger nothing is logged; without OS facts this machine's are read.
    DeviceLoginService(std::shared_ptr<Http::IPublicApiClient> api,
                       std::shared_ptr<IDeviceIdentityProvider> identityProvider,
                       std::shared_ptr<State::ITokenStore> tokenStore,
                       std::shared_ptr<Norv::Base::ITimeProvider> clock,
                       std::shared_ptr<const AuthOptions> options,
                       std::shared_ptr<Norv::Base::ILogger> logger = nullptr,
                       std::shared_ptr<const IOsInfo> osInfo = nullptr);

    QCoro::Task<DeviceLoginContext> CreateAsync(std::stop_token token) override;
    QCoro::Task<TokenSet> WaitForApprovalAsync(std::optional<DeviceLoginContext> context,
                                               std::shared_ptr<IDeviceLoginProgress> progress,
                                               std::stop_token token) override;

    // The operating system and architecture codes the backend knows this client by.
    static std::pair<std::string, std::string> ResolveOsArch();

    // Turns an approved status into the stored token set: expiries are the clock's time plus
    // the given seconds.
    QCoro::Task<TokenSet> OnApprovedAsync(Http::Dtos::DeviceLoginStatusResponse status, std::stop_token token);

private:
    std::shared_ptr<Http::IPublicApiClient> m_api;
    std::shared_ptr<IDeviceIdentityProvider> m_identityProvider;
    std::shared_ptr<State::ITokenStore> m_tokenStore;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<const AuthOptions> m_options;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<const IOsInfo> m_osInfo;
};

} // namespace Norv::Vorerev::Auth::Identity
