#pragma once

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/Http/BackendHttpClient.h"
#include "Norv/Vorerev/Auth/Http/RetryPolicy.h"

#include <functional>
#include <memory>

namespace Norv::Vorerev::Auth::Http {

// Builds the backend client's HTTP client: outermost the authorising stage (when given), then
// the retry stage, then the network (or the given transport); base address PublicApiBaseUri,
// time-out HttpTimeout.
struct PublicApiPipeline {
    static std::shared_ptr<BackendHttpClient> Build(const AuthOptions& options,
                                                    std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                                    std::shared_ptr<DelegatingHandler> authorizing = nullptr,
                                                    std::shared_ptr<Norv::Base::ILoggerFactory> loggers = nullptr,
                                                    std::shared_ptr<HttpMessageHandler> transport = nullptr,
                                                    RetryPolicy policy = {}, std::function<double()> random = {});
};

} // namespace Norv::Vorerev::Auth::Http
