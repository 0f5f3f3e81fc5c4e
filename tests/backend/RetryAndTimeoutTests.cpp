/*
 * Runs client calls against a local server that answers from a script, under a hand-driven clock,
 * so waits and time-outs are checked to the tick instead of slept through. A test scripts the
 * replies, starts a call, pumps the event loop until the send is counted or the wait is armed, and
 * only then moves the clock. The refused-connection test builds its own handler chain, and the
 * last tests cover the delay arithmetic and redirects.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"
#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"
#include "Norv/Vorerev/Auth/Http/RetryHttpHandler.h"
#include "Norv/Testing/CapturingLogger.h"


#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Http {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Tools::Backend::ScriptedReply;

class RetryTest : public Testing::BackendFixture {
protected:
    // While a call is between sends, the clock holds the overall time-out and the retry wait.
    void AwaitRetryWait() {
        ASSERT_TRUE(Testing::PumpUntil([&] { return Clock->ActiveTimersCount() == 2; }));
    }

    // The wait is exactly `delay`: one tick short leaves it armed, the last tick fires it.
    void PassWait(TimeSpan delay) {
        // The timer has to exist before the clock moves: an advance made earlier would not count
        // towards it.
        AwaitRetryWait();
        Clock->Advance(delay - TimeSpan::FromTicks(1));
        EXPECT_EQ(Clock->ActiveTimersCount(), 2U) << "the wait ended early";
        Clock->Advance(TimeSpan::FromTicks(1));
        EXPECT_EQ(Clock->ActiveTimersCount(), 1U) << "the wait did not end";
    }

    // Sends add up since the last ClearRequests, so the second send of a call is awaited with 2,
    // not with 1 again.
    void AwaitSends(int count) {
        ASSERT_TRUE(Testing::PumpUntil([&] { return Server.CountOf("GET", "/v1/me") >= count; }));
    }
};

// Three retries follow the first send, and the wait doubles each time: 500 ms, 1 s, 2 s. Together
// they take 3.5 s of clock time, well inside the 30 s overall time-out.
TEST_F(RetryTest, ServerErrorsAreSentFourTimesWithGrowingWaits) {
    // Scripted replies are used up in order. The last argument repeats this one three times, so
    // the 200 answers the fourth send.
    Server.Script("GET", "/v1/me", ScriptedReply::Error(503, "svc.down"), 3);
    Server.Script("GET", "/v1/me", ScriptedReply::Json(200, R"({"subjectId":"after-retries"})"));
    auto task = Client->GetMeAsync({});
    AwaitSends(1);
    PassWait(TimeSpan::FromMilliseconds(500));
    AwaitSends(2);
    PassWait(TimeSpan::FromSeconds(1));
    AwaitSends(3);
    PassWait(TimeSpan::FromSeconds(2));
    EXPECT_EQ(Testing::Await(task).SubjectId, "after-retries");
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 4);
}

TEST_F(RetryTest, TheLastServerErrorReachesTheCallerWhenRetriesAreSpent) {
    Server.Script("GET", "/v1/me", ScriptedReply::Error(503, "svc.down", "Down."), 4);
    auto task = Client->GetMeAsync({});
    for (int send = 1; send <= 3; ++send) {
        AwaitSends(send);
        AwaitRetryWait();
        // Two seconds is the longest of the three waits, so the same advance ends each of them;
        // the total of 6 s stays below the overall time-out.
        Clock->Advance(TimeSpan::FromSeconds(2));
    }
    try {
        Testing::Await(task);
        FAIL() << "no failure";
    } catch (const AuthApiException& error) {
        EXPECT_EQ(error.StatusCode(), 503);
        EXPECT_EQ(error.ErrorCode(), "svc.down");
    }
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 4);
}

TEST_F(RetryTest, OnlyTimeoutAndServerStatusesAreRetried) {
    struct Case {
        int Status;
        int Sends;
    };
    // The table sits on the edges of the rule: 499 against 500, and 599 at the top of the server
    // range. 408 is the one client status here that is sent again; 429 is not.
    const Case cases[] = {{408, 2}, {500, 2}, {502, 2}, {599, 2}, {400, 1}, {401, 1}, {404, 1}, {429, 1}, {499, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        Server.ClearRequests();
        Server.Script("GET", "/v1/me", ScriptedReply::Error(c.Status, "x.y"));
        Server.Script("GET", "/v1/me", ScriptedReply::Json(200, R"({"subjectId":"u"})"));
        auto task = Client->GetMeAsync({});
        AwaitSends(1);
        if (c.Sends == 2) {
            PassWait(TimeSpan::FromMilliseconds(500));
            EXPECT_EQ(Testing::Await(task).SubjectId, "u");
        } else {
            EXPECT_THROW(Testing::Await(task), AuthApiException);
            // The 200 was not used, and left in the queue it would answer the first send of the
            // next case.
            Server.ClearScripts();
        }
        EXPECT_EQ(Server.CountOf("GET", "/v1/me"), c.Sends);
    }
}

TEST_F(RetryTest, RetryAfterReplacesTheComputedWait) {
    struct Case {
        QByteArray Header;
        TimeSpan Wait;
    };
    const Case cases[] = {
        {"2", TimeSpan::FromSeconds(2)},
        {"date+3", TimeSpan::FromSeconds(3)},  // an HTTP date 3 s after the clock's now
        {"soon", TimeSpan::FromMilliseconds(500)},  // unreadable: the computed wait stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Header.toStdString());
        // The date is built inside the loop because the case before has moved the clock by 2 s. An
        // HTTP date holds whole seconds, so the wait is exactly 3 s only if the clock stands on a
        // whole second.
        const QByteArray header =
            c.Header == "date+3"
                ? QByteArray::fromStdString(
                      (Clock->GetUtcNow() + TimeSpan::FromSeconds(3)).ToString("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                : c.Header;
        Server.ClearRequests();
        Server.Script("GET", "/v1/me", ScriptedReply::Error(503, "busy").WithHeader("Retry-After", header));
        Server.Script("GET", "/v1/me", ScriptedReply::Json(200, R"({"subjectId":"u"})"));
        auto task = Client->GetMeAsync({});
        AwaitSends(1);
        PassWait(c.Wait);
        EXPECT_EQ(Testing::Await(task).SubjectId, "u");
        EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 2);
    }
}

TEST_F(RetryTest, ALongRetryAfterEndsInTheOverallTimeOut) {
    Server.Script("GET", "/v1/me", ScriptedReply::Error(503, "busy").WithHeader("Retry-After", "60"));
    auto task = Client->GetMeAsync({});
    AwaitSends(1);
    AwaitRetryWait();
    // At this point the 60 s wait still has 30 s to run, so the overall time-out ends the call
    // first and no second send is made.
    Clock->Advance(TimeSpan::FromSeconds(30));
    EXPECT_THROW(Testing::Await(task), Norv::Base::TimeoutException);
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 1);
}

TEST_F(RetryTest, ASilentServerTimesOutAtThirtySecondsAndTheCallersStopIsACancellation) {
    Server.Script("GET", "/v1/me", ScriptedReply::Held());
    auto timedOut = Client->GetMeAsync({});
    AwaitSends(1);
    Clock->Advance(TimeSpan::FromSeconds(30) - TimeSpan::FromTicks(1));
    // The condition is never true, so this pumps for 50 ms of real time and gives a call that
    // ended too early the chance to show it.
    Testing::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(timedOut.isReady());
    Clock->Advance(TimeSpan::FromTicks(1));
    try {
        Testing::Await(timedOut);
        FAIL() << "no time-out";
    } catch (const Norv::Base::TimeoutException& error) {
        EXPECT_NE(error.Message().find("30 seconds"), std::string::npos);
    }

    Server.Script("GET", "/v1/me", ScriptedReply::Held());
    std::stop_source caller;
    auto canceled = Client->GetMeAsync(caller.get_token());
    // The timed-out call's send is still counted, so 2 means that this call has reached the
    // server.
    AwaitSends(2);
    caller.request_stop();
    EXPECT_THROW(Testing::Await(canceled), Norv::Base::OperationCanceledException);
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 2);
}

TEST_F(RetryTest, ACallerStopDuringAWaitEndsTheCallWithoutAnotherSend) {
    Server.Script("GET", "/v1/me", ScriptedReply::Error(503, "busy"), 2);
    std::stop_source caller;
    auto task = Client->GetMeAsync(caller.get_token());
    AwaitSends(1);
    AwaitRetryWait();
    caller.request_stop();
    EXPECT_THROW(Testing::Await(task), Norv::Base::OperationCanceledException);
    Clock->Advance(TimeSpan::FromSeconds(5));
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 1);
}

TEST_F(RetryTest, ARefusedConnectionIsTriedFourTimesAndReportedWithoutTheQuery) {
    const quint16 closedPort = Testing::ClosedLoopbackPort();
    ASSERT_NE(closedPort, 0);
    // No server is there to count requests, so this handler sits inside the retry handler, where
    // each attempt passes through it.
    auto counting = std::make_shared<Testing::CountingHandler>();
    counting->SetInnerHandler(std::make_shared<NetworkHttpHandler>());
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    // A constant 0.5 from the random source gives the nominal wait, which the exact checks in
    // PassWait depend on.
    auto retry = std::make_shared<RetryHttpHandler>(Clock, RetryPolicy{}, logger, [] { return 0.5; });
    retry->SetInnerHandler(counting);
    auto http = std::make_shared<BackendHttpClient>(
        retry, QUrl(QString("http://127.0.0.1:%1/").arg(closedPort)), TimeSpan::FromSeconds(30), Clock);
    PublicApiClient client(http);

    auto task = client.PollDeviceLoginStatusAsync("SECRET-CODE", "install-1", {});
    const TimeSpan waits[] = {TimeSpan::FromMilliseconds(500), TimeSpan::FromSeconds(1), TimeSpan::FromSeconds(2)};
    for (const TimeSpan wait : waits) {
        // No server can signal these sends; the second timer shows that the attempt has failed and
        // the next wait is armed.
        PassWait(wait);
    }
    try {
        Testing::Await(task);
        FAIL() << "no transport failure";
    } catch (const HttpRequestException& error) {
        EXPECT_NE(error.Message().find("/v1/device-login/status"), std::string::npos) << error.Message();
        EXPECT_EQ(error.Message().find("SECRET"), std::string::npos) << error.Message();
        EXPECT_EQ(error.Message().find("pairingCode"), std::string::npos) << error.Message();
    }
    EXPECT_EQ(counting->Sends, 4);
    ASSERT_EQ(logger->Count(), 3U);
    for (const auto& message : logger->Messages()) {
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
        EXPECT_NE(message.find("/v1/device-login/status"), std::string::npos) << message;
    }
}

TEST(RetryPolicyDelays, JitterSpreadsEachWaitAroundItsNominalValue) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    struct Case {
        double Uniform;
        int Retry;
        TimeSpan Expected;
    };
    // The wait is 500 ms doubled per retry, times a factor that grows with the random number from
    // 0.75 towards 1.25. For 0.999 on retry 0 that is 500 ms x 1.2495 = 624.75 ms, or 6,247,500
    // ticks of 100 ns.
    const Case cases[] = {
        {0.0, 0, TimeSpan::FromMilliseconds(375)},  {0.5, 0, TimeSpan::FromMilliseconds(500)},
        {0.999, 0, TimeSpan::FromTicks(6'247'500)}, {0.5, 1, TimeSpan::FromSeconds(1)},
        {0.0, 2, TimeSpan::FromMilliseconds(1500)}, {0.5, 2, TimeSpan::FromSeconds(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Retry);
        RetryHttpHandler handler(clock, RetryPolicy{}, nullptr, [&] { return c.Uniform; });
        EXPECT_EQ(handler.ComputeDelay(c.Retry), c.Expected);
    }
    const Instant now = Instant::FromUtc(2024, 1, 1, 10);
    EXPECT_EQ(RetryHttpHandler::ParseRetryAfter("120", now), TimeSpan::FromSeconds(120));
    EXPECT_EQ(RetryHttpHandler::ParseRetryAfter("Mon, 01 Jan 2024 10:00:05 GMT", now), TimeSpan::FromSeconds(5));
    // A date an hour in the past gives a zero wait, not a negative one.
    EXPECT_EQ(RetryHttpHandler::ParseRetryAfter("Mon, 01 Jan 2024 09:00:00 GMT", now), TimeSpan::Zero());
    // No value, unlike zero, means that the header is ignored and the computed wait stays.
    EXPECT_FALSE(RetryHttpHandler::ParseRetryAfter("-5", now));
    EXPECT_FALSE(RetryHttpHandler::ParseRetryAfter("", now));
}

class RedirectTest : public Testing::BackendFixture {};

// Each redirect points at a second server that is really listening, so a followed one would be
// recorded there. The call must instead fail with the redirect's own status.
TEST_F(RedirectTest, ARedirectIsNotFollowedSoTheTokenStaysWithTheBackend) {
    Tools::Backend::LocalBackendServer elsewhere(Clock);
    ASSERT_TRUE(elsewhere.Listen(0));
    Bearer->Token = "bearer-secret";
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        Server.Script("GET", "/v1/me",
                      ScriptedReply::Json(status, "").WithHeader(
                          "Location", QByteArray::fromStdString(elsewhere.BaseUrl() + "v1/me")));
        try {
            Testing::Await(Client->GetMeAsync({}));
            FAIL() << "the redirect was followed";
        } catch (const AuthApiException& error) {
            EXPECT_EQ(error.StatusCode(), status);
        }
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
    // One send for each of the four statuses: redirects are not retried either.
    EXPECT_EQ(Server.CountOf("GET", "/v1/me"), 4);
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
