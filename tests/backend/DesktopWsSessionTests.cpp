/*
 * Drives the desktop WebSocket client against the fixture's test server and checks a session from
 * both ends: what the client raises, logs and reports as its state, and which messages and close
 * codes the server receives. Time-outs, the heartbeat watchdog and the reconnect back-off run on a
 * manual clock, so they move only when a test advances it, while network traffic is pumped until a
 * condition holds. Tests that replace Client dispose of the old one first, and tests that repeat a
 * scenario clear the records they are about to check.
 */
#include "DesktopWsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchRequestPayload.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchResponsePayload.h"
#include "Norv/Vorerev/Auth/Ws/WsHandshakeException.h"
#include "Norv/Vorerev/Auth/Ws/WsTransportException.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws::Testing {
namespace {

using Norv::Base::LogLevel;
using Norv::Base::TimeSpan;
using State::ConnectionState;

class DesktopWsSessionTest : public DesktopWsFixture {
protected:
    // The coroutine starts at the call, so the request is registered and queued before the
    // returned task is awaited. Tests rely on this to look at the outbox or the pending count
    // while they still hold the task. The fixed 50 shows up as maxResults in the payload.
    QCoro::Task<Envelope> Search(std::string keyword, TimeSpan timeout = TimeSpan::FromSeconds(10),
                                 std::stop_token token = {}) {
        return Client->RequestAsync("BROKER_SEARCH_REQUEST", BrokerSearchRequestPayload{std::move(keyword), 50},
                                    "BROKER_SEARCH_RESPONSE", timeout, std::move(token));
    }

    // The count covers all messages raised so far, including the two that StartOnline leaves
    // behind, so the first message a test sends is number three.
    bool AwaitMessages(std::size_t count) {
        return PumpUntil([&] { return Messages.size() >= count; });
    }
};

TEST_F(DesktopWsSessionTest, AMessageInManyFramesIsDecodedOnceAfterItsLastFrame) {
    StartOnline();
    const std::string reason(40000, 'r');
    const std::string text = R"({"id":"srv_big","type":"CREDIT_UPDATED","version":1,"sentAt":"2024-01-01T10:00:00+00:00",)"
                             R"("payload":{"balance":"12.50","delta":"1","direction":"CREDIT","currency":"CREDITS","reason":")" +
                             reason + R"("}})";
    ASSERT_TRUE(Server.SendText(text, 1000));
    ASSERT_TRUE(AwaitMessages(3));
    // Gives a wrongly repeated delivery time to arrive; without it the exact count of three could
    // pass before a fourth message was seen.
    Settle();
    ASSERT_EQ(Messages.size(), 3U);
    EXPECT_EQ(Messages[2].Type, "CREDIT_UPDATED");
    EXPECT_EQ((*Messages[2].Payload)["reason"], reason);
}

TEST_F(DesktopWsSessionTest, EveryPingIsAnsweredWithItsSequenceAndTheClientsTime) {
    StartOnline();
    // Moves the clock off 10:00:00, so the 10:00:03 expected below proves that clientTime is read
    // when the PING is answered, not when the session starts.
    Clock->Advance(TimeSpan::FromSeconds(3));
    // 99 means that no PING has been seen yet, so only the first one records a value. The value
    // adds what waits in the outbox to the PONGs the server already has, which catches an early
    // answer wherever it has got to.
    std::size_t pongsWhenPingRaised = 99;
    auto watch = Client->ServerMessageReceived().Subscribe([&](const WsServerMessageEventArgs& message) {
        if (message.Envelope.Type == "PING" && pongsWhenPingRaised == 99) {
            pongsWhenPingRaised = Client->Outbox().Count() + Server.ReceivedOfType("PONG").size();
        }
    });
    ASSERT_TRUE(Server.SendPing(7));
    // A null payload and an empty object both lack a sequence; each still gets its PONG, with a
    // null seq.
    ASSERT_TRUE(Server.SendEnvelope("PING", "null"));
    ASSERT_TRUE(Server.SendEnvelope("PING", "{}"));
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("PONG").size() == 3; }));
    EXPECT_EQ(pongsWhenPingRaised, 0U) << "the PING is raised before its answer is queued";
    const auto pongs = ServerReceived("PONG");
    EXPECT_EQ(pongs[0]["payload"], JsonValue::parse(R"({"clientTime":"2024-01-01T10:00:03+00:00","seq":7})"));
    EXPECT_EQ(pongs[1]["payload"], JsonValue::parse(R"({"clientTime":"2024-01-01T10:00:03+00:00","seq":null})"));
    EXPECT_EQ(pongs[2]["payload"]["seq"], nullptr);
    for (const auto& pong : pongs) {
        EXPECT_EQ(pong["version"], 1);
        EXPECT_EQ(pong["id"].get<std::string>().size(), 30U);
    }
}

// The limit is three intervals of 15 s, and reaching it is enough. It is checked only on a
// watchdog tick: with the last PING at 10 s, the tick at 50 s sees 40 s of silence and lets it
// pass, and the tick at 55 s sees 45 s and closes.
TEST_F(DesktopWsSessionTest, SilenceBeyondThreeHeartbeatIntervalsClosesWithTheIdleCode) {
    StartOnline();
    // The watchdog ticks every 5 s from the start; the last PING comes 10 s in.
    AdvanceBy(TimeSpan::FromSeconds(10));
    ASSERT_TRUE(Server.SendPing(1));
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("PONG").size() == 1; }));
    AdvanceBy(TimeSpan::FromSeconds(40));  // tick at 50 s: 40 s of silence
    EXPECT_TRUE(Server.ClientCloses().empty());
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
    // 10 + 40 + 4.9 puts the clock at 54.9 s, just short of the tick at 55 s, so the connection
    // must still be open.
    Clock->Advance(TimeSpan::FromSeconds(4) + TimeSpan::FromMilliseconds(900));  // 44.9 s, no tick yet
    Settle();
    EXPECT_TRUE(Server.ClientCloses().empty());
    Clock->Advance(TimeSpan::FromMilliseconds(100));  // tick at 55 s: 45 s
    ASSERT_TRUE(PumpUntil([&] { return !Server.ClientCloses().empty(); }));
    EXPECT_EQ(Server.ClientCloses()[0].Code, 4011);
    EXPECT_EQ(Server.ClientCloses()[0].Reason, "client.idle-timeout");
    const auto timeout = Logger->Single(6005);
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->Message, "WS heartbeat timeout: 00:00:45 since last PING. Closing 4011.");
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
    EXPECT_EQ(LastReason(), "ws.close.4011");

    // Not online (the server refuses the reconnects): the watchdog leaves the connection alone.
    Server.RejectUpgrades(100, 503);
    // A minute without a PING is longer than the 45 s limit, so the count stays at one only if the
    // watchdog ignores a client that is not online.
    AdvanceBy(TimeSpan::FromSeconds(60));
    EXPECT_EQ(Logger->ByEventId(6005).size(), 1U);
}

// A setting of 0 or 1 is treated as two intervals, here 2 x 10 = 20 s. Taken literally, 1 would
// mean 10 s and the connection would already be closed at the 15 s check.
TEST_F(DesktopWsSessionTest, AMissedPongCountBelowTwoAllowsTwoIntervals) {
    for (const int missed : {0, 1}) {
        SCOPED_TRACE(missed);
        Options->MissedPongCloseAfter = missed;
        Options->HeartbeatInterval = TimeSpan::FromSeconds(10);
        RuntimeConfig = std::make_shared<DesktopWsRuntimeConfig>(*Options);
        Await(Client->DisposeAsync());
        Client = MakeClient();
        // Drops the close recorded in the round before, which would otherwise fail the check at 15
        // s.
        Server.ClearRecords();
        StartOnline();
        AdvanceBy(TimeSpan::FromSeconds(15));
        EXPECT_TRUE(Server.ClientCloses().empty());
        AdvanceBy(TimeSpan::FromSeconds(5));  // two intervals of 10 s
        ASSERT_TRUE(PumpUntil([&] { return !Server.ClientCloses().empty(); }));
        EXPECT_EQ(Server.ClientCloses()[0].Code, 4011);
    }
}

TEST_F(DesktopWsSessionTest, ABrokerSearchIsAnsweredByTheReplyCarryingItsId) {
    StartOnline();
    auto reply = Await(Search("north"));
    EXPECT_EQ(reply.Type, "BROKER_SEARCH_RESPONSE");
    const auto requests = ServerReceived("BROKER_SEARCH_REQUEST");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(reply.Id, requests[0]["id"].get<std::string>());
    EXPECT_EQ(requests[0]["payload"], JsonValue::parse(R"({"keyword":"north","maxResults":50})"));
    const auto result = EnvelopeSerializer::PayloadAs<BrokerSearchResponsePayload>(reply.Payload);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status, "OK");
    ASSERT_TRUE(result->Companies);
    ASSERT_EQ(result->Companies->size(), 1U);
    EXPECT_EQ((*result->Companies)[0].Company, "Northwind Markets Ltd");
    ASSERT_TRUE((*result->Companies)[0].Servers);
    EXPECT_EQ((*result->Companies)[0].Servers->size(), 2U);
    // The reply also reaches the subscribers.
    EXPECT_EQ(MessagesOfType("BROKER_SEARCH_RESPONSE").size(), 1U);
    // The entry must go once the reply is in; one left behind would block its id, since a request
    // whose id is already waiting is refused.
    EXPECT_EQ(Client->PendingRequestCount(), 0U);
}

// A matching id alone does not satisfy a request. A reply with the right id but another type ends
// it with an error naming both types, and the caller does not have to sit out the time-out.
TEST_F(DesktopWsSessionTest, AReplyOfAnotherKindFailsTheRequest) {
    StartOnline();
    Server.SetReplyKind("ERROR");
    EXPECT_EQ(FailureOf<WsTransportException>(Search("north")),
              "Expected WS response 'BROKER_SEARCH_RESPONSE' for request 'BROKER_SEARCH_REQUEST', got 'ERROR'.");
}

// The time-out is exact to one tick of the clock: at 8 s minus one tick the request still waits,
// and at 8 s it fails. Replies are held so that nothing but the clock can end it.
TEST_F(DesktopWsSessionTest, ARequestTimesOutOnTheClockAndALateReplyIsOnlyRaised) {
    StartOnline();
    Server.SetRepliesHeld(true);
    auto request = Search("north", TimeSpan::FromSeconds(8));
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("BROKER_SEARCH_REQUEST").size() == 1; }));
    Clock->Advance(TimeSpan::FromSeconds(8) - TimeSpan::FromTicks(1));
    Settle();
    EXPECT_FALSE(request.isReady());
    Clock->Advance(TimeSpan::FromTicks(1));
    EXPECT_EQ(FailureOf<Norv::Base::TimeoutException>(std::move(request)),
              "Timed out waiting for WS response 'BROKER_SEARCH_RESPONSE'.");
    EXPECT_EQ(Client->PendingRequestCount(), 0U);

    // Reuses the id of the request that has timed out. With nobody waiting for it, the reply must
    // go to the subscribers like any other message and leave the connection online.
    const auto id = ServerReceived("BROKER_SEARCH_REQUEST")[0]["id"].get<std::string>();
    ASSERT_TRUE(Server.SendEnvelope("BROKER_SEARCH_RESPONSE", R"({"status":"OK"})", id));
    ASSERT_TRUE(PumpUntil([&] { return MessagesOfType("BROKER_SEARCH_RESPONSE").size() == 1; }));
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
}

TEST_F(DesktopWsSessionTest, CancellingARequestEndsItAndLeavesNothingPending) {
    StartOnline();
    Server.SetRepliesHeld(true);
    std::stop_source stop;
    auto request = Search("north", TimeSpan::FromSeconds(30), stop.get_token());
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("BROKER_SEARCH_REQUEST").size() == 1; }));
    stop.request_stop();
    EXPECT_THROW(Await(request), Norv::Base::OperationCanceledException);
    EXPECT_EQ(Client->PendingRequestCount(), 0U);
    // A cancelled request must take its 30 s timer with it; a leftover one would make this count
    // two.
    EXPECT_EQ(Clock->ActiveTimersCount(), 1U) << "only the watchdog is left";
}

TEST_F(DesktopWsSessionTest, ARequestIdAlreadyWaitingIsRefused) {
    StartOnline();
    Server.SetRepliesHeld(true);
    // Forces both requests onto one id. Replies are held, so the first is still waiting when the
    // second is made.
    Client->SetMessageIdSource([] { return std::string("msg_same"); });
    auto first = Search("a");
    try {
        Await(Search("b"));
        FAIL() << "no failure";
    } catch (const Norv::Base::InvalidOperationException& error) {
        EXPECT_EQ(error.Message(), "Duplicate WS request id 'msg_same'.");
    }
    // The refused request must not remove or replace the entry of the first, which goes on waiting
    // under the same id.
    EXPECT_EQ(Client->PendingRequestCount(), 1U);
    EXPECT_FALSE(first.isReady());
}

TEST_F(DesktopWsSessionTest, RequestArgumentsAreCheckedBeforeAnythingIsQueued) {
    struct Case {
        std::string Type;
        std::string Expected;
        TimeSpan Timeout;
        std::string ParamName;
    };
    const Case cases[] = {{" ", "X_RESPONSE", TimeSpan::FromSeconds(1), "type"},
                          {"X_REQUEST", "", TimeSpan::FromSeconds(1), "expectedResponseType"},
                          {"X_REQUEST", "X_RESPONSE", TimeSpan::Zero(), "timeout"},
                          {"X_REQUEST", "X_RESPONSE", -TimeSpan::FromSeconds(1), "timeout"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ParamName);
        try {
            Await(Client->RequestJsonAsync(c.Type, JsonValue::object(), c.Expected, c.Timeout, {}));
            FAIL() << "no failure";
        } catch (const Norv::Base::ArgumentException& error) {
            EXPECT_EQ(error.ParamName(), c.ParamName);
            if (c.ParamName == "timeout") {
                EXPECT_EQ(error.Message(), "Request timeout must be positive.");
            }
        }
    }
    // The client was not started in this test, so anything queued would still be in the outbox.
    // Zero shows that the arguments are checked before the queueing.
    EXPECT_EQ(Client->Outbox().Count(), 0U);
}

TEST_F(DesktopWsSessionTest, RequestsQueuedOfflineAreSentAfterTheHandshakeAndAFullOutboxKeepsTheNewest) {
    Await(Client->DisposeAsync());
    // This outbox holds one entry, so the second search pushes out the first: one entry left and
    // one counted as dropped.
    Client = MakeClient(1);
    auto first = Search("first", TimeSpan::FromSeconds(30));
    auto second = Search("harbor", TimeSpan::FromSeconds(30));
    EXPECT_EQ(Client->Outbox().Count(), 1U);
    EXPECT_EQ(Client->Outbox().DroppedCount(), 1);
    StartOnline();
    const auto reply = Await(second);
    EXPECT_EQ(reply.Type, "BROKER_SEARCH_RESPONSE");
    const auto requests = ServerReceived("BROKER_SEARCH_REQUEST");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0]["payload"]["keyword"], "harbor");
    // The dropped one ends by its time-out.
    Clock->Advance(TimeSpan::FromSeconds(30));
    // Being dropped from the outbox does not fail a request. It stays pending, so its caller
    // learns of the loss only when the 30 s are over.
    EXPECT_THROW(Await(first), Norv::Base::TimeoutException);
}

// Stopping must empty the outbox and fail waiting requests, whether the client was reconnecting or
// had not been started. Each round queues a request and a plain message for one user, stops, signs
// in as another and checks that the server gets nothing from the first.
TEST_F(DesktopWsSessionTest, AStopEmptiesTheOutboxSoTheNextSignInSendsNothingQueuedBefore) {
    struct Case {
        const char* Name;
        bool OnlineFirst;  // queued while the session reconnects, else before any start
    };
    for (const auto& c : {Case{"queued while reconnecting, then signed out", true},
                          Case{"queued before any start, then stopped", false}}) {
        SCOPED_TRACE(c.Name);
        Await(Client->DisposeAsync());
        Client = MakeClient();
        Server.ClearRecords();
        // Kept so that the server can listen on the same port again after Close, where the client
        // will look for it.
        const auto port = Server.Port();
        if (c.OnlineFirst) {
            StartOnline();
            Server.Close();
            ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
        }
        auto request = Search("first user's search", TimeSpan::FromMinutes(5));
        Envelope note;
        note.Id = std::string("msg_first_user_note");
        note.Type = std::string("DIAGNOSTIC_REPORT");
        note.Version = 1;
        // A plain message has no pending entry that a stop could fail, so only emptying the outbox
        // keeps it from the next session. Together with the search it makes two entries.
        Client->Send(note);
        ASSERT_EQ(Client->Outbox().Count(), 2U);

        // A sign-out stops the live session; the request does not wait for its time-out.
        Await(Client->StopAsync({}));
        EXPECT_EQ(Client->Outbox().Count(), 0U);
        // The clock has not moved, so the five-minute time-out plays no part; the stop itself ends
        // the request and appears as the reason at the end of the text.
        EXPECT_EQ(FailureOf<WsTransportException>(std::move(request)),
                  "WebSocket connection stopped before pending requests completed: stop.");
        EXPECT_EQ(Client->PendingRequestCount(), 0U);

        // The next user's session gets only its own handshake.
        if (c.OnlineFirst) {
            ASSERT_TRUE(Server.Listen(port));
        }
        auto next = Tokens();
        next.AccessToken = "access-2";
        next.UserSubjectId = "user-2";
        next.SessionSubjectId = "session-2";
        Await(Client->StartAsync(next, {}));
        ASSERT_TRUE(PumpUntil([&] { return Server.OpenSessionCount() == 1; }));
        // Something sent after the start goes out, so anything queued before would have too.
        auto probe = Search("second user's search");
        EXPECT_EQ(Await(probe).Type, "BROKER_SEARCH_RESPONSE");
        const auto requests = ServerReceived("BROKER_SEARCH_REQUEST");
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0]["payload"]["keyword"], "second user's search");
        EXPECT_TRUE(Server.ReceivedOfType("DIAGNOSTIC_REPORT").empty());
        EXPECT_EQ(Server.Upgrades().back().Header("Authorization"), "Bearer access-2");
    }
}

TEST_F(DesktopWsSessionTest, AnEnvelopeWithoutIdIsDeliveredAndReadingGoesOn) {
    StartOnline();
    ASSERT_TRUE(Server.SendEnvelope("SERVER_NOTICE", R"({"level":"info","message":"hello"})", std::nullopt));
    // This PING is answered only if the reader survived the notice, so its PONG proves that
    // reading goes on.
    ASSERT_TRUE(Server.SendPing(3));
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("PONG").size() == 1; }));
    const auto notices = MessagesOfType("SERVER_NOTICE");
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_FALSE(notices[0].Id);
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
    EXPECT_TRUE(Logger->ByEventId(6001).empty());
}

TEST_F(DesktopWsSessionTest, AFailingSubscriberIsLoggedAndTheOthersGoOnReceiving) {
    StartOnline();
    std::vector<std::string> after;
    auto failing = Client->ServerMessageReceived().Subscribe([](const WsServerMessageEventArgs&) {
        throw std::runtime_error("subscriber broke");
    });
    auto later = Client->ServerMessageReceived().Subscribe(
        [&](const WsServerMessageEventArgs& message) { after.push_back(message.Envelope.Type.value_or("")); });
    ASSERT_TRUE(Server.SendEnvelope("CREDIT_UPDATED", R"({"balance":"1"})"));
    ASSERT_TRUE(Server.SendPing(4));
    // A PONG is queued after its PING has been raised, so once it arrives both messages have
    // passed through the subscribers. The failing one threw for each of them, hence two log
    // entries.
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("PONG").size() == 1; }));
    EXPECT_EQ(after, (std::vector<std::string>{"CREDIT_UPDATED", "PING"}));
    EXPECT_EQ(MessagesOfType("CREDIT_UPDATED").size(), 1U);
    const auto failures = Logger->ByEventId(6006);
    ASSERT_EQ(failures.size(), 2U);
    EXPECT_EQ(failures[0].Message, "WS message handler failed for CREDIT_UPDATED; reading goes on.");
    EXPECT_EQ(Client->CurrentState(), ConnectionState::Online);
}

TEST_F(DesktopWsSessionTest, AMessageOverTheCapClosesWith1009AsATransportFailure) {
    // The filler alone is as long as the cap, so the JSON around it takes the message over.
    const std::string huge = R"({"id":"srv_huge","type":"CREDIT_UPDATED","payload":{"reason":")" +
                             std::string(DesktopWsClient::MaxMessageBytes, 'x') + R"("}})";
    for (const std::size_t fragment : {std::size_t(64 * 1024), std::size_t(0)}) {
        SCOPED_TRACE(fragment);
        Await(Client->DisposeAsync());
        Client = MakeClient();
        Server.ClearRecords();
        // Both rounds log event 6001, so the entry of the first must not be left for the second to
        // find.
        Logger->Clear();
        StartOnline();
        ASSERT_TRUE(Server.SendText(huge, fragment));
        ASSERT_TRUE(PumpUntil([&] { return !Server.ClientCloses().empty(); }));
        EXPECT_EQ(Server.ClientCloses()[0].Code, 1009);
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
        EXPECT_EQ(LastReason(), "ws.close.MessageTooBig");
        const auto failure = Logger->Single(6001);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Message, "WS receive loop terminated by exception.");
        EXPECT_THROW(std::rethrow_exception(failure->Exception), WsTransportException);
        EXPECT_TRUE(MessagesOfType("CREDIT_UPDATED").empty());
    }
}

TEST_F(DesktopWsSessionTest, AMessageTooDeepOrMalformedClosesWith1007AndTheSessionReconnects) {
    // 100000 nested arrays are well-formed JSON, so only the depth can make this text fail. The
    // other text breaks off inside its payload object.
    const std::string deep = R"({"id":"srv_deep","type":"CREDIT_UPDATED","payload":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}";
    for (const std::string& bad : {deep, std::string(R"({"id":"srv_bad","type":"CREDIT_UPDATED","payload":{)")}) {
        SCOPED_TRACE(bad.size());
        Await(Client->DisposeAsync());
        Client = MakeClient();
        Server.ClearRecords();
        Logger->Clear();
        StartOnline();
        ASSERT_TRUE(Server.SendText(bad, 0));
        ASSERT_TRUE(PumpUntil([&] { return !Server.ClientCloses().empty(); }));
        EXPECT_EQ(Server.ClientCloses()[0].Code, 1007);
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Connecting; }));
        const auto failure = Logger->Single(6001);
        ASSERT_TRUE(failure);
        // Bad content is logged with a WsHandshakeException and a message over the cap with a
        // WsTransportException, so the type tells the two apart.
        EXPECT_THROW(std::rethrow_exception(failure->Exception), WsHandshakeException);
        EXPECT_TRUE(MessagesOfType("CREDIT_UPDATED").empty());
        // The next attempt waits its back-off, then the session is online again.
        Settle();
        // Counted while the client is still waiting, so the check at the end shows that the 30 s
        // brought exactly one new attempt.
        const auto upgrades = Server.Upgrades().size();
        EXPECT_EQ(Client->CurrentState(), ConnectionState::Connecting);
        AdvanceBy(TimeSpan::FromSeconds(30), TimeSpan::FromSeconds(1));
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Online; }));
        EXPECT_EQ(Server.Upgrades().size(), upgrades + 1);
    }
}

TEST_F(DesktopWsSessionTest, TheSendLoopKeepsQueueOrder) {
    StartOnline();
    // All five are sent before the test pumps, so they can wait in the outbox together and their
    // order at the server shows how it is drained: index 0 must hold msg_1 and index 4 msg_5.
    for (int i = 1; i <= 5; ++i) {
        Envelope envelope;
        envelope.Id = "msg_" + std::to_string(i);
        envelope.Type = std::string("CLIENT_EVENT");
        envelope.Version = 1;
        envelope.SentAt = Clock->GetUtcNow();
        Client->Send(envelope);
    }
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("CLIENT_EVENT").size() == 5; }));
    const auto sent = ServerReceived("CLIENT_EVENT");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[static_cast<std::size_t>(i)]["id"], "msg_" + std::to_string(i + 1));
    }
}

// A server close that ends the session does not fail waiting requests, unlike StopAsync, which
// ends them at once. The request stays pending while the client is Disconnected, until its own 20
// s run out.
TEST_F(DesktopWsSessionTest, ASessionEndingCloseLeavesWaitingRequestsToTheirTimeOut) {
    StartOnline();
    Server.SetRepliesHeld(true);
    auto request = Search("north", TimeSpan::FromSeconds(20));
    ASSERT_TRUE(PumpUntil([&] { return Server.ReceivedOfType("BROKER_SEARCH_REQUEST").size() == 1; }));
    ASSERT_TRUE(Server.CloseSession(4012, "signed out elsewhere"));
    ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() == ConnectionState::Disconnected; }));
    Settle();
    EXPECT_FALSE(request.isReady());
    EXPECT_EQ(Client->PendingRequestCount(), 1U);
    Clock->Advance(TimeSpan::FromSeconds(20));
    EXPECT_THROW(Await(request), Norv::Base::TimeoutException);
}

TEST_F(DesktopWsSessionTest, ServerCloseCodesDecideTheStateOnce) {
    struct Case {
        std::optional<int> Code;  // none: the connection drops without a close frame
        ConnectionState State;
        std::string Reason;
    };
    // 4012 ends in Disconnected, 4001, 4014 and 4015 ask for a new login, and 4002 locks. The
    // other cases, an unlisted code such as 4999 and a drop without any code included, lead to a
    // reconnect. In the reason, 1001 appears by name and the 4xxx codes as numbers.
    const Case cases[] = {
        {4012, ConnectionState::Disconnected, "ws.close.4012"},
        {4001, ConnectionState::LoginRequired, "ws.close.4001"},
        {4014, ConnectionState::LoginRequired, "ws.close.4014"},
        {4015, ConnectionState::LoginRequired, "ws.close.4015"},
        {4002, ConnectionState::Locked, "ws.close.4002"},
        {1001, ConnectionState::Connecting, "ws.close.EndpointUnavailable"},
        {4999, ConnectionState::Connecting, "ws.close.4999"},
        {std::nullopt, ConnectionState::Connecting, "ws.connection-lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        Await(Client->DisposeAsync());
        States.clear();
        Client = MakeClient();
        StartOnline();
        // Taken after going online, so only changes caused by the close are counted. Exactly one
        // more is allowed, which catches a close reported twice.
        const auto before = States.size();
        if (c.Code) {
            ASSERT_TRUE(Server.CloseSession(*c.Code, "bye"));
        } else {
            ASSERT_TRUE(Server.DropSession());
        }
        ASSERT_TRUE(PumpUntil([&] { return Client->CurrentState() != ConnectionState::Online; }));
        Settle();
        ASSERT_EQ(States.size(), before + 1) << "one event per drop";
        EXPECT_EQ(States.back(), (WsConnectionStateChangedEventArgs{c.State, c.Reason}));
        if (c.Code) {
            EXPECT_TRUE(Logger->HasMessage(LogLevel::Information, "WS close received: status=" +
                                                                      DesktopWsClient::CloseStatusText(*c.Code) +
                                                                      " description=bye."));
        } else {
            // Without a close frame there is no status to log, so the drop shows up as event 6001
            // instead.
            EXPECT_FALSE(Logger->ByEventId(6001).empty());
        }
        Logger->Clear();
    }
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws::Testing
