/*
 * Follows a credit update from the socket message to the stored balance. The dispatcher picks the
 * CREDIT_UPDATED messages, decodes them and passes them to the mirror under the token given to
 * Start; the mirror parses the balance and raises an event only when the number changes. The tests
 * take the mirror alone, then the dispatcher with a fake client, and last the whole way over a
 * live session. Bad input ends in a log entry and not in an exception for the sender of the event.
 */
#include "DesktopWsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Ws/CreditBalanceMirror.h"
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedDispatcher.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::Auth::Ws::Testing {
namespace {

using Norv::Base::Decimal;
using Norv::Base::LogLevel;

CreditUpdatedPayload Update(std::optional<std::string> currency, std::optional<std::string> balance,
                            std::optional<std::string> reason = std::string("purchase")) {
    CreditUpdatedPayload payload;
    payload.Currency = std::move(currency);
    payload.Balance = std::move(balance);
    payload.Reason = std::move(reason);
    // Delta and direction are set to values that do not fit the balances, so a mirror that added
    // or subtracted them would fail the tests: the balance text is taken as the whole new amount.
    payload.Delta = std::string("999");
    payload.Direction = std::string("DEBIT");
    return payload;
}

// Raises whatever envelope a test gives it; nothing else.
class FakeWsClient : public IDesktopWsClient {
public:
    WsEvent<WsServerMessageEventArgs>& ServerMessageReceived() override { return m_messages; }
    WsEvent<WsConnectionStateChangedEventArgs>& StateChanged() override { return m_states; }
    QCoro::Task<void> StartAsync(Identity::TokenSet, std::stop_token) override { co_return; }
    QCoro::Task<void> StopAsync(std::stop_token) override { co_return; }
    QCoro::Task<Envelope> RequestJsonAsync(std::string, JsonValue, std::string, Norv::Base::TimeSpan,
                                           std::stop_token) override {
        throw Norv::Base::NotSupportedException("not in these tests");
        // Never reached, but co_return makes this function a coroutine, so the exception is kept
        // in the task and comes out when it is awaited.
        co_return Envelope{};
    }
    void Send(Envelope) override {}
    QCoro::Task<void> DisposeAsync() override { co_return; }

    void Raise(std::optional<std::string> type, std::optional<std::string> payloadJson) {
        Envelope envelope;
        envelope.Id = std::string("srv_1");
        envelope.Type = std::move(type);
        envelope.Version = 1;
        // Tells two cases apart: no text leaves the payload unset, while the text "null" gives a
        // payload that is JSON null.
        if (payloadJson) {
            envelope.Payload = JsonValue::parse(*payloadJson);
        }
        m_messages.Raise(WsServerMessageEventArgs{envelope});
    }

private:
    WsEvent<WsServerMessageEventArgs> m_messages;
    WsEvent<WsConnectionStateChangedEventArgs> m_states;
};

// A mirror whose updates fail as told.
class FailingMirror : public ICreditBalanceMirror {
public:
    // Has to be set before the first update, since rethrowing a null exception pointer is not
    // allowed.
    std::exception_ptr Failure;
    int Calls = 0;

    Decimal Balance() const override { return Decimal::Zero(); }
    WsEvent<CreditBalanceChangedEventArgs>& BalanceChanged() override { return m_changed; }
    QCoro::Task<void> UpdateAsync(std::optional<CreditUpdatedPayload>, std::stop_token) override {
        // Counted before the throw, so a failed call is still seen as a call.
        ++Calls;
        std::rethrow_exception(Failure);
        // Keeps the function a coroutine, so the failure arrives through the awaited task like
        // that of a real mirror.
        co_return;
    }
    void SeedFromMe(const std::optional<Http::Dtos::MeView>&) override {}

private:
    WsEvent<CreditBalanceChangedEventArgs> m_changed;
};

class CreditBalanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_subscription = Mirror->BalanceChanged().Subscribe(
            [this](const CreditBalanceChangedEventArgs& change) { Changes.push_back(change); });
    }

    // Waits for the update and rethrows its failure, so tests can check exceptions directly.
    void Apply(std::optional<CreditUpdatedPayload> payload, std::stop_token token = {}) {
        Auth::Testing::Await(Mirror->UpdateAsync(std::move(payload), std::move(token)));
    }

    std::shared_ptr<Norv::Testing::CapturingLogger> Logger = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<CreditBalanceMirror> Mirror = std::make_shared<CreditBalanceMirror>(Logger);
    std::vector<CreditBalanceChangedEventArgs> Changes;

private:
    Norv::Base::Subscription m_subscription;
};

// Currency is compared without regard to case. The balance may have thousands separators, outer
// white space and a sign at either end, but no exponent. An update that cannot be used leaves the
// balance as it was and logs a warning.
TEST_F(CreditBalanceTest, UpdatesChangeTheBalanceOnlyWhenTheyAreUsableAndNumericallyNew) {
    struct Case {
        const char* Name;
        CreditUpdatedPayload Payload;
        Decimal Balance;  // afterwards
        bool Raised;      // one event, with the payload's reason
        std::optional<std::string> Reason;
        std::optional<int> LogId;
        std::string LogText;
    };
    // The cases run in order on one mirror, so each starts from the balance the one before left: 0
    // becomes 1250.5, stays there for six cases, then becomes -75.25 and at last 3.
    const Case cases[] = {
        {"lower-case currency, thousands", Update("credits", "1,250.5"), Decimal::Parse("1250.5"), true, "purchase", {}, {}},
        {"same value, trailing zero", Update("CREDITS", "1250.50"), Decimal::Parse("1250.5"), false, {}, {}, {}},
        {"another currency", Update("USD", "5"), Decimal::Parse("1250.5"), false, {}, 6302,
         "Ignoring CREDIT_UPDATED payload for unexpected currency 'USD'."},
        {"no currency", Update(std::nullopt, "5"), Decimal::Parse("1250.5"), false, {}, 6302,
         "Ignoring CREDIT_UPDATED payload for unexpected currency '(null)'."},
        {"not a number", Update("CREDITS", "lots"), Decimal::Parse("1250.5"), false, {}, 6301,
         "Failed to parse CREDIT_UPDATED balance 'lots'."},
        {"no balance", Update("CREDITS", std::nullopt), Decimal::Parse("1250.5"), false, {}, 6301,
         "Failed to parse CREDIT_UPDATED balance '(null)'."},
        {"exponent", Update("CREDITS", "1e3"), Decimal::Parse("1250.5"), false, {}, 6301,
         "Failed to parse CREDIT_UPDATED balance '1e3'."},
        {"trailing sign, white space", Update("Credits", "  75.25-  ", std::string("refund")), Decimal::Parse("-75.25"),
         true, "refund", {}, {}},
        {"leading sign, no reason", Update("CREDITS", "+3", std::nullopt), Decimal(3), true, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only events and log are cleared between cases; the balance is carried over on purpose.
        Changes.clear();
        Logger->Clear();
        Apply(c.Payload);
        EXPECT_EQ(Mirror->Balance(), c.Balance);
        if (c.Raised) {
            ASSERT_EQ(Changes.size(), 1U);
            EXPECT_EQ(Changes[0], (CreditBalanceChangedEventArgs{c.Balance, c.Reason}));
        } else {
            // Equal amounts count as no change however they are written: 1250.50 after 1,250.5
            // raises nothing.
            EXPECT_TRUE(Changes.empty());
        }
        if (c.LogId) {
            const auto entry = Logger->Single(*c.LogId);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->Level, LogLevel::Warning);
            EXPECT_EQ(entry->Message, c.LogText);
        } else {
            // A repeated balance is normal, so it must not leave a warning either.
            EXPECT_EQ(Logger->Count(), 0U);
        }
    }
}

TEST_F(CreditBalanceTest, AMissingPayloadOrAStoppedTokenFailsTheCallAndChangesNothing) {
    try {
        Apply(std::nullopt);
        FAIL() << "no failure";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "payload");
    }
    // A token already stopped before the call must win over a payload that is otherwise valid.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(Apply(Update("CREDITS", "10"), stopped.get_token()), Norv::Base::OperationCanceledException);
    EXPECT_EQ(Mirror->Balance(), Decimal::Zero());
    EXPECT_TRUE(Changes.empty());
}

// Seeding sets the balance from a profile and falls back to zero where credits are missing or
// unreadable. It follows the same rule as updates: an event only when the number changes, here
// with the reason "seed".
TEST_F(CreditBalanceTest, SeedingTakesTheProfilesCreditsOrZero) {
    using Http::Dtos::EntitlementsView;
    using Http::Dtos::MeView;
    const auto withCredits = [](std::optional<std::string> credits) {
        MeView me;
        me.Entitlements = EntitlementsView{};
        me.Entitlements->Credits = std::move(credits);
        return std::optional<MeView>(me);
    };
    struct Case {
        const char* Name;
        std::optional<MeView> Me;
        Decimal Balance;
        bool Raised;
    };
    // Again one mirror for all cases: 0, 100, 100, 0, 2500, 0, 0. Zero raises an event only where
    // the balance before was something else.
    const Case cases[] = {
        {"no profile while already 0", std::nullopt, Decimal::Zero(), false},
        {"credits", withCredits("100.00"), Decimal(100), true},
        {"same amount written differently", withCredits("100"), Decimal(100), false},
        {"no entitlements", std::optional<MeView>(MeView{}), Decimal::Zero(), true},
        {"credits with thousands", withCredits("2,500"), Decimal(2500), true},
        {"unreadable credits", withCredits("n/a"), Decimal::Zero(), true},
        {"no credits text while 0", withCredits(std::nullopt), Decimal::Zero(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Changes.clear();
        Mirror->SeedFromMe(c.Me);
        EXPECT_EQ(Mirror->Balance(), c.Balance);
        if (c.Raised) {
            ASSERT_EQ(Changes.size(), 1U);
            EXPECT_EQ(Changes[0], (CreditBalanceChangedEventArgs{c.Balance, std::string("seed")}));
        } else {
            EXPECT_TRUE(Changes.empty());
        }
    }
    // Even the unreadable "n/a" is not logged. In an update the same text would be logged and the
    // old balance kept, while seeding resets it to zero.
    EXPECT_EQ(Logger->Count(), 0U);
}

class CreditDispatcherTest : public CreditBalanceTest {
protected:
    std::shared_ptr<FakeWsClient> Client = std::make_shared<FakeWsClient>();
};

TEST_F(CreditDispatcherTest, ConstructionNeedsTheClientAndTheMirror) {
    try {
        CreditUpdatedDispatcher dispatcher(nullptr, Mirror, Logger);
        FAIL() << "no failure";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "wsClient");
    }
    try {
        CreditUpdatedDispatcher dispatcher(Client, nullptr, Logger);
        FAIL() << "no failure";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "creditMirror");
    }
    // The second attempt had a valid client, so the arguments must be checked before the
    // constructor subscribes, or a handler of a failed object would stay behind.
    EXPECT_EQ(Client->ServerMessageReceived().Count(), 0U);
}

TEST_F(CreditDispatcherTest, OnlyCreditUpdatesReachTheMirrorAndBadPayloadsAreLoggedNotThrown) {
    CreditUpdatedDispatcher dispatcher(Client, Mirror, Logger);
    dispatcher.Start({});
    const std::string payload = R"({"balance":"42.5","delta":"2","direction":"CREDIT","currency":"CREDITS","reason":"bonus"})";
    // The type has to match exactly: another type, the lower-case spelling and a missing type are
    // all passed over, although the payload is valid.
    Client->Raise(std::string("SERVER_NOTICE"), payload);
    Client->Raise(std::string("credit_updated"), payload);
    Client->Raise(std::nullopt, payload);
    EXPECT_EQ(Mirror->Balance(), Decimal::Zero());
    EXPECT_TRUE(Changes.empty());

    // Both must stop in the dispatcher. Passed on as a missing payload, they would make the mirror
    // throw, and that failure would be logged.
    Client->Raise(std::string("CREDIT_UPDATED"), std::string("null"));
    Client->Raise(std::string("CREDIT_UPDATED"), std::nullopt);
    EXPECT_EQ(Logger->Count(), 0U) << "an absent or null payload is dropped silently";

    // An array where an object is expected makes the decoding fail, which has its own log id,
    // apart from failures of the mirror.
    Client->Raise(std::string("CREDIT_UPDATED"), std::string(R"([{"balance":"1"}])"));
    const auto decode = Logger->Single(6401);
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->Message, "Failed to decode CREDIT_UPDATED payload.");
    EXPECT_TRUE(decode->Exception);

    // A good message after the bad ones still gets through, so a decoding failure does not end the
    // subscription.
    Client->Raise(std::string("CREDIT_UPDATED"), payload);
    EXPECT_EQ(Mirror->Balance(), Decimal::Parse("42.5"));
    ASSERT_EQ(Changes.size(), 1U);
    EXPECT_EQ(Changes[0].Reason, "bonus");
}

TEST_F(CreditDispatcherTest, AFailedUpdateIsLoggedAndACancelledOneIsNot) {
    auto failing = std::make_shared<FailingMirror>();
    CreditUpdatedDispatcher dispatcher(Client, failing, Logger);
    dispatcher.Start({});
    const std::string payload = R"({"balance":"1","currency":"CREDITS"})";
    failing->Failure = std::make_exception_ptr(Norv::Base::InvalidOperationException("mirror broke"));
    // The failure has to end in the dispatcher and not travel back into the code that raised the
    // message.
    EXPECT_NO_THROW(Client->Raise(std::string("CREDIT_UPDATED"), payload));
    const auto failure = Logger->Single(6402);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message, "Failed to apply credit update.");
    // The log entry keeps the original exception with its type, not just a text.
    EXPECT_THROW(std::rethrow_exception(failure->Exception), Norv::Base::InvalidOperationException);

    // Cleared so that the count at the end speaks for the cancelled update alone.
    Logger->Clear();
    failing->Failure = std::make_exception_ptr(Norv::Base::OperationCanceledException());
    Client->Raise(std::string("CREDIT_UPDATED"), payload);
    // Two calls show that the cancelled update did reach the mirror; without this the empty log
    // would prove little.
    EXPECT_EQ(failing->Calls, 2);
    EXPECT_EQ(Logger->Count(), 0U);
}

TEST_F(CreditDispatcherTest, UpdatesRunUnderTheStartTokenAndNothingArrivesAfterDisposal) {
    CreditUpdatedDispatcher dispatcher(Client, Mirror, Logger);
    std::stop_source session;
    // The dispatcher keeps this token and hands it to each update that follows.
    dispatcher.Start(session.get_token());
    Client->Raise(std::string("CREDIT_UPDATED"), std::string(R"({"balance":"5","currency":"CREDITS"})"));
    EXPECT_EQ(Mirror->Balance(), Decimal(5));

    // Once the start's token stops, updates are cancelled quietly.
    session.request_stop();
    Client->Raise(std::string("CREDIT_UPDATED"), std::string(R"({"balance":"6","currency":"CREDITS"})"));
    // The message still arrives, but the mirror throws a cancellation for a stopped token and the
    // dispatcher does not log it.
    EXPECT_EQ(Mirror->Balance(), Decimal(5));
    EXPECT_EQ(Logger->Count(), 0U);

    // A new start brings them back.
    dispatcher.Start({});
    Client->Raise(std::string("CREDIT_UPDATED"), std::string(R"({"balance":"7","currency":"CREDITS"})"));
    EXPECT_EQ(Mirror->Balance(), Decimal(7));

    dispatcher.Dispose();
    EXPECT_EQ(Client->ServerMessageReceived().Count(), 0U);
    // Disposing twice must do no harm, and a start after disposal must not subscribe again: the
    // balance stays at 7.
    dispatcher.Dispose();
    dispatcher.Start({});
    Client->Raise(std::string("CREDIT_UPDATED"), std::string(R"({"balance":"8","currency":"CREDITS"})"));
    EXPECT_EQ(Mirror->Balance(), Decimal(7));
}

// The whole way: a message from the local backend through the live session to the mirror.
class CreditOverLiveSessionTest : public DesktopWsFixture {};

TEST_F(CreditOverLiveSessionTest, ACreditUpdateFromTheServerMovesTheMirrorOnce) {
    // The fixture owns the client, while the dispatcher asks for a shared pointer. The empty
    // deleter keeps this pointer from deleting an object it does not own; the fixture outlives the
    // test body, so it stays valid.
    auto client = std::shared_ptr<DesktopWsClient>(Client.get(), [](DesktopWsClient*) {});
    auto mirror = std::make_shared<CreditBalanceMirror>(Logger);
    std::vector<CreditBalanceChangedEventArgs> changes;
    auto watch = mirror->BalanceChanged().Subscribe(
        [&](const CreditBalanceChangedEventArgs& change) { changes.push_back(change); });
    CreditUpdatedDispatcher dispatcher(client, mirror, Logger);
    // Started before the session goes online, so no message can arrive ahead of the dispatcher.
    dispatcher.Start({});
    StartOnline();
    const std::string payload = R"({"balance":"1,250.5","delta":"250.5","direction":"CREDIT","currency":"credits","reason":"topup"})";
    ASSERT_TRUE(Server.SendEnvelope("CREDIT_UPDATED", payload));
    ASSERT_TRUE(Server.SendEnvelope("CREDIT_UPDATED", R"({"balance":"1250.50","currency":"CREDITS","reason":"again"})"));
    // Waits for both messages before counting; otherwise one change could simply mean that the
    // second had not arrived yet.
    ASSERT_TRUE(PumpUntil([&] { return MessagesOfType("CREDIT_UPDATED").size() == 2; }));
    EXPECT_EQ(mirror->Balance(), Decimal::Parse("1250.5"));
    // 1,250.5 and 1250.50 are the same number, so only the first message raises an event and
    // "again" never shows up as a reason.
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0], (CreditBalanceChangedEventArgs{Decimal::Parse("1250.5"), std::string("topup")}));
    // The updates must not disturb the session that carried them.
    EXPECT_EQ(Client->CurrentState(), State::ConnectionState::Online);
    dispatcher.Dispose();
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws::Testing
