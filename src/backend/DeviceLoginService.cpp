/*
 * Runs the device sign-in in two steps. CreateAsync sends the device's identity and returns a
 * context with the pairing code, the address to approve it at and the expiry. WaitForApprovalAsync
 * takes that context and polls until the pairing is approved, expires, is cancelled or fails. On
 * approval the tokens are saved to the token store before they are returned.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceLoginService.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/ClockDelay.h"
#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginCancelledException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginExpiredException.h"
#include "Norv/Vorerev/Auth/SystemOsInfo.h"

#include <cstdint>

namespace Norv::Vorerev::Auth::Identity {

using Norv::Base::Required;

using Norv::Base::TimeSpan;

namespace {

constexpr std::string_view NotFoundCode = "device-login.not-found";

// Progress is optional; a null listener is skipped.
void Report(const std::shared_ptr<IDeviceLoginProgress>& progress, DeviceLoginPhase phase) {
    if (progress) {
        progress->Report(phase);
    }
}

// The 502 is set here, not taken from a reply: it marks an answer that arrived but cannot be used.
Http::AuthApiException BadAnswer(std::string message) {
    return Http::AuthApiException(std::nullopt, 502, std::move(message));
}

} // namespace

// Two dependencies may be null: without a logger nothing is logged, and without osInfo the
// system's own is used.
DeviceLoginService::DeviceLoginService(std::shared_ptr<Http::IPublicApiClient> api,
                                       std::shared_ptr<IDeviceIdentityProvider> identityProvider,
                                       std::shared_ptr<State::ITokenStore> tokenStore,
                                       std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                       std::shared_ptr<const AuthOptions> options,
                                       std::shared_ptr<Norv::Base::ILogger> logger,
                                       std::shared_ptr<const IOsInfo> osInfo)
    : m_api(Required(std::move(api), "api")),
      m_identityProvider(Required(std::move(identityProvider), "identityProvider")),
      m_tokenStore(Required(std::move(tokenStore), "tokenStore")),
      m_clock(Required(std::move(clock), "clock")),
      m_options(Required(std::move(options), "options")),
      m_logger(std::move(logger)),
      m_osInfo(osInfo ? std::move(osInfo) : std::make_shared<const SystemOsInfo>()) {}

// Fixed values; the running machine is not examined.
std::pair<std::string, std::string> DeviceLoginService::ResolveOsArch() {
    return {"WIN", "X64"};
}

QCoro::Task<DeviceLoginContext> DeviceLoginService::CreateAsync(std::stop_token token) {
    const DeviceIdentity identity = co_await m_identityProvider->GetAsync(token);
    auto [os, arch] = ResolveOsArch();
    Http::Dtos::DeviceLoginCreateRequest request{
        identity.DeviceId,
        identity.Fingerprint,
        m_osInfo->ComputerName(),
        std::move(os),
        std::move(arch),
        m_osInfo->OsVersion(),
        m_options->AppVersion,
    };
    const auto reply = co_await m_api->CreateDeviceLoginAsync(std::move(request), token);

    if (!reply.PairingCode || reply.PairingCode->empty()) {
        throw BadAnswer("Device-login create response has no pairing code.");
    }
    // The address goes to the browser; anything but a web page (a local file, another program's
    // scheme) is refused here. The text itself is not repeated: its query holds the code.
    if (!reply.ApproveUrl || !BackendAddressPolicy::IsAllowedHttpAddress(*reply.ApproveUrl)) {
        throw BadAnswer("Device-login approve address is not an absolute https address; it is not opened.");
    }
    if (m_logger) {
        m_logger->LogInformation(Norv::Base::EventId{},
                                 "Device-login create succeeded: pairing code issued, expiresAt={ExpiresAt}.",
                                 reply.ExpiresAt);
    }
    // The device id becomes the context's InstallId, which each poll sends along with the code, so
    // polling names the same device that asked for the pairing.
    co_return DeviceLoginContext{*reply.PairingCode, *reply.ApproveUrl, reply.ExpiresAt, identity.DeviceId};
}

// The arguments are taken by value because the coroutine frame must own them across suspensions. A
// missing context surfaces as an exception when the task is awaited.
QCoro::Task<TokenSet> DeviceLoginService::WaitForApprovalAsync(std::optional<DeviceLoginContext> context,
                                                               std::shared_ptr<IDeviceLoginProgress> progress,
                                                               std::stop_token token) {
    if (!context) {
        throw Norv::Base::ArgumentNullException("context");
    }
    Report(progress, DeviceLoginPhase::WaitingForApproval);
    // Empty until the first request, so the first poll goes out without a delay.
    std::optional<std::int64_t> lastRequestAt;
    while (true) {
        if (lastRequestAt) {
            const TimeSpan elapsed = m_clock->GetElapsedTime(*lastRequestAt);
            // The interval runs from the start of one request to the start of the next. If it were
            // 2 s and a request took 0.5 s, the wait would be 1.5 s; a request longer than the
            // interval is followed at once.
            if (elapsed < MinimumPollInterval) {
                co_await Http::DelayAsync(*m_clock, MinimumPollInterval - elapsed, token);
            }
        }
        Norv::Base::ThrowIfCancellationRequested(token);
        // Checked after the delay and before each request, so no poll starts at or after the
        // expiry time.
        if (m_clock->GetUtcNow() >= context->ExpiresAt) {
            Report(progress, DeviceLoginPhase::Expired);
            throw DeviceLoginExpiredException("Pairing code expired before approval.");
        }

        lastRequestAt = m_clock->GetTimestamp();
        std::optional<Http::Dtos::DeviceLoginStatusResponse> status;
        bool notFound = false;
        try {
            status = co_await m_api->PollDeviceLoginStatusAsync(context->PairingCode, context->InstallId, token);
        } catch (const Http::DeviceLoginException& error) {
            // An unknown code is handled below as an expired pairing. Other API errors go to the
            // caller unchanged.
            if (error.ErrorCode() != NotFoundCode) {
                throw;
            }
            notFound = true;
        } catch (const Norv::Base::TimeoutException&) {
            // The HTTP client gave up on this request; the pairing may still be pending.
            Norv::Base::ThrowIfCancellationRequested(token);
        } catch (const Norv::Base::OperationCanceledException&) {
            // Only a stop requested by the caller ends the wait. Any other cancellation leaves
            // status empty, and the loop polls again, as after a timeout.
            if (token.stop_requested()) {
                throw;
            }
        }
        if (notFound) {
            Report(progress, DeviceLoginPhase::Expired);
            throw DeviceLoginExpiredException("Pairing code is no longer recognized.");
        }
        if (!status) {
            continue;
        }

        // A missing status matches none of the names below and ends as unknown, with empty quotes
        // in the message.
        const std::string text = status->Status.value_or("");
        if (status->Status == "PENDING") {
            Report(progress, DeviceLoginPhase::WaitingForApproval);
            continue;
        }
        if (status->Status == "APPROVED") {
            // No phase is reported on this path; the caller learns of the approval from the
            // returned tokens.
            co_return co_await OnApprovedAsync(std::move(*status), token);
        }
        if (status->Status == "EXPIRED") {
            Report(progress, DeviceLoginPhase::Expired);
            throw DeviceLoginExpiredException("Pairing code expired.");
        }
        if (status->Status == "CANCELLED") {
            Report(progress, DeviceLoginPhase::Cancelled);
            throw DeviceLoginCancelledException("Pairing was cancelled by the user.");
        }
        Report(progress, DeviceLoginPhase::Failed);
        throw BadAnswer("Unknown device-login status '" + text + "'.");
    }
}

// Checks the approved answer, turns lifetimes into expiry times and stores the result. Missing
// subject ids become empty strings and are not errors.
QCoro::Task<TokenSet> DeviceLoginService::OnApprovedAsync(Http::Dtos::DeviceLoginStatusResponse status,
                                                          std::stop_token token) {
    // Only presence counts: an empty token is the backend's business.
    if (!status.AccessToken || !status.AccessExpiresIn || !status.RefreshToken || !status.RefreshExpiresIn ||
        !status.Session) {
        throw BadAnswer("APPROVED status is missing token / session payload.");
    }
    // One reading serves both expiry times, so they count from the same moment: at 10:00:00 a
    // lifetime of 900 seconds gives 10:15:00.
    const Norv::Base::Instant now = m_clock->GetUtcNow();
    const auto& session = *status.Session;
    TokenSet tokens{
        *status.AccessToken,
        now + TimeSpan::FromSeconds(*status.AccessExpiresIn),
        *status.RefreshToken,
        now + TimeSpan::FromSeconds(*status.RefreshExpiresIn),
        session.SubjectId.value_or(""),
        session.UserSubjectId.value_or(""),
        session.DeviceSubjectId.value_or(""),
    };
    // Last check before anything is stored: a stop seen here leaves the token store untouched.
    Norv::Base::ThrowIfCancellationRequested(token);
    // If saving fails, the exception leaves here and the caller gets no tokens.
    co_await m_tokenStore->SaveAsync(tokens, token);
    co_return tokens;
}

} // namespace Norv::Vorerev::Auth::Identity
