/*
 * Runs the device-login service against a local backend over HTTP: a pairing is created, its
 * status is polled until it is approved or ends otherwise, and approved tokens are saved.
 * Identity, token store, OS facts and progress are in-memory fakes that the fixture shares with
 * the service, so tests can steer them and read them back. The service takes its time from a clock
 * that tests move by hand. A test therefore first waits until the server or the progress list
 * shows how far the service has got, and only then moves the clock.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"
#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginCancelledException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginExpiredException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginService.h"
#include "Norv/Vorerev/Auth/SystemOsInfo.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/utsname.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Auth::Identity {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Tools::Backend::ScriptedReply;

const QByteArray StatusPath = "/v1/device-login/status";
const QByteArray CreatePath = "/v1/device-login/create";

// Gives the same device identity on each call, so tests know in advance what the create body and
// the install id header must hold. A stopped token throws before the call is counted.
class FixedIdentityProvider : public IDeviceIdentityProvider {
public:
    DeviceIdentity Identity{"0f8fad5b-d9cb-469f-a165-70867728950e", std::string(64, 'f'), "linux-machine-id"};
    int Calls = 0;

    QCoro::Task<DeviceIdentity> GetAsync(std::stop_token token) override {
        Norv::Base::ThrowIfCancellationRequested(token);
        ++Calls;
        // A copy: the task's result is moved out of whatever co_return names.
        DeviceIdentity identity = Identity;
        co_return identity;
    }
};

// Keeps tokens in memory and counts the saves that succeeded, so a test can tell a wait that
// stored nothing from one that did. While FailSaves is set, a save throws as a full disk would.
class MemoryTokenStore : public State::ITokenStore {
public:
    std::optional<TokenSet> Stored;
    int Saves = 0;
    bool FailSaves = false;

    QCoro::Task<std::optional<TokenSet>> LoadAsync(std::stop_token) override {
        std::optional<TokenSet> stored = Stored;
        co_return stored;
    }

    QCoro::Task<void> SaveAsync(std::optional<TokenSet> tokens, std::stop_token token) override {
        Norv::Base::ThrowIfCancellationRequested(token);
        // The stop check, the null check and the simulated failure all come before Saves and
        // Stored change, so a refused save leaves the store as it was. The outcome table relies on
        // that when it expects zero saves.
        if (!tokens) {
            throw Norv::Base::ArgumentNullException("tokens");
        }
        if (FailSaves) {
            throw Norv::Base::IOException("disk full");
        }
        ++Saves;
        Stored = std::move(tokens);
        co_return;
    }

    QCoro::Task<void> ClearAsync(std::stop_token) override {
        Stored.reset();
        co_return;
    }
};

class FixedOsInfo : public IOsInfo {
public:
    std::string ComputerName() const override { return "DESK-7"; }
    std::string OsVersion() const override { return "Linux 6.1.0-test"; }
};

// Keeps every report in order, at the moment it is made.
class RecordingProgress : public IDeviceLoginProgress {
public:
    std::vector<DeviceLoginPhase> Phases;
    void Report(DeviceLoginPhase phase) override { Phases.push_back(phase); }
};

using Phases = std::vector<DeviceLoginPhase>;
constexpr auto Waiting = DeviceLoginPhase::WaitingForApproval;

class DeviceLoginTest : public Testing::BackendFixture {
protected:
    // The server has to listen before BaseUrl() is read, since port 0 leaves the choice of port to
    // the system. The approval page is opened as well, so that created pairings point to it. This
    // override does not call the base class's SetUp, so Bearer and Client are set here.
    void SetUp() override {
        ASSERT_TRUE(Server.Listen(0));
        ASSERT_TRUE(Server.ListenApprovalPage(0));
        Loggers->AddSink(Log);
        AuthOptions options;
        options.PublicApiBaseUri = Core::AbsoluteUri::Parse(Server.BaseUrl());
        Bearer = std::make_shared<Testing::StaticBearerHandler>();
        Client = std::make_shared<Http::PublicApiClient>(
            Http::PublicApiPipeline::Build(options, Clock, Bearer, Loggers, nullptr, {}, [] { return 0.5; }));
        auto serviceOptions = std::make_shared<AuthOptions>(options);
        serviceOptions->AppVersion = "1.4.2";
        Service = std::make_shared<DeviceLoginService>(Client, Identities, Store, Clock, serviceOptions,
                                                       Loggers->CreateLogger("DeviceLogin"),
                                                       std::make_shared<FixedOsInfo>());
    }

    DeviceLoginContext Create() { return Testing::Await(Service->CreateAsync({})); }

    // Returns the running task instead of waiting for it. QCoro tasks start at once, so polling
    // goes on whenever the event loop is pumped, and a test can approve, cancel or move the clock
    // before it awaits the result.
    QCoro::Task<TokenSet> Wait(const DeviceLoginContext& context, std::stop_token token = {}) {
        return Service->WaitForApprovalAsync(context, Progress, std::move(token));
    }

    // The service has had `requests` answers and made its report for the last one, so it now
    // waits out the pause before the next request.
    void AwaitAnswered(int requests) {
        // With only pending answers there is one report at the start and one per answer, so two
        // answers mean three reports. The request count alone would be too early, because the
        // server counts a request before the service has handled its answer. Both counts must have
        // started at zero, so this fits the first wait of a test.
        ASSERT_TRUE(Testing::PumpUntil([&] {
            return Server.CountOf("GET", StatusPath) == requests &&
                   static_cast<int>(Progress->Phases.size()) == requests + 1;
        }));
    }

    // Nothing more happens within a short stretch of real time.
    static void Settle() {
        Testing::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    // Trace lets the lowest level through, so the checks that no code or token is logged also
    // cover the most detailed messages.
    std::shared_ptr<Norv::Base::LoggerFactory> Loggers =
        std::make_shared<Norv::Base::LoggerFactory>(Norv::Base::LogLevelFilter(Norv::Base::LogLevel::Trace));
    std::shared_ptr<Norv::Testing::CapturingLogger> Log = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<FixedIdentityProvider> Identities = std::make_shared<FixedIdentityProvider>();
    std::shared_ptr<MemoryTokenStore> Store = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<RecordingProgress> Progress = std::make_shared<RecordingProgress>();
    std::shared_ptr<DeviceLoginService> Service;
};

TEST_F(DeviceLoginTest, CreateSendsTheDeviceFactsAndReturnsTheBackendsPairing) {
    const DeviceLoginContext context = Create();

    const auto request = LastRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, CreatePath);
    EXPECT_FALSE(request.Header("Authorization"));
    // ordered_json compares members in sequence, so their order counts here while white space does
    // not.
    EXPECT_EQ(nlohmann::ordered_json::parse(request.Body.toStdString()),
              nlohmann::ordered_json::parse(R"({"installId":"0f8fad5b-d9cb-469f-a165-70867728950e",
                  "fingerprint":")" + std::string(64, 'f') + R"(","deviceName":"DESK-7","os":"WIN","arch":"X64",
                  "osVersion":"Linux 6.1.0-test","appVersion":"1.4.2"})"));

    ASSERT_EQ(Server.PairingCodes().size(), 1U);
    const std::string code = Server.PairingCodes().front();
    EXPECT_EQ(context.PairingCode, code);
    EXPECT_EQ(context.ApproveUrl, Server.ApprovalPageUrl() + "?code=" + code);
    EXPECT_EQ(context.ExpiresAt, Clock->GetUtcNow() + TimeSpan::FromMinutes(10));
    EXPECT_EQ(context.InstallId, Identities->Identity.DeviceId);
    // os and arch are WIN and X64 even though osVersion names Linux, so the two facts need not
    // agree.
    EXPECT_EQ(DeviceLoginService::ResolveOsArch(), std::make_pair(std::string("WIN"), std::string("X64")));

    // The code itself stays out of the log and out of the context's text form.
    const auto created = Log->Containing("Device-login create succeeded: pairing code issued, expiresAt=");
    ASSERT_EQ(created.size(), 1U);
    EXPECT_EQ(created[0].Level, Norv::Base::LogLevel::Information);
    EXPECT_EQ(created[0].EventId.Id, 0);
    ASSERT_NE(created[0].FindArg("ExpiresAt"), nullptr);
    EXPECT_TRUE(Log->Containing(code).empty());
    EXPECT_EQ(context.ToString().find(code), std::string::npos) << context.ToString();
}

TEST_F(DeviceLoginTest, ApprovalOnThePageEndsTheWaitWithStoredTokensTheBackendAccepts) {
    const DeviceLoginContext context = Create();
    auto wait = Wait(context);
    AwaitAnswered(1);
    // Each step moves the clock one second and then waits for the next answer. Moving several
    // seconds at once would release a single pause, because the next one starts only after the
    // service has run again.
    Clock->Advance(TimeSpan::FromSeconds(1));
    AwaitAnswered(2);
    Clock->Advance(TimeSpan::FromSeconds(1));
    AwaitAnswered(3);

    // The person opens the approve address and presses Approve.
    Http::NetworkHttpHandler browser;
    Http::HttpRequest open;
    open.Url = QUrl(QString::fromStdString(context.ApproveUrl));
    ASSERT_EQ(Testing::Await(browser.SendAsync(open, {})).StatusCode, 200);
    Http::HttpRequest approve;
    approve.Method = "POST";
    approve.Url = QUrl(QString::fromStdString(Server.ApprovalPageUrl()));
    approve.SetHeader("Content-Type", "application/x-www-form-urlencoded");
    approve.Content = QByteArray::fromStdString("code=" + context.PairingCode + "&decision=approve");
    ASSERT_EQ(Testing::Await(browser.SendAsync(approve, {})).StatusCode, 200);
    // The fourth request goes out after the next advance, so token lifetimes count from one second
    // later than now. The pairing was made at T and the clock moves three times by a second: the
    // approval is read at T+3 s and the access token ends at T+903 s.
    const Instant approvedAt = Clock->GetUtcNow() + TimeSpan::FromSeconds(1);
    Clock->Advance(TimeSpan::FromSeconds(1));
    const TokenSet tokens = Testing::Await(wait);

    // One report at the start and one per pending answer; no report for the approval.
    EXPECT_EQ(Progress->Phases, (Phases{Waiting, Waiting, Waiting, Waiting}));
    EXPECT_EQ(Server.CountOf("GET", StatusPath), 4);
    const auto request = LastRequest();
    EXPECT_EQ(request.Target.toStdString(), "/v1/device-login/status?pairingCode=" + context.PairingCode);
    EXPECT_EQ(request.Header("X-Install-Id"), QByteArray::fromStdString(context.InstallId));

    ASSERT_EQ(Store->Saves, 1);
    EXPECT_EQ(Store->Stored, tokens);
    EXPECT_EQ(tokens.AccessExpiresAt, approvedAt + TimeSpan::FromSeconds(900));
    EXPECT_EQ(tokens.RefreshExpiresAt, approvedAt + TimeSpan::FromDays(30));
    const auto session = Server.FindSession(tokens.SessionSubjectId);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->AccessToken, tokens.AccessToken);
    EXPECT_EQ(session->RefreshToken, tokens.RefreshToken);
    EXPECT_EQ(session->UserSubjectId, tokens.UserSubjectId);
    EXPECT_EQ(session->DeviceSubjectId, tokens.DeviceSubjectId);

    // The stored access token opens the authorised endpoints.
    Bearer->Token = tokens.AccessToken;
    EXPECT_EQ(Testing::Await(Client->GetMeAsync({})).SubjectId, tokens.UserSubjectId);

    // Nothing anywhere in the log (HTTP client included) carries the code or a token.
    EXPECT_GT(Log->Count(), 0U);
    // The count above matters: in an empty log these searches would pass without proving anything.
    EXPECT_TRUE(Log->Containing(context.PairingCode).empty());
    EXPECT_TRUE(Log->Containing(tokens.AccessToken).empty());
    EXPECT_TRUE(Log->Containing(tokens.RefreshToken).empty());
}

TEST_F(DeviceLoginTest, PendingAnswersArePacedToOneRequestPerSecondOnTheClock) {
    const DeviceLoginContext context = Create();
    auto wait = Wait(context);
    AwaitAnswered(1);

    // One tick short of a second must not release the pause, and the missing tick then must: the
    // limit is exactly one second.
    Clock->Advance(TimeSpan::FromSeconds(1) - TimeSpan::FromTicks(1));
    Settle();
    EXPECT_EQ(Server.CountOf("GET", StatusPath), 1) << "asked again before a second had passed";
    Clock->Advance(TimeSpan::FromTicks(1));
    AwaitAnswered(2);

    // An answer that takes a second of the clock uses up the pause: the next request goes out
    // at once.
    ScriptedReply slow = ScriptedReply::Json(200, R"({"status":"PENDING"})");
    // The delay keeps the third answer on its way while the test moves the clock. The script
    // covers this one request; the fourth gets the server's own answer for the pairing.
    slow.DelayMs = 200;
    Server.Script("GET", StatusPath, slow);
    Clock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(Testing::PumpUntil([&] { return Server.CountOf("GET", StatusPath) == 3; }));
    Clock->Advance(TimeSpan::FromSeconds(1));
    ASSERT_TRUE(Server.ApprovePairing(context.PairingCode));
    // The clock is not moved again. The third request went out at second 2 and its answer is
    // handled at second 3, so no pause is left; had the pause been counted from the answer, this
    // wait would not end.
    Testing::Await(wait);
    EXPECT_EQ(Server.CountOf("GET", StatusPath), 4);
    EXPECT_EQ(Progress->Phases, (Phases{Waiting, Waiting, Waiting, Waiting}));
}

TEST_F(DeviceLoginTest, AStatusRequestThatTimesOutIsSentAgainAtOnceWithoutAReport) {
    const DeviceLoginContext context = Create();
    Server.Script("GET", StatusPath, ScriptedReply::Held());
    auto wait = Wait(context);
    ASSERT_TRUE(Testing::PumpUntil([&] { return Server.CountOf("GET", StatusPath) == 1; }));
    // Approved while the first request still hangs, so the second one finds the approval and no
    // pending report is added.
    ASSERT_TRUE(Server.ApprovePairing(context.PairingCode));

    // Thirty seconds reach the request's time limit but stay well inside the pairing's ten
    // minutes. They also use up the one-second pause, so the retry needs no further clock step.
    Clock->Advance(TimeSpan::FromSeconds(30));
    const TokenSet tokens = Testing::Await(wait);
    EXPECT_EQ(Server.CountOf("GET", StatusPath), 2);
    EXPECT_EQ(Progress->Phases, (Phases{Waiting}));
    EXPECT_EQ(Store->Stored, tokens);
}

TEST_F(DeviceLoginTest, EveryOtherOutcomeEndsTheWaitAsItsTableSays) {
    struct Case {
        const char* Name;
        // Prepares the server (or the clock) for the pairing; may change the context.
        std::function<void(Tools::Backend::LocalBackendServer&, DeviceLoginContext&)> Arrange;
        Phases Reports;
        int Requests;
        std::function<void(std::exception_ptr)> Check;
    };
    const auto expired = [](std::string message) {
        return [message](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const DeviceLoginExpiredException& e) {
                EXPECT_EQ(e.Message(), message);
            }
        };
    };
    const auto apiError = [](std::string message) {
        return [message](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Http::AuthApiException& e) {
                EXPECT_EQ(e.Message(), message);
                // The server answered 200 in these rows; the service itself raises the error as
                // 502, with no error code, because the answer could not be used.
                EXPECT_EQ(e.StatusCode(), 502);
                EXPECT_FALSE(e.ErrorCode());
            }
        };
    };
    const auto status = [](const char* body) {
        return [body](Tools::Backend::LocalBackendServer& server, DeviceLoginContext&) {
            server.Script("GET", StatusPath, ScriptedReply::Json(200, body));
        };
    };
    // The rows differ in which ends are reported. Expired, cancelled and unknown statuses add a
    // final phase, and a code the backend does not know is treated as expired. Incomplete
    // approvals, another error code and a failed save throw with nothing beyond the first Waiting.
    // In the first row the clock stands exactly at ExpiresAt, which already counts as expired, so
    // no request is sent.
    const Case cases[] = {
        {"expired before the first request",
         [this](auto&, DeviceLoginContext& c) { Clock->SetUtcNow(c.ExpiresAt); },
         {Waiting, DeviceLoginPhase::Expired}, 0, expired("Pairing code expired before approval.")},
        {"backend says EXPIRED",
         [](auto& server, DeviceLoginContext& c) { ASSERT_TRUE(server.ExpirePairing(c.PairingCode)); },
         {Waiting, DeviceLoginPhase::Expired}, 1, expired("Pairing code expired.")},
        {"backend does not know the code",
         [](auto&, DeviceLoginContext& c) { c.PairingCode = "ZZZZ-9999"; },
         {Waiting, DeviceLoginPhase::Expired}, 1, expired("Pairing code is no longer recognized.")},
        {"user cancelled",
         [](auto& server, DeviceLoginContext& c) { ASSERT_TRUE(server.CancelPairing(c.PairingCode)); },
         {Waiting, DeviceLoginPhase::Cancelled}, 1,
         [](std::exception_ptr error) {
             try {
                 std::rethrow_exception(error);
             } catch (const DeviceLoginCancelledException& e) {
                 EXPECT_EQ(e.Message(), "Pairing was cancelled by the user.");
             }
         }},
        {"status in another letter case", status(R"({"status":"approved"})"),
         {Waiting, DeviceLoginPhase::Failed}, 1, apiError("Unknown device-login status 'approved'.")},
        {"status missing", status(R"({"expiresAt":"2024-01-01T10:10:00+00:00"})"),
         {Waiting, DeviceLoginPhase::Failed}, 1, apiError("Unknown device-login status ''.")},
        {"approved without session",
         status(R"({"status":"APPROVED","accessToken":"a","accessExpiresIn":900,"refreshToken":"r",
                    "refreshExpiresIn":60})"),
         {Waiting}, 1, apiError("APPROVED status is missing token / session payload.")},
        {"approved without refresh expiry",
         status(R"({"status":"APPROVED","accessToken":"a","accessExpiresIn":900,"refreshToken":"r",
                    "session":{"subjectId":"s"}})"),
         {Waiting}, 1, apiError("APPROVED status is missing token / session payload.")},
        {"another device-login error code",
         [](auto& server, DeviceLoginContext&) {
             server.Script("GET", StatusPath, ScriptedReply::Error(409, "device-login.conflict", "Conflict."));
         },
         {Waiting}, 1,
         [](std::exception_ptr error) {
             try {
                 std::rethrow_exception(error);
             } catch (const Http::DeviceLoginException& e) {
                 EXPECT_EQ(e.ErrorCode(), "device-login.conflict");
                 EXPECT_EQ(e.StatusCode(), 409);
                 EXPECT_EQ(e.Message(), "Conflict.");
             }
         }},
        {"token store cannot save",
         [this](auto& server, DeviceLoginContext& c) {
             // The approval is real here, so tokens have been received when the save fails; the
             // store's own exception reaches the caller and no further phase is reported.
             ASSERT_TRUE(server.ApprovePairing(c.PairingCode));
             Store->FailSaves = true;
         },
         {Waiting}, 1,
         [](std::exception_ptr error) {
             try {
                 std::rethrow_exception(error);
             } catch (const Norv::Base::IOException& e) {
                 EXPECT_EQ(e.Message(), "disk full");
             }
         }},
    };
    // The rows share one server, store and progress list, so what a row may leave behind is
    // cleared first. The clock is not set back after the first row moves it ten minutes on; each
    // Create makes a pairing whose expiry counts from the current time. Saves and Stored are not
    // reset, because no row may save.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.ClearScripts();
        Server.ClearRequests();
        Progress->Phases.clear();
        Store->FailSaves = false;
        DeviceLoginContext context = Create();
        c.Arrange(Server, context);

        std::exception_ptr error;
        try {
            Testing::Await(Wait(context));
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error) << "the wait succeeded";
        // A failure of an unexpected kind escapes the check's catch and fails here.
        EXPECT_NO_THROW(c.Check(error));
        EXPECT_EQ(Progress->Phases, c.Reports);
        EXPECT_EQ(Server.CountOf("GET", StatusPath), c.Requests);
        EXPECT_EQ(Store->Saves, 0);
        EXPECT_FALSE(Store->Stored);
    }
}

TEST_F(DeviceLoginTest, ApprovalWithZeroLifetimeAndNoSubjectIdsIsStillSaved) {
    // What decides is whether the parts are present, not what they contain. A lifetime sent as the
    // text "0" is read as the number 0, and a session object without ids is still a session,
    // unlike the table rows where the session or refreshExpiresIn is missing.
    Server.Script("GET", StatusPath,
                  ScriptedReply::Json(200, R"({"status":"APPROVED","accessToken":"","accessExpiresIn":"0",
                      "refreshToken":"r","refreshExpiresIn":60,"session":{}})"));
    const TokenSet tokens = Testing::Await(Wait(Create()));
    EXPECT_EQ(tokens.AccessToken, "");
    EXPECT_EQ(tokens.AccessExpiresAt, Clock->GetUtcNow());
    EXPECT_EQ(tokens.RefreshExpiresAt, Clock->GetUtcNow() + TimeSpan::FromSeconds(60));
    EXPECT_EQ(tokens.SessionSubjectId, "");
    EXPECT_EQ(tokens.UserSubjectId, "");
    EXPECT_EQ(tokens.DeviceSubjectId, "");
    EXPECT_EQ(Store->Stored, tokens);
}

TEST_F(DeviceLoginTest, TheCallersCancellationEndsTheWaitWithoutReportOrSave) {
    const DeviceLoginContext context = Create();

    // During the pause between requests.
    {
        std::stop_source stop;
        auto wait = Wait(context, stop.get_token());
        AwaitAnswered(1);
        // The clock stands still, so the pause cannot run out by itself; only the stop can end
        // this wait.
        stop.request_stop();
        EXPECT_THROW(Testing::Await(wait), Norv::Base::OperationCanceledException);
        EXPECT_EQ(Progress->Phases, (Phases{Waiting, Waiting}));
    }
    // While a request is on its way.
    {
        Progress->Phases.clear();
        Server.Script("GET", StatusPath, ScriptedReply::Held());
        std::stop_source stop;
        // Requests from the first block are still counted, so this block compares with the count
        // before it; AwaitAnswered would expect a count from zero.
        const int before = Server.CountOf("GET", StatusPath);
        auto wait = Wait(context, stop.get_token());
        ASSERT_TRUE(Testing::PumpUntil([&] { return Server.CountOf("GET", StatusPath) == before + 1; }));
        stop.request_stop();
        // A request that ends through the caller's stop ends the wait, while one that ends through
        // its own time limit is sent again.
        EXPECT_THROW(Testing::Await(wait), Norv::Base::OperationCanceledException);
        EXPECT_EQ(Progress->Phases, (Phases{Waiting}));
    }
    // Before the first request.
    {
        Progress->Phases.clear();
        std::stop_source stop;
        stop.request_stop();
        const int before = Server.CountOf("GET", StatusPath);
        EXPECT_THROW(Testing::Await(Wait(context, stop.get_token())), Norv::Base::OperationCanceledException);
        EXPECT_EQ(Server.CountOf("GET", StatusPath), before);
    }
    EXPECT_EQ(Store->Saves, 0);
}

TEST_F(DeviceLoginTest, WaitingNeedsAContextButNoProgressSink) {
    // A missing context fails when the task is awaited, before a request goes out; the count below
    // confirms it.
    EXPECT_THROW(Testing::Await(Service->WaitForApprovalAsync(std::nullopt, Progress, {})),
                 Norv::Base::ArgumentNullException);
    EXPECT_EQ(Server.CountOf("GET", StatusPath), 0);

    const DeviceLoginContext context = Create();
    ASSERT_TRUE(Server.ApprovePairing(context.PairingCode));
    const TokenSet tokens = Testing::Await(Service->WaitForApprovalAsync(context, nullptr, {}));
    EXPECT_EQ(Store->Stored, tokens);
}

TEST_F(DeviceLoginTest, OnlyAWebPageAddressIsAcceptedAsTheApprovePage) {
    struct Case {
        const char* ApproveUrl;  // null: the member is left out
        bool Accepted;
    };
    // The https rows pass with the scheme in either letter case; plain http passes only for the
    // local machine, by name or by loopback address. The refused rows include near misses: a
    // loopback address that merely begins a longer host name, and one placed before an @, where it
    // is the user part and the real host follows. Other schemes and relative addresses are refused
    // too.
    const Case cases[] = {
        {"https://id.example.com/device/auth?code=AB12", true},
        {"HTTPS://id.example.com/device/auth", true},
        {"http://127.0.0.1:3000/device/auth?code=AB12", true},
        {"http://localhost/device/auth", true},
        {"http://[::1]:3000/device/auth", true},
        {"http://id.example.com/device/auth", false},
        {"http://127.0.0.1.example.com/device/auth", false},
        {"http://127.0.0.1@id.example.com/device/auth", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"norv-trading:auth-result", false},
        {"ftp://id.example.com/device", false},
        {"/device/auth?code=AB12", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ApproveUrl ? c.ApproveUrl : "(missing)");
        // Apart from the address under test the answer is valid, so a refusal can only come from
        // that address.
        nlohmann::ordered_json answer{{"requestId", "r-1"}, {"pairingCode", "AB12-CD34"},
                                      {"expiresAt", "2024-01-01T10:10:00+00:00"}};
        if (c.ApproveUrl != nullptr) {
            answer["approveUrl"] = c.ApproveUrl;
        }
        Server.Script("POST", CreatePath, ScriptedReply::Json(200, QByteArray::fromStdString(answer.dump())));
        if (c.Accepted) {
            EXPECT_EQ(Create().ApproveUrl, c.ApproveUrl);
            continue;
        }
        try {
            Create();
            ADD_FAILURE() << "accepted";
        } catch (const Http::AuthApiException& e) {
            EXPECT_EQ(e.StatusCode(), 502);
            EXPECT_EQ(e.Message(), "Device-login approve address is not an absolute https address; it is not opened.");
        }
    }
    // No pairing code at all is no pairing.
    Server.Script("POST", CreatePath,
                  ScriptedReply::Json(200, R"({"expiresAt":"2024-01-01T10:10:00+00:00","approveUrl":"https://a.example/"})"));
    EXPECT_THROW(Create(), Http::AuthApiException);
    // AB12 begins the pairing code and also appears in several of the addresses, so this covers
    // both the code and the address, in accepted and refused rows.
    EXPECT_TRUE(Log->Containing("AB12").empty());
}

TEST_F(DeviceLoginTest, CreateFailuresPropagateUnchangedAndLogNothing) {
    Server.Script("POST", CreatePath, ScriptedReply::Error(400, "device-login.invalid-request", "Bad."));
    EXPECT_THROW(Create(), Http::DeviceLoginException);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Testing::Await(Service->CreateAsync(stop.get_token())), Norv::Base::OperationCanceledException);
    // One request in all: the 400 answer was not tried again, and the stopped token kept the
    // second create from sending anything.
    EXPECT_EQ(Server.CountOf("POST", CreatePath), 1);
    EXPECT_TRUE(Log->Containing("Device-login create succeeded").empty());
}

TEST_F(DeviceLoginTest, WithoutGivenOsFactsThisMachinesAreSent) {
    // No logger and no OS facts are passed, so the service reads the machine's own. The default
    // options do not name this test's server, which does not matter because Client was built with
    // its address.
    auto service = std::make_shared<DeviceLoginService>(Client, Identities, Store, Clock,
                                                        std::make_shared<const AuthOptions>());
    Testing::Await(service->CreateAsync({}));
    const auto body = nlohmann::json::parse(LastRequest().Body.toStdString());

    char host[256] = {};
    // The buffer starts as zeros and one byte is held back, so the name stays terminated even if
    // it fills the space given.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // Only the part before the first dot is expected: "build7.lan" gives "build7". Without a dot,
    // find returns npos and substr keeps the whole name.
    const std::string shortName = std::string(host).substr(0, std::string(host).find('.'));
    utsname info{};
    ASSERT_EQ(::uname(&info), 0);
    EXPECT_EQ(body["deviceName"], shortName);
    EXPECT_EQ(body["osVersion"], std::string(info.sysname) + " " + info.release);
    EXPECT_EQ(SystemOsInfo().ComputerName(), shortName);
    EXPECT_EQ(body["os"], "WIN");
    EXPECT_EQ(body["arch"], "X64");
    EXPECT_EQ(body["appVersion"], "0.1.0");
}

// Each refused call passes null for exactly one service, so the name in the exception must be that
// parameter's. This is a plain TEST without the fixture and needs no running server.
TEST(DeviceLoginServiceConstruction, RefusesMissingServices) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    std::shared_ptr<Http::IPublicApiClient> api =
        std::make_shared<Http::PublicApiClient>(Http::PublicApiPipeline::Build(AuthOptions{}, clock));
    std::shared_ptr<IDeviceIdentityProvider> identities = std::make_shared<FixedIdentityProvider>();
    std::shared_ptr<State::ITokenStore> store = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<const AuthOptions> options = std::make_shared<const AuthOptions>();
    // Turns the outcome into text: the name of the refused parameter, or "(none)" when
    // construction succeeds. Another kind of exception is not caught and fails the test.
    const auto paramOf = [](const std::function<void()>& make) {
        try {
            make();
        } catch (const Norv::Base::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("(none)");
    };
    EXPECT_EQ(paramOf([&] { DeviceLoginService(nullptr, identities, store, clock, options); }), "api");
    EXPECT_EQ(paramOf([&] { DeviceLoginService(api, nullptr, store, clock, options); }), "identityProvider");
    EXPECT_EQ(paramOf([&] { DeviceLoginService(api, identities, nullptr, clock, options); }), "tokenStore");
    EXPECT_EQ(paramOf([&] { DeviceLoginService(api, identities, store, nullptr, options); }), "clock");
    EXPECT_EQ(paramOf([&] { DeviceLoginService(api, identities, store, clock, nullptr); }), "options");
    // Logger and OS facts are optional.
    EXPECT_EQ(paramOf([&] { DeviceLoginService(api, identities, store, clock, options); }), "(none)");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Identity
