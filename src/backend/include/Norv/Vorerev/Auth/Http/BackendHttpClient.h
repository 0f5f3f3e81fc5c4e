#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"

#include <QUrl>

#include <memory>
#include <stop_token>

namespace Norv::Vorerev::Auth::Http {

// The backend API's HTTP client: resolves each request's relative address against the base
// address and bounds the whole exchange (every handler, retry and wait) by one time-out on the
// clock. The time-out ends the call with TimeoutException; the caller's own stop with
// OperationCanceledException. A request may carry a time-out of its own in place of the client's.
class BackendHttpClient {
public:
    // ArgumentException "baseAddress" for an address that is not https and not a loopback http one.
    BackendHttpClient(std::shared_ptr<HttpMessageHandler> handler, QUrl baseAddress, Norv::Base::TimeSpan timeout,
                      std::shared_ptr<Norv::Base::ITimeProvider> clock);

    QCoro::Task<HttpResponse> SendAsync(HttpRequest request, std::stop_token token);

    const QUrl& BaseAddress() const noexcept { return m_baseAddress; }
    Norv::Base::TimeSpan Timeout() const noexcept { return m_timeout; }

private:
    std::shared_ptr<HttpMessageHandler> m_handler;
    QUrl m_baseAddress;
    Norv::Base::TimeSpan m_timeout;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
};

} // namespace Norv::Vorerev::Auth::Http
