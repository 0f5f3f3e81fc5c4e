/*
 * Assembles the handler chain behind BackendHttpClient: the optional authorizing handler
 * outermost, then retry, then the transport, which defaults to NetworkHttpHandler.
 */
#include "Norv/Vorerev/Auth/Http/PublicApiPipeline.h"

#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"
#include "Norv/Vorerev/Auth/Http/RetryHttpHandler.h"

namespace Norv::Vorerev::Auth::Http {

std::shared_ptr<BackendHttpClient> PublicApiPipeline::Build(const AuthOptions& options,
                                                            std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                                            std::shared_ptr<DelegatingHandler> authorizing,
                                                            std::shared_ptr<Norv::Base::ILoggerFactory> loggers,
                                                            std::shared_ptr<HttpMessageHandler> transport,
                                                            RetryPolicy policy, std::function<double()> random) {
    if (!transport) {
        transport = std::make_shared<NetworkHttpHandler>();
    }
    // The clock is copied here because the client at the end takes it too.
    auto retry = std::make_shared<RetryHttpHandler>(
        clock, std::move(policy),
        loggers ? loggers->CreateLogger("Norv.Vorerev.Auth.Http.RetryHttpHandler") : nullptr, std::move(random));
    retry->SetInnerHandler(std::move(transport));
    std::shared_ptr<HttpMessageHandler> outermost = retry;
    // Authorization wraps retry, so a request repeated after a token refresh gets a fresh set of
    // retries. Without this handler, requests go straight to retry and no bearer token is attached
    // by the chain.
    if (authorizing) {
        authorizing->SetInnerHandler(retry);
        outermost = authorizing;
    }
    const QUrl base(QString::fromStdString(options.PublicApiBaseUri.ToString()));
    return std::make_shared<BackendHttpClient>(std::move(outermost), base, options.HttpTimeout, std::move(clock));
}

} // namespace Norv::Vorerev::Auth::Http
