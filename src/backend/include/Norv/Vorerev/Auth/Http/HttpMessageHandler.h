#pragma once

#include "Norv/Vorerev/Auth/Http/HttpRequest.h"
#include "Norv/Vorerev/Auth/Http/HttpResponse.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

namespace Norv::Vorerev::Auth::Http {

// One stage of the backend client's pipeline. Runs on the thread of the client's event loop.
// A stopped token ends the call with OperationCanceledException; a reply-less failure is
// HttpRequestException.
class HttpMessageHandler {
public:
    virtual ~HttpMessageHandler() = default;
    virtual QCoro::Task<HttpResponse> SendAsync(HttpRequest request, std::stop_token token) = 0;
};

// A stage that passes requests on to the next one.
class DelegatingHandler : public HttpMessageHandler {
public:
    void SetInnerHandler(std::shared_ptr<HttpMessageHandler> inner) { m_inner = std::move(inner); }
    const std::shared_ptr<HttpMessageHandler>& InnerHandler() const noexcept { return m_inner; }

    // Passes the request on unchanged.
    QCoro::Task<HttpResponse> SendAsync(HttpRequest request, std::stop_token token) override;

protected:
    // InvalidOperationException when no inner handler is set.
    HttpMessageHandler& Inner() const;

private:
    std::shared_ptr<HttpMessageHandler> m_inner;
};

} // namespace Norv::Vorerev::Auth::Http
