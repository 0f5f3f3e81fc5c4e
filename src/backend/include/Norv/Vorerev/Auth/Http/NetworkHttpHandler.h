#pragma once

#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"

#include <memory>

class QNetworkAccessManager;

namespace Norv::Vorerev::Auth::Http {

// The network end of the pipeline, over Qt Network. Belongs to the thread that made it.
// Redirects are never followed (a 3xx comes back as the reply, so a bearer token never goes to
// another host); TLS peer verification is always on and TLS errors are never ignored; header
// values with control characters are refused (ArgumentException "request") before anything is
// sent. A reply with an HTTP status is a reply whatever the status; no status is an
// HttpRequestException whose message names the method and the address without its query.
class NetworkHttpHandler : public HttpMessageHandler {
public:
    NetworkHttpHandler();
    ~NetworkHttpHandler() override;

    QCoro::Task<HttpResponse> SendAsync(HttpRequest request, std::stop_token token) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace Norv::Vorerev::Auth::Http
