/*
 * Checks the HTTP stage that puts the stored access token on requests and, when the backend
 * answers 401 with the code auth.token-expired, refreshes the tokens and sends the request once
 * more. A typical test signs in, scripts the backend's next answer, makes a call and then compares
 * the requests the server recorded with the token store. Other tests cover what must not lead to a
 * refresh, calls that expire together, and refreshes that fail. The last test builds the same
 * pipeline from the service container instead of by hand.
 */
#include "TokenTestSupport.h"

#include "Norv/Base/LogLevel.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Auth/AuthServiceCollectionExtensions.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/AuthorizingHandlerFactory.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceIdentityProvider.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginService.h"
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedDispatcher.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/ICreditBalanceMirror.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/IWebSocketTransportFactory.h"
#include "Norv/Vorerev/Auth/Ws/NoOpDiagnosticReporter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Norv::Vorerev::Auth::Http {
namespace {

using Identity::TokenSet;
using Norv::Base::TimeSpan;
using Tools::Backend::ScriptedReply;

class RefreshingHandlerTest : public Testing::TokenFlowFixture {
protected:
    int MeCalls() const { return Server.CountOf("GET", "/v1/me"); }
    // Reads the store at the moment of the call, so after a refresh it gives the new token. A
    // token set must be stored, since the result is dereferenced unchecked.
    std::string CurrentBearer() { return "Bearer " + Stored()->AccessToken; }

    std::exception_ptr FailureOfGetMe() {
        try {
            Testing::Await(Client->GetMeAsync({}));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(RefreshingHandlerTest, AuthorisedRequestsCarryTheStoredTokenAndAnonymousOnesNone) {
    // Nothing stored: no header; the backend's refusal is not a reason to refresh.
    try {
        Testing::Await(Client->GetMeAsync({}));
        FAIL() << "no failure";
    } catch (const AuthSessionException& error) {
        // The code here is auth.token-invalid and not auth.token-expired, so the refusal goes
        // straight to the caller as a demand to log in.
        EXPECT_EQ(error.ErrorCode(), "auth.token-invalid");
        EXPECT_TRUE(error.RequiresLogin());
    }
    EXPECT_EQ(BearerOf(RequestsTo("GET", "/v1/me").back()), "<none>");
    EXPECT_EQ(RefreshCalls(), 0);

    const auto tokens = SignIn(TimeSpan::FromMinutes(10));
    EXPECT_EQ(Testing::Await(Client->GetMeAsync({})).SubjectId, tokens.UserSubjectId);
    EXPECT_EQ(BearerOf(RequestsTo("GET", "/v1/me").back()), "Bearer " + tokens.AccessToken);

    Testing::Await(Client->CheckVersionAsync("linux", "x64", "0.1.0", {}));
    EXPECT_EQ(BearerOf(RequestsTo("GET", "/v1/desktop/version/check").back()), "<none>");

    // An anonymous request never carries a bearer token, even one a caller put there.
    HttpRequest request;
    request.Url = QUrl("/v1/desktop/version/check?os=linux&arch=x64&current=0.1.0");
    request.SetHeader("Authorization", "Bearer leaked");
    request.SetOption(AuthHttpOptions::SkipAuthorization, true);
    Testing::Await(Http->SendAsync(request, {}));
    EXPECT_EQ(BearerOf(RequestsTo("GET", "/v1/desktop/version/check").back()), "<none>");

    // The option with the value false means authorised.
    request.SetOption(AuthHttpOptions::SkipAuthorization, false);
    request.Url = QUrl("/v1/me");
    Testing::Await(Http->SendAsync(request, {}));
    // The test never takes "Bearer leaked" off the request, so this also shows the stored token
    // replacing a header that the caller had set.
    EXPECT_EQ(BearerOf(RequestsTo("GET", "/v1/me").back()), "Bearer " + tokens.AccessToken);
}

TEST_F(RefreshingHandlerTest, AnAnonymousRequestIsNeverRefreshed) {
    SignIn(TimeSpan::FromSeconds(5));
    // For an authorised request this very answer would start a refresh, and the stored set holds a
    // refresh token; only the anonymous option keeps it from happening.
    Server.Script("GET", "/v1/desktop/version/check",
                  ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("Expired.")));
    try {
        Testing::Await(Client->CheckVersionAsync("linux", "x64", "0.1.0", {}));
        FAIL() << "no failure";
    } catch (const AuthSessionException& error) {
        EXPECT_TRUE(error.IsTokenExpired());
    }
    EXPECT_EQ(RefreshCalls(), 0);
    // A single send shows that the request was not repeated either.
    EXPECT_EQ(Server.CountOf("GET", "/v1/desktop/version/check"), 1);
}

TEST_F(RefreshingHandlerTest, TokenExpiredRefreshesOnceAndResendsWithTheNewToken) {
    // The code alone decides: it counts in a bare error, inside the success/data wrapper, and
    // without a message.
    const QByteArray triggers[] = {
        R"({"code":"auth.token-expired","message":"Access token expired."})",
        R"({"success":false,"data":null,"code":"auth.token-expired","message":"Access token expired."})",
        R"({"code":"auth.token-expired"})",
    };
    for (const auto& body : triggers) {
        SCOPED_TRACE(body.toStdString());
        // Requests and log are emptied so that the counts and the log check below see this round
        // only.
        Server.ClearRequests();
        Logger->Clear();
        const auto before = SignIn(TimeSpan::FromSeconds(10));
        // The script covers one answer. The resend gets the backend's normal reply, which is why
        // the call succeeds in the end.
        Server.Script("GET", "/v1/me", ScriptedReply::Json(401, body));
        EXPECT_EQ(Testing::Await(Client->GetMeAsync({})).SubjectId, before.UserSubjectId);
        EXPECT_EQ(RefreshCalls(), 1);
        const auto sends = RequestsTo("GET", "/v1/me");
        ASSERT_EQ(sends.size(), 2U);
        EXPECT_EQ(BearerOf(sends[0]), "Bearer " + before.AccessToken);
        // The store is read after the call, so this ties the resend to the set that the refresh
        // saved.
        EXPECT_EQ(BearerOf(sends[1]), CurrentBearer());
        EXPECT_NE(BearerOf(sends[1]), BearerOf(sends[0]));
        EXPECT_TRUE(Logger->HasMessage(Norv::Base::LogLevel::Information,
                                       "401 auth.token-expired on GET " + Server.BaseUrl() +
                                           "v1/me; refreshing and retrying once."));
    }
}

TEST_F(RefreshingHandlerTest, OtherRefusalsComeBackUnchangedAndReadable) {
    struct Case {
        ScriptedReply Reply;
        std::optional<std::string> Code;
    };
    // Each case misses the trigger in one way: another code, the same code in capitals, a status
    // other than 401, or a body from which no code can be read because it is empty, HTML, a list,
    // or has a number as its code.
    const Case cases[] = {
        {ScriptedReply::Error(401, std::string("auth.token-invalid"), std::string("Bad.")), "auth.token-invalid"},
        {ScriptedReply::Error(401, std::string("auth.session-kicked"), std::string("Kicked.")), "auth.session-kicked"},
        {ScriptedReply::Error(401, std::string("AUTH.TOKEN-EXPIRED"), std::string("Case.")), "AUTH.TOKEN-EXPIRED"},
        {ScriptedReply::Error(403, std::string("auth.token-expired"), std::string("Not 401.")), "auth.token-expired"},
        {ScriptedReply::Json(401, ""), std::nullopt},
        {ScriptedReply::Text(401, "<html>no</html>"), std::nullopt},
        {ScriptedReply::Json(401, R"(["auth.token-expired"])"), std::nullopt},
        {ScriptedReply::Json(401, R"({"code":5})"), std::nullopt},
        {ScriptedReply::Error(500, std::string("auth.token-expired"), std::string("Server.")), "auth.token-expired"},
    };
    // One sign-in serves all the cases, because none of them may refresh or clear the stored set.
    SignIn(TimeSpan::FromSeconds(5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply.Status);
        SCOPED_TRACE(c.Reply.Body.toStdString());
        Server.ClearRequests();
        // A 500 goes through the retries inside this stage: let it answer the same each time.
        Server.Script("GET", "/v1/me", c.Reply, c.Reply.Status == 500 ? 4 : 1);
        // Kept as a task and not awaited at once, because for the 500 the test itself has to move
        // the clock through the retry waits.
        auto task = Client->GetMeAsync({});
        if (c.Reply.Status == 500) {
            for (int wait = 0; wait < 3; ++wait) {
                // Four scripted answers make one send and three retries, hence three waits. The
                // second active timer tells that a wait has started and the clock may move.
                ASSERT_TRUE(Testing::PumpUntil([&] { return Clock->ActiveTimersCount() == 2; }));
                Clock->Advance(TimeSpan::FromSeconds(2));
            }
        }
        try {
            Testing::Await(task);
            FAIL() << "no failure";
        } catch (const AuthApiException& error) {
            EXPECT_EQ(error.StatusCode(), c.Reply.Status);
            // The stage has to look into the body to find the code, and must still leave it whole
            // for the client, which reads the code again.
            EXPECT_EQ(error.ErrorCode(), c.Code) << "the client still read the body";
        }
        EXPECT_EQ(RefreshCalls(), 0);
    }
}

TEST_F(RefreshingHandlerTest, ASecondTokenExpiredIsNotRefreshedAgain) {
    SignIn(TimeSpan::FromSeconds(5));
    // Two scripted answers: the first refuses the original send, the second refuses the resend
    // that already carries the new token.
    Server.Script("GET", "/v1/me", ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("Again.")),
                  2);
    try {
        Testing::Await(Client->GetMeAsync({}));
        FAIL() << "no failure";
    } catch (const AuthSessionException& error) {
        EXPECT_TRUE(error.IsTokenExpired());
        // The caller gets the refusal of the resend. Refreshing on it again could go on without
        // end against a server that keeps calling tokens expired.
        EXPECT_STREQ(error.what(), "Again.");
    }
    EXPECT_EQ(RefreshCalls(), 1);
    EXPECT_EQ(MeCalls(), 2);
}

TEST_F(RefreshingHandlerTest, TheResentRequestCarriesTheSameBodyAndHeaders) {
    const auto before = SignIn(TimeSpan::FromSeconds(5));
    // Replies scripted for the same path are used in order: the 401 answers the first send and the
    // 200 answers the resend.
    Server.Script("POST", "/v1/custom", ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("x")));
    Server.Script("POST", "/v1/custom", ScriptedReply::Json(200, R"({"ok":true})"));
    HttpRequest request;
    request.Method = "POST";
    request.Url = QUrl("/v1/custom");
    request.Content = QByteArray(R"({"amount":"12.50","note":"caf\u00e9"})");
    request.SetHeader("Content-Type", "application/json; charset=utf-8");
    request.SetHeader("X-Trace", "trace-7");
    const auto response = Testing::Await(Http->SendAsync(request, {}));
    EXPECT_EQ(response.StatusCode, 200);

    const auto sends = RequestsTo("POST", "/v1/custom");
    ASSERT_EQ(sends.size(), 2U);
    EXPECT_EQ(sends[1].Body, *request.Content);
    EXPECT_EQ(sends[0].Body, sends[1].Body);
    for (const QByteArray name : {"Content-Type", "X-Trace", "Content-Length"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(sends[1].Header(name), sends[0].Header(name));
        // Two missing headers would also compare equal, so their presence is checked separately.
        EXPECT_TRUE(sends[1].Header(name));
    }
    EXPECT_EQ(BearerOf(sends[0]), "Bearer " + before.AccessToken);
    EXPECT_EQ(BearerOf(sends[1]), CurrentBearer());
}

TEST_F(RefreshingHandlerTest, FiveConcurrentExpiriesShareOneRefresh) {
    // The server's own clock expires the token, so every first send is refused whatever order the
    // five arrive in, and every resend with the refreshed token is served.
    Server.SetAccessTokenLifetime(TimeSpan::Zero());
    SignIn(TimeSpan::FromMinutes(10));
    // The order matters: the token from the sign-in above keeps its zero lifetime, while the one
    // issued by the refresh is valid for 15 minutes. Without this line the resends would be
    // refused too.
    Server.SetAccessTokenLifetime(TimeSpan::FromMinutes(15));
    std::vector<QCoro::Task<Dtos::MeView>> calls;
    // QCoro tasks start running when they are called, so all five calls are under way before the
    // first one is awaited.
    for (int i = 0; i < 5; ++i) {
        calls.push_back(Client->GetMeAsync({}));
    }
    for (auto& call : calls) {
        EXPECT_FALSE(Testing::Await(call).SubjectId.value_or("").empty());
    }
    EXPECT_EQ(RefreshCalls(), 1);
    const auto sends = RequestsTo("GET", "/v1/me");
    // Five refused sends and five resends. With a single refresh there is just one new token, and
    // all five resends must carry it.
    ASSERT_EQ(sends.size(), 10U);
    int resentWithNewToken = 0;
    for (const auto& send : sends) {
        if (BearerOf(send) == CurrentBearer()) ++resentWithNewToken;
    }
    EXPECT_EQ(resentWithNewToken, 5);
}

TEST_F(RefreshingHandlerTest, ATokenTheServerCallsExpiredIsReplacedEvenWhenTheLocalClockDisagrees) {
    // The client's clock says ten more minutes; the server's says expired.
    const auto before = SignIn(TimeSpan::FromMinutes(10));
    // The refresher cannot rely on the stored expiry here: by the local clock the token is still
    // good, and handing it back unchanged would only bring the same refusal.
    Server.Script("GET", "/v1/me", ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("x")));
    EXPECT_EQ(Testing::Await(Client->GetMeAsync({})).SubjectId, before.UserSubjectId);
    EXPECT_EQ(RefreshCalls(), 1);
    const auto sends = RequestsTo("GET", "/v1/me");
    ASSERT_EQ(sends.size(), 2U);
    EXPECT_NE(BearerOf(sends[1]), "Bearer " + before.AccessToken);
    EXPECT_EQ(BearerOf(sends[1]), CurrentBearer());
}

TEST_F(RefreshingHandlerTest, AFailedRefreshReachesTheCaller) {
    // Nothing stored: the refresher's own error comes out.
    Server.Script("GET", "/v1/me", ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("x")));
    try {
        Testing::Await(Client->GetMeAsync({}));
        FAIL() << "no failure";
    } catch (const AuthApiException& error) {
        EXPECT_EQ(error.ErrorCode(), "auth.refresh-invalid");
        EXPECT_STREQ(error.what(), "No refresh token is persisted; the user must log in again.");
    }
    // The request is not sent again when there is no new token to send it with.
    EXPECT_EQ(MeCalls(), 1);

    // The session is over: the store is cleared and the backend's refusal comes out.
    SignIn(TimeSpan::FromSeconds(5));
    Server.Script("GET", "/v1/me", ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("x")));
    // Two answers are scripted in turn: the call is refused as expired, and then the refresh
    // itself is refused, which ends the session.
    Server.Script("POST", "/v1/auth/refresh",
                  ScriptedReply::Error(401, std::string("auth.session-revoked"), std::string("Revoked.")));
    try {
        Testing::Await(Client->GetMeAsync({}));
        FAIL() << "no failure";
    } catch (const AuthSessionException& error) {
        EXPECT_EQ(error.ErrorCode(), "auth.session-revoked");
    }
    EXPECT_FALSE(Stored());
    // The count runs over both halves of the test, one send in each, so neither failed refresh led
    // to a resend.
    EXPECT_EQ(MeCalls(), 2);
}

// The module's registrations put the same stages together from the container.
TEST(AuthModuleTokenRegistrations, TheContainerBuildsTheRefreshingPipelineLazily) {
    Norv::Testing::TempDir data("norv-auth-module");
    // Set before the container is built, so that the module's token database lands in the
    // temporary directory, where the test looks for it further down.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", data.Path().c_str(), 1), 0);
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 1, 10));
    Tools::Backend::LocalBackendServer server(clock);
    ASSERT_TRUE(server.Listen(0));
    auto options = std::make_shared<AuthOptions>();
    options->PublicApiBaseUri = Core::AbsoluteUri::Parse(server.BaseUrl());

    Norv::Base::ServiceCollection services;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(clock);
    services.AddSingletonInstance<Norv::Vorerev::Credentials::ICredentialVault>(std::make_shared<Testing::FakeVault>());
    // Clock, vault and reporter go in before the module adds its own services; the reporter is
    // looked up later to show that the module did not replace it.
    auto reporter = std::make_shared<Testing::RecordingReporter>();
    services.AddSingletonInstance<Ws::IDiagnosticReporter>(reporter);
    AddAuthModule(services, options);
    auto provider = services.BuildServiceProvider();

    EXPECT_EQ(provider->GetRequiredService<Ws::IDiagnosticReporter>(), reporter) << "an earlier registration stays";
    auto store = provider->GetRequiredService<State::ITokenStore>();
    auto refresher = provider->GetRequiredService<ITokenRefresher>();
    ASSERT_TRUE(refresher);
    // The refresher needs the client to send its request, and the client's pipeline needs the
    // refresher. Resolving both at once would go round in a circle, so the refresher must put the
    // client off; the count rising at the next request shows that no client existed yet.
    const auto createdBeforeClient = provider->CreatedCount();
    auto client = provider->GetRequiredService<IPublicApiClient>();
    EXPECT_GT(provider->CreatedCount(), createdBeforeClient) << "the refresher did not resolve the client";
    ASSERT_TRUE(provider->GetRequiredService<Identity::IDeviceIdentityProvider>());

    const auto session = server.IssueSession();
    // The access expiry is taken from the manual clock plus five seconds and not from the server's
    // record, so the client sees a token close to its end.
    Testing::Await(store->SaveAsync(TokenSet{session.AccessToken, clock->GetUtcNow() + TimeSpan::FromSeconds(5),
                                             session.RefreshToken, session.RefreshExpiresAt, session.SessionId,
                                             session.UserSubjectId, session.DeviceSubjectId},
                                    {}));
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "Norv" / "vorerev" / "tokens.db"));
    server.Script("GET", "/v1/me", ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("x")));
    EXPECT_EQ(Testing::Await(client->GetMeAsync({})).SubjectId, session.UserSubjectId);
    // The call succeeded after one refresh, so the stages from the container work together as the
    // hand-built ones do.
    EXPECT_EQ(server.CountOf("POST", "/v1/auth/refresh"), 1);

    // The sign-in and live-session services resolve from the same container, one of each.
    EXPECT_TRUE(provider->GetRequiredService<Identity::IDeviceLoginService>());
    EXPECT_TRUE(provider->GetRequiredService<State::IConnectionStateMachine>());
    EXPECT_TRUE(provider->GetRequiredService<Ws::IWebSocketTransportFactory>());
    auto ws = provider->GetRequiredService<Ws::IDesktopWsClient>();
    // Asking twice gives the same object, so all users of the container share one live session.
    EXPECT_EQ(ws, provider->GetRequiredService<Ws::IDesktopWsClient>());
    EXPECT_TRUE(provider->GetRequiredService<Ws::ICreditBalanceMirror>());
    EXPECT_TRUE(provider->GetRequiredService<Ws::CreditUpdatedDispatcher>());
    // The client's disposal is asynchronous and is awaited while the container still holds the
    // services it may use; the container goes after it.
    Testing::Await(ws->DisposeAsync());
    provider->Dispose();
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
