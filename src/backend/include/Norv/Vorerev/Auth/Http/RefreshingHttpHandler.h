#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"
#include "Norv/Vorerev/Auth/Http/ITokenRefresher.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"

#include <memory>
#include <optional>
#include <string>

namespace Norv::Vorerev::Auth::Http {

// The outermost stage of the backend client's pipeline. Puts the stored access token on every
// request that is not anonymous; when the backend refuses it with 401 "auth.token-expired", has
// the tokens rotated and sends a copy of the request (body and headers included) once more with
// the new token. Anonymous requests (AuthHttpOptions::SkipAuthorization) go on without any
// bearer token and are never refreshed, so the refresh call itself cannot come back here.
// Holds no state between requests.
class RefreshingHttpHandler final : public DelegatingHandler {
public:
    RefreshingHttpHandler(std::shared_ptr<State::ITokenStore> store, std::shared_ptr<ITokenRefresher> refresher,
                          std::shared_ptr<Norv::Base::ILogger> logger = nullptr);

    QCoro::Task<HttpResponse> SendAsync(HttpRequest request, std::stop_token token) override;

    // The top-level "code" of a JSON error body (bare or enveloped); nothing for a blank body,
    // one that is not such JSON, or one without a text code.
    static std::optional<std::string> TryReadErrorCode(const HttpResponse& response);

private:
    // The access token put on the request, or nothing when none is stored.
    QCoro::Task<std::optional<std::string>> AttachAuthorizationAsync(HttpRequest& request, std::stop_token token);

    std::shared_ptr<State::ITokenStore> m_store;
    std::shared_ptr<ITokenRefresher> m_refresher;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::Auth::Http
