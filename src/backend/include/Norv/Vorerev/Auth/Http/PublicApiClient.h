#pragma once

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Http/BackendHttpClient.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"

#include <memory>

namespace Norv::Vorerev::Auth::Http {

// The typed client of the backend API. Keeps no state but its HTTP client, writes no log,
// catches nothing and neither retries nor refreshes: the pipeline below it does.
class PublicApiClient : public IPublicApiClient {
public:
    explicit PublicApiClient(std::shared_ptr<BackendHttpClient> http);

    // A refresh spends its refresh token on arrival, so once sent its reply is worth waiting
    // for past the usual time-out: twice the default one, and never sent a second time.
    static constexpr Norv::Base::TimeSpan RefreshReplyBound = Norv::Base::TimeSpan::FromSeconds(60);

    QCoro::Task<Dtos::DeviceLoginCreateResponse> CreateDeviceLoginAsync(
        std::optional<Dtos::DeviceLoginCreateRequest> body, std::stop_token token) override;
    QCoro::Task<Dtos::DeviceLoginStatusResponse> PollDeviceLoginStatusAsync(std::string pairingCode,
                                                                            std::string installId,
                                                                            std::stop_token token) override;
    QCoro::Task<Dtos::RefreshResponse> RefreshAsync(std::string refreshToken, std::stop_token token) override;
    QCoro::Task<void> LogoutAsync(std::stop_token token) override;
    QCoro::Task<Dtos::SessionValidateResponse> ValidateSessionAsync(std::stop_token token) override;
    QCoro::Task<Dtos::MeView> GetMeAsync(std::stop_token token) override;
    QCoro::Task<Dtos::DesktopConfigResponse> GetDesktopConfigAsync(std::stop_token token) override;
    QCoro::Task<Dtos::VersionCheckResponse> CheckVersionAsync(std::string os, std::string arch, std::string current,
                                                              std::stop_token token) override;

    // The answer check: nothing for 200-299, else AuthSessionException (401 with a session
    // code), DeviceLoginException (a code beginning "device-login.") or AuthApiException.
    static void EnsureSuccess(const HttpResponse& response);

    // The record of a successful reply, bare or in the success envelope. A root object whose
    // "success" is the literal false is a failure even without "data".
    template<class T>
    static T Read(const HttpResponse& response) {
        const JsonValue document = AuthJsonContext::Parse(
            std::string_view(response.Content.constData(), static_cast<std::size_t>(response.Content.size())));
        const JsonValue* data = Unwrap(document, response.StatusCode);
        std::optional<T> record = AuthJsonContext::Deserialize<T>(*data);
        if (!record) {
            ThrowEmpty(data != &document, response.StatusCode);
        }
        return std::move(*record);
    }

private:
    // The value to read as the record: "data" of an envelope, else the whole document.
    static const JsonValue* Unwrap(const JsonValue& document, int statusCode);
    [[noreturn]] static void ThrowEmpty(bool fromEnvelope, int statusCode);

    std::shared_ptr<BackendHttpClient> m_http;
};

} // namespace Norv::Vorerev::Auth::Http
