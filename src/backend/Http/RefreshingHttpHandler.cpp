#include "Norv/Vorerev/Auth/Http/RefreshingHttpHandler.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Http/AuthHttpOptions.h"
#include "Norv/Vorerev/Auth/Http/Dtos/ErrorEnvelope.h"
#include "Norv/Vorerev/Auth/Http/HttpText.h"

namespace Norv::Vorerev::Auth::Http {

namespace {
constexpr std::string_view TokenExpiredCode = "auth.token-expired";
const QByteArray AuthorizationHeader = "Authorization";
} // namespace

RefreshingHttpHandler::RefreshingHttpHandler(std::shared_ptr<State::ITokenStore> store,
                                             std::shared_ptr<ITokenRefresher> refresher,
                                             std::shared_ptr<Norv::Base::ILogger> logger)
    : m_store(std::move(store)),
      m_refresher(std::move(refresher)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()) {
    if (!m_store) throw Norv::Base::ArgumentNullException("store");
    if (!m_refresher) throw Norv::Base::ArgumentNullException("refresher");
}

QCoro::Task<HttpResponse> RefreshingHttpHandler::SendAsync(HttpRequest request, std::stop_token token) {
    if (request.Option(AuthHttpOptions::SkipAuthorization).value_or(false)) {
        // Anonymous: no bearer token ever, whoever set one.
        request.RemoveHeader(AuthorizationHeader);
        co_return co_await Inner().SendAsync(std::move(request), std::move(token));
    }

    const std::optional<std::string> sentToken = co_await AttachAuthorizationAsync(request, token);
    // The request is a value: this copy keeps method, address, headers, options and body bytes.
    HttpRequest retry = request;
    HttpResponse response = co_await Inner().SendAsync(std::move(request), token);
    if (response.StatusCode != 401) {
        co_return response;
    }
    if (TryReadErrorCode(response) != TokenExpiredCode) {
        // A call running beside this one may have refreshed meanwhile, and the server no longer
        // knows the token this one sent: send once more with the current token.
        if (sentToken) {
            const std::optional<std::string> current = co_await AttachAuthorizationAsync(retry, token);
            if (current && *current != *sentToken) {
                co_return co_await Inner().SendAsync(std::move(retry), std::move(token));
            }
        }
        co_return response;
    }

    response = HttpResponse{};
    m_logger->LogInformation("401 auth.token-expired on {Method} {Url}; refreshing and retrying once.",
                             retry.Method.toStdString(), HttpText::UrlForLog(retry.Url));
    // The server refused this very token, so the refresher must not hand it back on the local
    // clock's word.
    if (sentToken) {
        co_await m_refresher->RefreshRejectedAsync(*sentToken, token);
    } else {
        co_await m_refresher->RefreshAsync(token);
    }
    co_await AttachAuthorizationAsync(retry, token);
    co_return co_await Inner().SendAsync(std::move(retry), std::move(token));
}

QCoro::Task<std::optional<std::string>> RefreshingHttpHandler::AttachAuthorizationAsync(HttpRequest& request,
                                                                                        std::stop_token token) {
    const auto tokens = co_await m_store->LoadAsync(std::move(token));
    if (!tokens) {
        co_return std::nullopt;
    }
    request.SetHeader(AuthorizationHeader, QByteArray::fromStdString("Bearer " + tokens->AccessToken));
    co_return tokens->AccessToken;
}

std::optional<std::string> RefreshingHttpHandler::TryReadErrorCode(const HttpResponse& response) {
    const std::string text = response.Content.toStdString();
    if (Norv::Base::IsBlank(text)) {
        return std::nullopt;
    }
    try {
        const auto envelope = AuthJsonContext::DeserializeText<Dtos::ErrorEnvelope>(text);
        return envelope ? envelope->Code : std::nullopt;
    } catch (const JsonReadException&) {
        return std::nullopt;
    }
}

} // namespace Norv::Vorerev::Auth::Http
