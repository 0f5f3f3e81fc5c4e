/*
 * Checks the settings of the auth module from three sides: their defaults and binding from
 * configuration, the address rule as the HTTP client enforces it, and the registration in a
 * service collection. Binding quietly keeps the default when an address is refused, whereas the
 * client's constructor throws. The last test resolves the client from the container and sends a
 * request to the local backend, which shows that options, clock and bearer factory are really
 * wired together.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/AuthServiceCollectionExtensions.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"
#include "Norv/Vorerev/Auth/Http/AuthorizingHandlerFactory.h"
#include "Norv/Vorerev/Auth/Http/BackendHttpClient.h"
#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth {
namespace {

using Norv::Base::Configuration;
using Norv::Base::TimeSpan;

// Pins each default by value, so changing one in the module has to be repeated here on purpose.
TEST(AuthOptions, DefaultsAreTheModuleSettings) {
    const AuthOptions options;
    EXPECT_EQ(options.PublicApiBaseUri.ToString(), "http://127.0.0.1:8081/");
    EXPECT_EQ(options.WsBaseUri.ToString(), "ws://127.0.0.1:8082/ws/desktop");
    EXPECT_EQ(options.AppVersion, "0.1.0");
    EXPECT_EQ(options.ClientName, "NORV Vorerev Desktop");
    EXPECT_EQ(options.TokenVaultKey, "auth.tokens");
    EXPECT_EQ(options.OutboxCapacity, 256);
    EXPECT_EQ(options.MissedPongCloseAfter, 2);
    EXPECT_EQ(options.ReconnectStormThreshold, 10);
    EXPECT_EQ(options.HttpTimeout, TimeSpan::FromSeconds(30));
    EXPECT_EQ(options.ReconnectMinDelay, TimeSpan::FromSeconds(1));
    EXPECT_EQ(options.ReconnectMaxDelay, TimeSpan::FromSeconds(30));
    EXPECT_EQ(options.LockAfterReconnecting, TimeSpan::FromSeconds(180));
    EXPECT_EQ(options.HeartbeatInterval, TimeSpan::FromSeconds(15));
}

TEST(AuthOptions, AddressesBindOnlyWhenAbsoluteAndSafe) {
    struct Case {
        const char* Key;
        const char* Value;
        const char* Expected;  // nullptr: the default stays
    };
    const Case cases[] = {
        {"PublicApiBaseUri", "https://api.example.com/", "https://api.example.com/"},
        {"PublicApiBaseUri", "http://127.0.0.1:9000/", "http://127.0.0.1:9000/"},
        {"PublicApiBaseUri", "http://127.8.9.10:9000/", "http://127.8.9.10:9000/"},
        {"PublicApiBaseUri", "HTTP://LOCALHOST:9000/", "HTTP://LOCALHOST:9000/"},
        {"PublicApiBaseUri", "http://[::1]:9000/", "http://[::1]:9000/"},
        {"PublicApiBaseUri", "http://api.example.com/", nullptr},
        {"PublicApiBaseUri", "http://127.0.0.1.example.com/", nullptr},
        {"PublicApiBaseUri", "wss://api.example.com/", nullptr},
        {"PublicApiBaseUri", "ftp://127.0.0.1/", nullptr},
        {"PublicApiBaseUri", "api.example.com", nullptr},
        {"PublicApiBaseUri", "", nullptr},
        {"WsBaseUri", "wss://api.example.com/ws/desktop", "wss://api.example.com/ws/desktop"},
        {"WsBaseUri", "ws://127.0.0.1:3000/ws/desktop", "ws://127.0.0.1:3000/ws/desktop"},
        {"WsBaseUri", "ws://10.0.0.1/ws/desktop", nullptr},
        {"WsBaseUri", "https://api.example.com/ws", nullptr},
        {"WsBaseUri", "not a uri", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " = " + c.Value);
        // Fresh options for each case, so a refused value shows the default and not the address
        // bound by the case before.
        AuthOptions options;
        // The colon separates section and key: "Auth:WsBaseUri" is read as WsBaseUri within the
        // section Auth.
        const std::string path = std::string("Auth:") + c.Key;
        options.Bind(Configuration::FromValues({{path, c.Value}}).GetSection("Auth"));
        const bool isApi = std::string_view(c.Key) == "PublicApiBaseUri";
        const std::string actual = isApi ? options.PublicApiBaseUri.ToString() : options.WsBaseUri.ToString();
        const std::string fallback =
            isApi ? AuthOptions::DefaultPublicApiBaseUri().ToString() : AuthOptions::DefaultWsBaseUri().ToString();
        EXPECT_EQ(actual, c.Expected ? std::string(c.Expected) : fallback);
    }
}

TEST(AuthOptions, HttpClientRefusesAPlainAddressOffThisMachine) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    auto transport = std::make_shared<Http::NetworkHttpHandler>();
    // Caught by hand and not with EXPECT_THROW, because the name of the refused parameter is
    // checked too.
    try {
        Http::BackendHttpClient client(transport, QUrl("http://api.example.com/"), TimeSpan::FromSeconds(30), clock);
        FAIL() << "a plain http address off this machine was accepted";
    } catch (const Norv::Base::ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), "baseAddress");
    }
    // Only the construction is tested; no request is sent, so nothing has to listen at either
    // address.
    EXPECT_NO_THROW(Http::BackendHttpClient(transport, QUrl("https://api.example.com/"), TimeSpan::FromSeconds(30), clock));
    EXPECT_NO_THROW(Http::BackendHttpClient(transport, QUrl("http://127.0.0.1:1/"), TimeSpan::FromSeconds(30), clock));
}

using AddAuthModuleTest = Testing::BackendFixture;

TEST_F(AddAuthModuleTest, RegistersTheClientOverTheFullPipelineAndKeepsEarlierRegistrations) {
    auto options = std::make_shared<AuthOptions>();
    options->PublicApiBaseUri = Core::AbsoluteUri::Parse(Server.BaseUrl());
    // Counts the factory's runs; the lambda below holds it and the bearer by reference, so both
    // must outlive the use of the provider.
    int created = 0;
    auto bearer = std::make_shared<Testing::StaticBearerHandler>();
    bearer->Token = "token-from-factory";
    Norv::Base::ServiceCollection services;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(Clock);
    // The factory puts a known bearer stage into the pipeline, whose token can then be recognised
    // in the request the server records.
    services.AddSingletonInstance<Http::AuthorizingHandlerFactory>(std::make_shared<Http::AuthorizingHandlerFactory>(
        Http::AuthorizingHandlerFactory{[&](Norv::Base::ServiceProvider&) {
            ++created;
            return bearer;
        }}));
    AddAuthModule(services, options);
    auto provider = services.BuildServiceProvider();
    // Compares pointers: the container hands out the very instance that was passed in, not a copy.
    EXPECT_EQ(provider->GetRequiredService<AuthOptions>(), options);
    auto client = provider->GetRequiredService<Http::IPublicApiClient>();
    // Resolving the client has run the factory once, before any request was sent.
    EXPECT_EQ(created, 1);

    // The reply has to be scripted before the call, as the server answers while Await runs the
    // event loop.
    Server.Script("GET", "/v1/me", Tools::Backend::ScriptedReply::Json(200, R"({"subjectId":"u"})"));
    EXPECT_EQ(Testing::Await(client->GetMeAsync({})).SubjectId, "u");
    // The fixture's own bearer has an empty token, so this header can only come from the factory's
    // handler.
    EXPECT_EQ(LastRequest().Header("Authorization"), QByteArray("Bearer token-from-factory"));

    // A second module call and an earlier client registration both leave the first in place.
    Norv::Base::ServiceCollection again;
    again.AddSingletonInstance<Norv::Base::ITimeProvider>(Clock);
    auto earlier = std::make_shared<AuthOptions>();
    again.AddSingletonInstance<AuthOptions>(earlier);
    AddAuthModule(again, options);
    AddAuthModule(again, std::make_shared<AuthOptions>());
    // Three option objects were offered and the first one registered wins. Only the options are
    // resolved here, so this collection gets by without a bearer factory.
    EXPECT_EQ(again.BuildServiceProvider()->GetRequiredService<AuthOptions>(), earlier);
    // Null options are refused even though the collection already holds options that would be
    // kept.
    EXPECT_THROW(AddAuthModule(again, nullptr), Norv::Base::ArgumentNullException);
}

} // namespace
} // namespace Norv::Vorerev::Auth
