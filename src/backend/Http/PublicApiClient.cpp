/*
 * Offers the backend's public endpoints as typed coroutines. Each call builds a relative request,
 * sends it through the shared BackendHttpClient, lets EnsureSuccess turn an error status into an
 * exception, and reads the body into a response type where there is one. Anonymous calls carry the
 * SkipAuthorization option; the others leave the bearer token to the handlers below the client.
 * Being coroutines, the calls report bad arguments through the task, when it is awaited.
 */
#include "Norv/Vorerev/Auth/Http/PublicApiClient.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Auth/Http/AuthHttpOptions.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"
#include "Norv/Vorerev/Auth/Http/Dtos/ErrorEnvelope.h"
#include "Norv/Vorerev/Auth/Http/Dtos/RefreshRequest.h"
#include "Norv/Vorerev/Auth/Http/HttpText.h"

#include <QStringDecoder>

namespace Norv::Vorerev::Auth::Http {

using namespace Norv::Vorerev::Auth::Http::Dtos;

namespace {

void RequireNotBlank(const std::string& value, const char* paramName) {
    if (Norv::Base::IsBlank(value)) {
        throw Norv::Base::ArgumentException(
            "The value cannot be an empty string or composed entirely of whitespace.", paramName);
    }
}

// Builds a request with a relative address, which has to be made absolute before it reaches
// NetworkHttpHandler, as that refuses relative ones. The anonymous flag makes
// RefreshingHttpHandler remove any Authorization header and skip its refresh on 401.
HttpRequest MakeRequest(const char* method, const std::string& relative, bool anonymous) {
    HttpRequest request;
    request.Method = method;
    // Already escaped: take the text as it stands.
    request.Url = QUrl::fromEncoded(QByteArray::fromStdString(relative), QUrl::StrictMode);
    if (anonymous) {
        request.SetOption(AuthHttpOptions::SkipAuthorization, true);
    }
    return request;
}

void SetJsonContent(HttpRequest& request, const std::string& json) {
    request.Content = QByteArray::fromStdString(json);
    request.SetHeader("Content-Type", "application/json; charset=utf-8");
}

// The body as UTF-8, decoded from the declared character set when it names another one.
std::string BodyText(const HttpResponse& response) {
    // Looks for a charset parameter among the parts of Content-Type. Without one, or with one that
    // QStringDecoder does not know, the bytes are returned unchanged.
    const auto contentType = response.Header("Content-Type");
    if (contentType) {
        for (const QByteArray& part : contentType->split(';')) {
            const QByteArray trimmed = part.trimmed();
            if (trimmed.toLower().startsWith("charset=")) {
                // The prefix "charset=" is 8 characters long. From charset="iso-8859-1" this
                // leaves the quoted name, and the step below strips the quotes to give iso-8859-1.
                QByteArray charset = trimmed.mid(8).trimmed();
                if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                    charset = charset.mid(1, charset.size() - 2);
                }
                if (charset.compare("utf-8", Qt::CaseInsensitive) != 0) {
                    QStringDecoder decoder(charset.constData());
                    if (decoder.isValid()) {
                        const QString text = decoder.decode(response.Content);
                        return text.toStdString();
                    }
                }
            }
        }
    }
    return response.Content.toStdString();
}

// Reads an optional string member strictly: a missing or null member gives nullopt, while a number
// or object throws instead of being converted to text.
std::optional<std::string> ExactText(const JsonValue& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw JsonReadException(std::string("The envelope member '") + name + "' is not a string.");
    }
    return it->get<std::string>();
}

} // namespace

PublicApiClient::PublicApiClient(std::shared_ptr<BackendHttpClient> http) : m_http(std::move(http)) {
    if (!m_http) {
        throw Norv::Base::ArgumentNullException("http");
    }
}

// Returns quietly on a success status and throws otherwise. The body is only a source of detail:
// when it is blank or no envelope, the exception still carries the status code, with no error
// code.
void PublicApiClient::EnsureSuccess(const HttpResponse& response) {
    if (response.IsSuccessStatusCode()) {
        return;
    }
    std::optional<ErrorEnvelope> envelope;
    const std::string text = BodyText(response);
    if (!Norv::Base::IsBlank(text)) {
        try {
            envelope = AuthJsonContext::DeserializeText<ErrorEnvelope>(text);
        } catch (const JsonReadException&) {
            // Not an error envelope (HTML, plain text, wrong member types): use the status alone.
        }
    }
    std::optional<std::string> code = envelope ? envelope->Code : std::nullopt;
    std::string message;
    // The message comes from the first source that has one: the envelope, the reason phrase on the
    // wire, the standard phrase for the status, then a fixed text. An envelope message wins even
    // when it is empty.
    if (envelope && envelope->Message) {
        message = *envelope->Message;
    } else if (!response.ReasonPhrase.isEmpty()) {
        message = response.ReasonPhrase.toStdString();
    } else if (auto standard = HttpText::StandardReasonPhrase(response.StatusCode); !standard.empty()) {
        message = std::string(standard);
    } else {
        message = "HTTP request failed.";
    }
    // The most specific type is tested first. TokenRefresher clears the stored tokens when an
    // AuthSessionException requires a login, so the status must be 401 as well: a session code
    // sent with 403 does not become one.
    if (response.StatusCode == 401 && code && AuthSessionException::IsSessionCode(*code)) {
        throw AuthSessionException(std::move(code), response.StatusCode, std::move(message));
    }
    if (code && code->starts_with("device-login.")) {
        throw DeviceLoginException(std::move(code), response.StatusCode, std::move(message));
    }
    throw AuthApiException(std::move(code), response.StatusCode, std::move(message));
}

// Finds the payload inside an optional envelope. {"success":true,"data":{"a":1}} gives {"a":1},
// while an array, or an object lacking either member, is taken as the payload itself. The result
// points into the document, so the document must outlive its use.
const JsonValue* PublicApiClient::Unwrap(const JsonValue& document, int statusCode) {
    if (!document.is_object()) {
        return &document;
    }
    const auto success = document.find("success");
    if (success != document.end() && success->is_boolean() && !success->get<bool>()) {
        // A reported failure, with or without "data": never an empty record returned as success.
        std::optional<std::string> code = ExactText(document, "code");
        std::optional<std::string> message = ExactText(document, "message");
        throw AuthApiException(std::move(code), statusCode, message ? *message : "Server reported failure.");
    }
    const auto data = document.find("data");
    // Both members are needed to count as an envelope; a plain record that merely has a field
    // called "data" is returned whole.
    if (success == document.end() || data == document.end()) {
        return &document;
    }
    // A null payload under an envelope is an error here, so callers never receive a pointer to a
    // null "data" member.
    if (data->is_null()) {
        throw AuthApiException(std::nullopt, statusCode, "Server returned an empty data envelope.");
    }
    return &*data;
}

// Always throws; the flag only selects whether the message blames the envelope's data or the whole
// body.
void PublicApiClient::ThrowEmpty(bool fromEnvelope, int statusCode) {
    throw AuthApiException(std::nullopt, statusCode,
                           fromEnvelope ? "Failed to deserialize envelope data." : "Server returned an empty response body.");
}

QCoro::Task<DeviceLoginCreateResponse> PublicApiClient::CreateDeviceLoginAsync(
    std::optional<DeviceLoginCreateRequest> body, std::stop_token token) {
    if (!body) {
        throw Norv::Base::ArgumentNullException("body");
    }
    // Creating a device login needs no session, so the request goes out without a bearer token.
    HttpRequest request = MakeRequest("POST", "/v1/device-login/create", true);
    SetJsonContent(request, AuthJsonContext::Serialize(*body));
    const HttpResponse response = co_await m_http->SendAsync(std::move(request), token);
    EnsureSuccess(response);
    co_return Read<DeviceLoginCreateResponse>(response);
}

QCoro::Task<DeviceLoginStatusResponse> PublicApiClient::PollDeviceLoginStatusAsync(std::string pairingCode,
                                                                                   std::string installId,
                                                                                   std::stop_token token) {
    RequireNotBlank(pairingCode, "pairingCode");
    RequireNotBlank(installId, "installId");
    const QByteArray installIdHeader = QByteArray::fromStdString(installId);
    // NetworkHttpHandler would refuse such a header as well, but checking here names the argument
    // at fault and fails before any request is built.
    if (!HttpText::IsSafeHeaderValue(installIdHeader)) {
        throw Norv::Base::ArgumentException("The value must not contain control characters.", "installId");
    }
    HttpRequest request = MakeRequest(
        "GET", "/v1/device-login/status?pairingCode=" + HttpText::EscapeDataString(pairingCode), true);
    request.SetHeader("X-Install-Id", installIdHeader);
    const HttpResponse response = co_await m_http->SendAsync(std::move(request), token);
    EnsureSuccess(response);
    co_return Read<DeviceLoginStatusResponse>(response);
}

// Trades a refresh token for a new set. The call is anonymous because TokenRefresher makes it
// while holding its gate: passing through the refresh logic on a 401 would wait for that same gate
// and never finish.
QCoro::Task<RefreshResponse> PublicApiClient::RefreshAsync(std::string refreshToken, std::stop_token token) {
    RequireNotBlank(refreshToken, "refreshToken");
    HttpRequest request = MakeRequest("POST", "/v1/auth/refresh", true);
    // Has two effects down the chain: RetryHttpHandler does not repeat the request once it may
    // have reached the server, and NetworkHttpHandler sends a body that Qt cannot rewind.
    request.SetOption(AuthHttpOptions::SingleUse, true);
    // TokenRefresher passes an empty stop token, so the caller cannot cut the wait short and this
    // timeout is what bounds it.
    request.Timeout = RefreshReplyBound;
    SetJsonContent(request, AuthJsonContext::Serialize(RefreshRequest{refreshToken}));
    const HttpResponse response = co_await m_http->SendAsync(std::move(request), token);
    EnsureSuccess(response);
    co_return Read<RefreshResponse>(response);
}

// Sent with the bearer token, as the request names no session itself. It has no content, so the
// network handler gives the POST an empty body. Stored tokens are not touched here.
QCoro::Task<void> PublicApiClient::LogoutAsync(std::stop_token token) {
    HttpRequest request = MakeRequest("POST", "/v1/auth/logout", false);
    const HttpResponse response = co_await m_http->SendAsync(std::move(request), token);
    EnsureSuccess(response);
}

// Not anonymous, so where the authorizing handler is in the chain, an expired access token is
// refreshed and the request repeated before a 401 can surface here.
QCoro::Task<SessionValidateResponse> PublicApiClient::ValidateSessionAsync(std::stop_token token) {
    const HttpResponse response =
        co_await m_http->SendAsync(MakeRequest("GET", "/v1/desktop/session/validate", false), token);
    EnsureSuccess(response);
    co_return Read<SessionValidateResponse>(response);
}

QCoro::Task<MeView> PublicApiClient::GetMeAsync(std::stop_token token) {
    const HttpResponse response = co_await m_http->SendAsync(MakeRequest("GET", "/v1/me", false), token);
    EnsureSuccess(response);
    co_return Read<MeView>(response);
}

QCoro::Task<DesktopConfigResponse> PublicApiClient::GetDesktopConfigAsync(std::stop_token token) {
    const HttpResponse response = co_await m_http->SendAsync(MakeRequest("GET", "/v1/desktop/config", false), token);
    EnsureSuccess(response);
    co_return Read<DesktopConfigResponse>(response);
}

QCoro::Task<VersionCheckResponse> PublicApiClient::CheckVersionAsync(std::string os, std::string arch,
                                                                     std::string current, std::stop_token token) {
    RequireNotBlank(os, "os");
    RequireNotBlank(arch, "arch");
    RequireNotBlank(current, "current");
    // MakeRequest takes the text as already escaped, so each value must be escaped on its own: a
    // raw "a&b" would end the parameter at "a" and start another called "b".
    HttpRequest request = MakeRequest("GET",
                                      "/v1/desktop/version/check?os=" + HttpText::EscapeDataString(os) +
                                          "&arch=" + HttpText::EscapeDataString(arch) +
                                          "&current=" + HttpText::EscapeDataString(current),
                                      true);
    const HttpResponse response = co_await m_http->SendAsync(std::move(request), token);
    EnsureSuccess(response);
    co_return Read<VersionCheckResponse>(response);
}

} // namespace Norv::Vorerev::Auth::Http
