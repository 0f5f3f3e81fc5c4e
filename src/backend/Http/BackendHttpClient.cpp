/*
 * Sends requests to one backend address through a message handler and puts a time limit on each.
 * The constructor rejects bad arguments up front, so SendAsync can rely on a non-null handler and
 * clock. Each send joins the caller's token to a deadline, then tells the two causes of
 * cancellation apart.
 */
#include "Norv/Vorerev/Auth/Http/BackendHttpClient.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimedStopSource.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"

#include <fmt/format.h>

namespace Norv::Vorerev::Auth::Http {

BackendHttpClient::BackendHttpClient(std::shared_ptr<HttpMessageHandler> handler, QUrl baseAddress,
                                     Norv::Base::TimeSpan timeout, std::shared_ptr<Norv::Base::ITimeProvider> clock)
    : m_handler(std::move(handler)), m_baseAddress(std::move(baseAddress)), m_timeout(timeout), m_clock(std::move(clock)) {
    if (!m_handler) {
        throw Norv::Base::ArgumentNullException("handler");
    }
    if (!m_clock) {
        throw Norv::Base::ArgumentNullException("clock");
    }
    if (!BackendAddressPolicy::IsAllowedHttpAddress(m_baseAddress.toString(QUrl::FullyEncoded).toStdString())) {
        throw Norv::Base::ArgumentException(
            "The backend address must use https unless its host is loopback.", "baseAddress");
    }
    // Zero and negative spans are refused, but the infinite value is exempted explicitly.
    if (m_timeout <= Norv::Base::TimeSpan::Zero() && m_timeout != Norv::Base::InfiniteTimeSpan) {
        throw Norv::Base::ArgumentOutOfRangeException("timeout");
    }
}

QCoro::Task<HttpResponse> BackendHttpClient::SendAsync(HttpRequest request, std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    // Normal URL resolution applies: with a base path of /api/v1, the relative path "me" gives
    // /api/me, while a base of /api/v1/ gives /api/v1/me.
    request.Url = m_baseAddress.resolved(request.Url);
    const Norv::Base::TimeSpan timeout = request.Timeout.value_or(m_timeout);
    Norv::Base::TimedStopSource deadline(*m_clock, timeout, token);
    bool timedOut = false;
    std::optional<HttpResponse> response;
    try {
        response = co_await m_handler->SendAsync(std::move(request), deadline.Token());
    } catch (const Norv::Base::OperationCanceledException&) {
        // A deadline and a caller's stop both surface as the same exception. Unless the deadline
        // itself ran out, the cancellation goes on unchanged.
        if (!deadline.TimedOut()) {
            throw;
        }
        timedOut = true;
    }
    if (timedOut) {
        throw Norv::Base::TimeoutException(fmt::format(
            "The request was canceled due to the configured time-out of {} seconds elapsing.",
            timeout.Ticks() / Norv::Base::TimeSpan::TicksPerSecond));
    }
    co_return std::move(*response);
}

} // namespace Norv::Vorerev::Auth::Http
