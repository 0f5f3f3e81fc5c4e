/*
 * Scripted HTTP answers are fed to a real client call, and the tests check which record or
 * exception comes out. Each row of the main table scripts its reply on the test server, calls
 * GetMeAsync, moves the test clock through any retry waits, and compares the result with the row.
 * The server's request count runs across the whole table, so it is checked once at the end against
 * the sum of expected sends. A second test builds session exceptions directly to pin which codes
 * set which flag.
 */
#include "BackendTestSupport.h"

#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Http {
namespace {

using Tools::Backend::ScriptedReply;

// The ways a call can end: a returned record, one of three exception types for a failure the
// server reported, or a JSON error for a body that can't be read as the record.
enum class Outcome { Record, Api, Session, DeviceLogin, JsonError };

// One scripted reply and what the call must make of it. The defaulted members let a row stop as
// soon as its remaining expectations are the plain ones, so their order matters to the positional
// initialisers below.
struct MappingCase {
    const char* Name;
    ScriptedReply Reply;
    Outcome Expected;
    std::optional<std::string> Code = {};
    std::string Message = {};   // for exceptions
    bool TokenExpired = false;  // session flags
    bool RequiresLogin = false;
    std::optional<std::string> SubjectId = {};  // for a record
    int Times = 1;  // a retried status is answered on every send
};

// Builds a reply whose body is sent as given, valid JSON or not. The content type is replaced
// after Json has built the reply, which lets a row answer with HTML.
ScriptedReply Raw(int status, const char* body, const char* contentType = "application/json; charset=utf-8") {
    auto reply = ScriptedReply::Json(status, body);
    reply.ContentType = contentType;
    return reply;
}

class ErrorMappingTest : public Testing::BackendFixture {};

TEST_F(ErrorMappingTest, EveryAnswerMapsToItsRecordOrException) {
    // A session exception needs both status 401 and an exactly spelt session code: 403 with the
    // same code, or the code in capitals, is a plain API failure. Codes beginning "device-login."
    // map to their own type under 401 and 404 alike, but "device-login" without the dot does not.
    // A missing message falls back to the reason phrase, then to a fixed text, while an empty
    // message is kept. On success, only lower-case success and data form an envelope, and success
    // must be the boolean false to report failure.
    const MappingCase cases[] = {
        // Replies that are not a success.
        {"401 token expired", ScriptedReply::Error(401, "auth.token-expired", "Access token expired."), Outcome::Session,
         "auth.token-expired", "Access token expired.", true, false},
        {"401 session kicked without message takes the reason phrase",
         ScriptedReply::Error(401, "auth.session-kicked"), Outcome::Session, "auth.session-kicked", "Unauthorized",
         false, true},
        {"401 refresh invalid", ScriptedReply::Error(401, "auth.refresh-invalid", "m"), Outcome::Session,
         "auth.refresh-invalid", "m", false, true},
        {"403 with a session code is a plain failure", ScriptedReply::Error(403, "auth.token-expired", "m"),
         Outcome::Api, "auth.token-expired", "m"},
        {"401 with the code in capitals is a plain failure", ScriptedReply::Error(401, "AUTH.TOKEN-EXPIRED", "m"),
         Outcome::Api, "AUTH.TOKEN-EXPIRED", "m"},
        {"401 with a device-login code", ScriptedReply::Error(401, "device-login.not-found", "gone"),
         Outcome::DeviceLogin, "device-login.not-found", "gone"},
        {"404 device-login not found", ScriptedReply::Error(404, "device-login.not-found", "gone"),
         Outcome::DeviceLogin, "device-login.not-found", "gone"},
        {"code without the dot", ScriptedReply::Error(400, "device-login", "m"), Outcome::Api, "device-login", "m"},
        {"500 with an HTML body after the retries", Raw(500, "<html><body>boom</body></html>", "text/html"),
         Outcome::Api, std::nullopt, "Internal Server Error", false, false, std::nullopt, 4},
        {"empty message is kept", Raw(400, R"({"code":"x.y","message":""})"), Outcome::Api, "x.y", ""},
        {"members spelt Code and Message", Raw(409, R"({"Code":"a.b","Message":"Spelt"})"), Outcome::Api, "a.b",
         "Spelt"},
        {"message of the wrong type gives no envelope", Raw(400, R"({"code":"a.b","message":5})"), Outcome::Api,
         std::nullopt, "Bad Request"},
        {"server's own reason phrase", ScriptedReply::Json(418, "").WithReasonPhrase("Short And Stout"), Outcome::Api,
         std::nullopt, "Short And Stout"},
        {"no phrase anywhere", ScriptedReply::Json(499, "").WithReasonPhrase(""), Outcome::Api, std::nullopt,
         "HTTP request failed."},
        {"a redirect is an answer, not followed",
         ScriptedReply::Json(302, "").WithHeader("Location", "http://127.0.0.1:1/v1/me"), Outcome::Api, std::nullopt,
         "Found"},
        // Successful replies.
        {"bare record", Raw(200, R"({"subjectId":"u1"})"), Outcome::Record, {}, {}, false, false, "u1"},
        {"envelope with data", Raw(200, R"({"success":true,"data":{"subjectId":"u2"},"code":null,"message":null})"),
         Outcome::Record, {}, {}, false, false, "u2"},
        {"envelope reporting failure", Raw(200, R"({"success":false,"data":null,"code":"quota.exceeded","message":"No."})"),
         Outcome::Api, "quota.exceeded", "No."},
        {"failure without data is still a failure", Raw(200, R"({"success":false,"code":"auth.token-expired"})"),
         Outcome::Api, "auth.token-expired", "Server reported failure."},
        {"failure with a null message", Raw(200, R"({"success":false,"data":{},"code":"c.d","message":null})"),
         Outcome::Api, "c.d", "Server reported failure."},
        {"success as text does not report failure", Raw(200, R"({"success":"false","data":{"subjectId":"u3"}})"),
         Outcome::Record, {}, {}, false, false, "u3"},
        {"Success and Data in capitals are not an envelope", Raw(200, R"({"Success":true,"Data":{"subjectId":"x"}})"),
         Outcome::Record, {}, {}, false, false, std::nullopt},
        {"envelope with null data", Raw(200, R"({"success":true,"data":null})"), Outcome::Api, std::nullopt,
         "Server returned an empty data envelope."},
        {"literal null body", Raw(200, "null"), Outcome::Api, std::nullopt, "Server returned an empty response body."},
        {"empty body", Raw(200, ""), Outcome::JsonError},
        {"array body", Raw(200, "[]"), Outcome::JsonError},
        {"data that is not an object", Raw(200, R"({"success":true,"data":[1]})"), Outcome::JsonError},
    };
    int expectedSends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The reply is queued as many times as the client is expected to send. The 500 row needs
        // four, one first attempt and three retries.
        Server.Script("GET", "/v1/me", c.Reply, c.Times);
        expectedSends += c.Times;
        const int status = c.Reply.Status;
        try {
            auto task = Client->GetMeAsync({});
            // Drive the retry waits of a retried status on the clock.
            const auto settled = [&] {
                // Waits until the call has finished or two timers are active on the test clock,
                // which is taken as the sign that the client sits in a retry wait.
                return Testing::PumpUntil([&] { return task.isReady() || Clock->ActiveTimersCount() == 2; });
            };
            // Each pass moves the test clock on by two seconds, so retries run without real delay.
            // The loop ends when the task is ready or when waiting for either state gives up.
            while (settled() && !task.isReady()) {
                Clock->Advance(Norv::Base::TimeSpan::FromSeconds(2));
            }
            const auto me = Testing::Await(task);
            // Reached only when nothing was thrown, so a row that expected an exception fails here
            // instead of passing unnoticed.
            EXPECT_EQ(c.Expected, Outcome::Record);
            EXPECT_EQ(me.SubjectId, c.SubjectId);
        } catch (const AuthSessionException& error) {
            EXPECT_EQ(c.Expected, Outcome::Session);
            EXPECT_EQ(error.ErrorCode(), c.Code);
            EXPECT_EQ(error.Message(), c.Message);
            EXPECT_EQ(error.StatusCode(), status);
            EXPECT_EQ(error.IsTokenExpired(), c.TokenExpired);
            EXPECT_EQ(error.RequiresLogin(), c.RequiresLogin);
        } catch (const DeviceLoginException& error) {
            EXPECT_EQ(c.Expected, Outcome::DeviceLogin);
            EXPECT_EQ(error.ErrorCode(), c.Code);
            EXPECT_EQ(error.Message(), c.Message);
            EXPECT_EQ(error.StatusCode(), status);
        } catch (const AuthApiException& error) {
            // C++ tries handlers in order, and this one also takes anything derived from
            // AuthApiException. It therefore has to stay below the session and device-login
            // handlers, whose extra checks could otherwise be skipped.
            EXPECT_EQ(c.Expected, Outcome::Api);
            EXPECT_EQ(error.ErrorCode(), c.Code);
            EXPECT_EQ(error.Message(), c.Message);
            EXPECT_EQ(error.StatusCode(), status);
            // A failure read from a server's answer has no underlying exception, so no cause may
            // be attached.
            EXPECT_EQ(error.InnerException(), nullptr);
        } catch (const JsonReadException&) {
            EXPECT_EQ(c.Expected, Outcome::JsonError);
        } catch (const std::exception& error) {
            // Any other exception is recorded against the current row, and the loop goes on to the
            // next one.
            ADD_FAILURE() << error.what();
        }
    }
    // One total over all rows catches both a missing retry and an extra send, such as a retry of a
    // status that should be answered at once.
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), expectedSends);
}

// The two flags are never set together: an expired access token sets only IsTokenExpired, and the
// other seven codes set only RequiresLogin. Matching is exact, so a trailing space or a capital
// letter leaves both flags false, as does having no code.
TEST(AuthSessionCodes, FlagsFollowTheEightCodesExactly) {
    struct Case {
        std::optional<std::string> Code;
        bool TokenExpired;
        bool RequiresLogin;
    };
    const Case cases[] = {
        {"auth.token-expired", true, false},     {"auth.token-invalid", false, true},
        {"auth.session-kicked", false, true},    {"auth.session-expired", false, true},
        {"auth.session-revoked", false, true},   {"auth.session-not-found", false, true},
        {"auth.refresh-expired", false, true},   {"auth.refresh-invalid", false, true},
        {"auth.token-expired ", false, false},   {"Auth.Token-Invalid", false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code.value_or("(none)"));
        // Status and message are the same for every row, so only the code can account for a
        // difference in the flags.
        const AuthSessionException error(c.Code, 401, "m");
        EXPECT_EQ(error.IsTokenExpired(), c.TokenExpired);
        EXPECT_EQ(error.RequiresLogin(), c.RequiresLogin);
    }
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
