#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"
#include "Norv/Vorerev/Auth/Http/RetryPolicy.h"

#include <functional>
#include <memory>
#include <optional>

namespace Norv::Vorerev::Auth::Http {

// Resends a request after a transport failure (HttpRequestException) or a reply of 408 or 500
// and above, waiting on the clock between sends; a reply's Retry-After (seconds or HTTP date)
// replaces the computed wait. A stopped token ends the call at once and is never retried. When
// the retries are spent the last outcome, reply or failure, goes to the caller. A single-use
// request (AuthHttpOptions::SingleUse) is resent only after a failure that proves it never left.
class RetryHttpHandler : public DelegatingHandler {
public:
    // random: uniform in [0, 1) for the jitter; absent, a shared generator.
    RetryHttpHandler(std::shared_ptr<Norv::Base::ITimeProvider> clock, RetryPolicy policy = {},
                     std::shared_ptr<Norv::Base::ILogger> logger = nullptr, std::function<double()> random = {});

    QCoro::Task<HttpResponse> SendAsync(HttpRequest request, std::stop_token token) override;

    const RetryPolicy& Policy() const noexcept { return m_policy; }

    // The wait before retry number `retry` (0 = before the second send), jitter applied.
    Norv::Base::TimeSpan ComputeDelay(int retry) const;

    // Delay named by a Retry-After value at `now`: delta seconds or an HTTP date (a date in the
    // past gives zero); nothing for a value that is neither.
    static std::optional<Norv::Base::TimeSpan> ParseRetryAfter(const QByteArray& value, Norv::Base::Instant now);

private:
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    RetryPolicy m_policy;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::function<double()> m_random;
};

} // namespace Norv::Vorerev::Auth::Http
