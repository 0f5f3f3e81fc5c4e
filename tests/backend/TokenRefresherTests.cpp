/*
 * Drives the token refresher against a local backend, a token store kept in a vault, and a
 * hand-driven clock. SignIn stores a set with a chosen time left, a refresh either returns that
 * set or trades it for a new one, and the tests then compare the result, the store, the number of
 * backend calls, the log and the reports. The later tests cover refusals, a failed save,
 * cancellation and disposal.
 */
#include "TokenTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LogLevel.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Http {
namespace {

using Identity::TokenSet;
using Norv::Base::LogLevel;
using Norv::Base::TimeSpan;
using Tools::Backend::ScriptedReply;

class TokenRefresherTest : public Testing::TokenFlowFixture {
protected:
    // Waits for the refresh to finish, so a failure inside the task is thrown here, where
    // EXPECT_THROW and the catch blocks can see it.
    TokenSet Refresh() { return Testing::Await(Refresher->RefreshAsync({})); }

    // The set the backend issued last for this session.
    TokenSet Issued(const TokenSet& before) {
        // The tokens, expiry times and session id come from the backend's own record. The user and
        // device ids are taken from the earlier set, because a rotation keeps them.
        const auto session = Server.FindSession(before.SessionSubjectId);
        EXPECT_TRUE(session);
        return TokenSet{session->AccessToken,    session->AccessExpiresAt, session->RefreshToken,
                        session->RefreshExpiresAt, session->SessionId,     before.UserSubjectId,
                        before.DeviceSubjectId};
    }
};

TEST_F(TokenRefresherTest, TheBackendIsCalledOnlyWithinFifteenSecondsOfExpiry) {
    struct Case {
        TimeSpan Left;
        bool Rotates;
    };
    // The limit is inclusive: with exactly 15 s left the tokens are rotated, with one tick more
    // they are not. A token that expired a minute ago takes the same path as one about to expire.
    const Case cases[] = {{TimeSpan::FromSeconds(16), false},
                          {TimeSpan::FromSeconds(15) + TimeSpan::FromTicks(1), false},
                          {TimeSpan::FromSeconds(15), true},
                          {TimeSpan::FromSeconds(1), true},
                          {TimeSpan::FromSeconds(-60), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Left.TotalSeconds());
        // The log is emptied for each case so that exactly one matching line can be expected; the
        // backend's call count runs on, hence callsBefore.
        Logger->Clear();
        const int callsBefore = RefreshCalls();
        const auto stored = SignIn(c.Left);
        const auto result = Refresh();
        if (!c.Rotates) {
            EXPECT_EQ(RefreshCalls(), callsBefore);
            EXPECT_EQ(result, stored);
            // This line is logged whenever the stored set is found fresh enough, here without a
            // peer having rotated anything.
            const auto lines = Logger->Containing("TokenRefresher fast-path: peer already rotated; access valid until ");
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_EQ(lines[0].Level, LogLevel::Debug);
            EXPECT_EQ(lines[0].Template,
                      "TokenRefresher fast-path: peer already rotated; access valid until {ExpiresAt}.");
        } else {
            EXPECT_EQ(RefreshCalls(), callsBefore + 1);
            EXPECT_EQ(result, Issued(stored));
            EXPECT_NE(result.AccessToken, stored.AccessToken);
            EXPECT_NE(result.RefreshToken, stored.RefreshToken);
            EXPECT_EQ(result.UserSubjectId, stored.UserSubjectId);
            EXPECT_EQ(result.DeviceSubjectId, stored.DeviceSubjectId);
            // The new set must already be stored when the call returns, since the backend has
            // replaced the old refresh token.
            EXPECT_EQ(Stored(), result);
            const auto lines = Logger->Containing("TokenRefresher rotated tokens; access valid until ");
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_EQ(lines[0].Level, LogLevel::Information);
            EXPECT_EQ(lines[0].Template, "TokenRefresher rotated tokens; access valid until {AccessExpiresAt}.");
            // The refresh call is anonymous.
            EXPECT_EQ(BearerOf(RequestsTo("POST", "/v1/auth/refresh").back()), "<none>");
        }
    }
}

// The answer names a new session but no user or device, so those two ids must carry over from the
// stored set. Its expiry times use both "+00:00" and "Z", and both must read as UTC.
TEST_F(TokenRefresherTest, TheSessionIdComesFromTheAnswer) {
    const auto stored = SignIn(TimeSpan::FromSeconds(5));
    Server.Script("POST", "/v1/auth/refresh",
                  ScriptedReply::Json(200, R"({"accessToken":"at_new","accessExpiresAt":"2024-01-01T10:15:00+00:00",)"
                                           R"("refreshToken":"rt_new","refreshExpiresAt":"2024-02-01T10:00:00Z",)"
                                           R"("sessionId":"session-rotated"})"));
    const auto result = Refresh();
    EXPECT_EQ(result, (TokenSet{"at_new", Norv::Base::Instant::FromUtc(2024, 1, 1, 10, 15), "rt_new",
                                Norv::Base::Instant::FromUtc(2024, 2, 1, 10), "session-rotated",
                                stored.UserSubjectId, stored.DeviceSubjectId}));
}

TEST_F(TokenRefresherTest, ConcurrentCallersShareOneRotation) {
    const auto stored = SignIn(TimeSpan::FromSeconds(5));
    std::vector<QCoro::Task<TokenSet>> calls;
    for (int i = 0; i < 4; ++i) {
        // A QCoro task starts running when it is created, so all four calls are under way before
        // the first is awaited. With 5 s left, each alone would rotate; the three that come later
        // must find the new set instead.
        calls.push_back(Refresher->RefreshAsync({}));
    }
    std::vector<TokenSet> results;
    for (auto& call : calls) {
        results.push_back(Testing::Await(call));
    }
    EXPECT_EQ(RefreshCalls(), 1);
    for (const auto& result : results) {
        EXPECT_EQ(result, Issued(stored));
    }
}

TEST_F(TokenRefresherTest, ARefusalThatNeedsASignInClearsTheStoreAndIsReported) {
    SignIn(TimeSpan::FromSeconds(5));
    Server.Script("POST", "/v1/auth/refresh",
                  ScriptedReply::Error(401, std::string("auth.refresh-expired"), std::string("Refresh token expired.")));
    auto first = Refresher->RefreshAsync({});
    // This call is queued behind the first. By its turn the refusal has emptied the store, so it
    // fails locally with the empty-store error and sends nothing.
    auto queued = Refresher->RefreshAsync({});
    try {
        Testing::Await(first);
        FAIL() << "no failure";
    } catch (const AuthSessionException& error) {
        EXPECT_EQ(error.ErrorCode(), "auth.refresh-expired");
        EXPECT_TRUE(error.RequiresLogin());
    }
    try {
        Testing::Await(queued);
        FAIL() << "no failure";
    } catch (const AuthSessionException&) {
        FAIL() << "the queued caller gets the plain error";
    } catch (const AuthApiException& error) {
        EXPECT_EQ(error.ErrorCode(), "auth.refresh-invalid");
        EXPECT_EQ(error.StatusCode(), 401);
        EXPECT_STREQ(error.what(), "No refresh token is persisted; the user must log in again.");
    }
    EXPECT_EQ(RefreshCalls(), 1);
    EXPECT_FALSE(Stored());
    EXPECT_FALSE(Vault->Peek("auth.tokens"));
    // The report may arrive after the callers have their errors, so the loop is pumped until it
    // does.
    ASSERT_TRUE(Testing::PumpUntil([&] { return !Reporter->Reports().empty(); }));
    EXPECT_EQ(Reporter->Reports(),
              (std::vector<Testing::RecordingReporter::Report>{{"auth.refresh-invalid", "error", "auth.refresh-expired"}}));
}

TEST_F(TokenRefresherTest, OtherFailuresLeaveTheTokensForTheNextAttempt) {
    // The first case shares its 401 status with a refusal that clears the store, so the error code
    // decides, not the status alone. The last has a body that is not JSON and must still end as an
    // API error.
    const ScriptedReply failures[] = {
        ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("Expired.")),
        ScriptedReply::Error(400, std::string("bad.request"), std::string("No.")),
        ScriptedReply::Text(404, "<html>not here</html>"),
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.Status);
        // Signing in again is needed for each case: the retry below leaves a fresh set behind, and
        // the next refresh would return it without calling the backend.
        const auto stored = SignIn(TimeSpan::FromSeconds(5));
        Server.Script("POST", "/v1/auth/refresh", failure);
        EXPECT_THROW(Refresh(), AuthApiException);
        EXPECT_EQ(Stored(), stored);
        const auto retried = Refresh();
        EXPECT_EQ(retried, Issued(stored)) << "the next call tries again with the same refresh token";
    }
    EXPECT_TRUE(Reporter->Reports().empty());
}

TEST_F(TokenRefresherTest, AnEmptyStoreIsThePlainRefreshInvalidError) {
    try {
        Refresh();
        FAIL() << "no failure";
    } catch (const AuthSessionException&) {
        FAIL() << "not a session error";
    } catch (const AuthApiException& error) {
        EXPECT_EQ(error.ErrorCode(), "auth.refresh-invalid");
        EXPECT_EQ(error.StatusCode(), 401);
        EXPECT_STREQ(error.what(), "No refresh token is persisted; the user must log in again.");
    }
    // With no refresh token there is nothing to send, and no session was lost that would need a
    // report.
    EXPECT_EQ(RefreshCalls(), 0);
    EXPECT_TRUE(Reporter->Reports().empty());
}

TEST_F(TokenRefresherTest, ATokenTheServerRefusedIsRotatedWhateverTheLocalClockSays) {
    // Ten minutes left is far outside the 15 s limit, so RefreshAsync would return this set
    // unchanged. RefreshRejectedAsync is told which access token was refused and rotates while
    // that is still the stored one.
    const auto stored = SignIn(TimeSpan::FromMinutes(10));
    const auto rotated = Testing::Await(Refresher->RefreshRejectedAsync(stored.AccessToken, {}));
    EXPECT_EQ(RefreshCalls(), 1);
    EXPECT_EQ(rotated, Issued(stored));
    EXPECT_NE(rotated.AccessToken, stored.AccessToken);
    // A caller still holding the old token finds the new one: a peer rotated already.
    EXPECT_EQ(Testing::Await(Refresher->RefreshRejectedAsync(stored.AccessToken, {})), rotated);
    EXPECT_EQ(RefreshCalls(), 1);
}

TEST_F(TokenRefresherTest, RotatedTokensWhoseSaveFailsAreKeptAndUsedNextTime) {
    const auto stored = SignIn(TimeSpan::FromSeconds(5));
    // The refresher's load reads the vault once; the save's read fails.
    Vault->ThrowOnGetFrom = Vault->Gets.load() + 2;
    const auto rotated = Refresh();
    EXPECT_EQ(rotated, Issued(stored));
    const auto warnings =
        Logger->Containing("TokenRefresher could not persist rotated tokens; they are kept in memory for this run.");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].Level, LogLevel::Warning);
    // The save failed, so this set can only come from the copy kept in memory.
    EXPECT_EQ(Stored(), rotated);

    // The spent refresh token is never sent again: the next rotation uses the new one, which
    // the backend accepts.
    Clock->Advance(TimeSpan::FromMinutes(15));
    const auto next = Refresh();
    EXPECT_EQ(RefreshCalls(), 2);
    EXPECT_EQ(next, Issued(rotated));
    const auto bodies = RequestsTo("POST", "/v1/auth/refresh");
    EXPECT_NE(bodies[1].Body.indexOf(QByteArray::fromStdString(rotated.RefreshToken)), -1);
}

TEST_F(TokenRefresherTest, AWaiterCanBeCancelledAndADisposedRefresherRefuses) {
    SignIn(TimeSpan::FromSeconds(5));
    Server.Script("POST", "/v1/auth/refresh", ScriptedReply::Held());
    auto holder = Refresher->RefreshAsync({});
    // The first call must be at the backend before the second starts; otherwise the second might
    // not have to wait behind it.
    ASSERT_TRUE(Testing::PumpUntil([&] { return RefreshCalls() == 1; }));
    std::stop_source cancel;
    auto waiter = Refresher->RefreshAsync(cancel.get_token());
    cancel.request_stop();
    EXPECT_THROW(Testing::Await(waiter), Norv::Base::OperationCanceledException);
    // The held call outlives the client's usual time-out and ends at a refresh's own bound.
    Clock->Advance(TimeSpan::FromSeconds(30));
    Testing::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(holder.isReady());
    // The clock has already moved 30 s since the send, so only the rest of the bound is added.
    Clock->Advance(PublicApiClient::RefreshReplyBound - TimeSpan::FromSeconds(30));
    EXPECT_THROW(Testing::Await(holder), Norv::Base::TimeoutException);
    // A time-out does not show that the refresh token is spent, so the stored set is kept.
    EXPECT_TRUE(Stored());

    Refresher->Dispose();
    // Disposing twice must be harmless; only a refresh after disposal is an error.
    Refresher->Dispose();
    EXPECT_THROW(Refresh(), Norv::Base::ObjectDisposedException);
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
