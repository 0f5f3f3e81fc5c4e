#pragma once

#include "Norv/Vorerev/Auth/Http/Dtos/DesktopConfigResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginCreateRequest.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginCreateResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginStatusResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/MeView.h"
#include "Norv/Vorerev/Auth/Http/Dtos/RefreshResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/SessionValidateResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/VersionCheckResponse.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Auth::Http {

// The backend's HTTP API. Every failure, argument errors included, comes out of the awaited
// task: AuthApiException (and its kinds) for a failed reply, HttpRequestException when no reply
// came, TimeoutException, OperationCanceledException, JsonReadException for a malformed body.
class IPublicApiClient {
public:
    virtual ~IPublicApiClient() = default;

    // POST /v1/device-login/create, anonymous. ArgumentNullException "body" when absent.
    virtual QCoro::Task<Dtos::DeviceLoginCreateResponse> CreateDeviceLoginAsync(
        std::optional<Dtos::DeviceLoginCreateRequest> body, std::stop_token token) = 0;
    // GET /v1/device-login/status?pairingCode=..., header X-Install-Id, anonymous.
    virtual QCoro::Task<Dtos::DeviceLoginStatusResponse> PollDeviceLoginStatusAsync(
        std::string pairingCode, std::string installId, std::stop_token token) = 0;
    // POST /v1/auth/refresh, anonymous.
    virtual QCoro::Task<Dtos::RefreshResponse> RefreshAsync(std::string refreshToken, std::stop_token token) = 0;
    // POST /v1/auth/logout without content, with the bearer token; the reply body is not read.
    virtual QCoro::Task<void> LogoutAsync(std::stop_token token) = 0;
    // GET /v1/desktop/session/validate, with the bearer token.
    virtual QCoro::Task<Dtos::SessionValidateResponse> ValidateSessionAsync(std::stop_token token) = 0;
    // GET /v1/me, with the bearer token.
    virtual QCoro::Task<Dtos::MeView> GetMeAsync(std::stop_token token) = 0;
    // GET /v1/desktop/config, with the bearer token.
    virtual QCoro::Task<Dtos::DesktopConfigResponse> GetDesktopConfigAsync(std::stop_token token) = 0;
    // GET /v1/desktop/version/check?os=...&arch=...&current=..., anonymous.
    virtual QCoro::Task<Dtos::VersionCheckResponse> CheckVersionAsync(std::string os, std::string arch,
                                                                      std::string current, std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::Http
