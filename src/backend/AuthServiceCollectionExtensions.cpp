#include "Norv/Vorerev/Auth/AuthServiceCollectionExtensions.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Vorerev/Auth/Http/AuthorizingHandlerFactory.h"
#include "Norv/Vorerev/Auth/Http/PublicApiClient.h"
#include "Norv/Vorerev/Auth/Http/PublicApiPipeline.h"

namespace Norv::Vorerev::Auth {

using Norv::Base::ServiceProvider;

Norv::Base::ServiceCollection& AddAuthModule(Norv::Base::ServiceCollection& services,
                                             std::shared_ptr<AuthOptions> options) {
    if (!options) {
        throw Norv::Base::ArgumentNullException("options");
    }
    services.TryAddSingletonInstance<AuthOptions>(options);
    services.TryAddSingleton<Http::IPublicApiClient>([](ServiceProvider& provider) {
        auto authOptions = provider.GetRequiredService<AuthOptions>();
        auto clock = provider.GetRequiredService<Norv::Base::ITimeProvider>();
        std::shared_ptr<Http::DelegatingHandler> authorizing;
        if (auto factory = provider.GetService<Http::AuthorizingHandlerFactory>(); factory && factory->Create) {
            authorizing = factory->Create(provider);
        }
        auto http = Http::PublicApiPipeline::Build(*authOptions, std::move(clock), std::move(authorizing),
                                                   provider.GetService<Norv::Base::ILoggerFactory>());
        return std::make_shared<Http::PublicApiClient>(std::move(http));
    });
    return services;
}

} // namespace Norv::Vorerev::Auth
