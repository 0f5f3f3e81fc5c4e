/*
 * Provides the shared setting for tests of the session client: a real WebSocket server on
 * loopback, a manual clock, and doubles that record reports and hand out token refreshes. SetUp
 * brings up the server first, builds the options from its address and then the client, whose
 * events are gathered in States and Messages for the tests to compare. Network work runs on the Qt
 * event loop of the test thread, so it makes progress only while a helper such as Await, PumpUntil
 * or Settle pumps that loop.
 */
#pragma once

#include "BackendTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Http/ITokenRefresher.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norv::Vorerev::Auth::Ws::Testing {

using Auth::Testing::Await;
using Auth::Testing::PumpUntil;

// The message of the failure of the task when it is an E; otherwise a text saying what came out.
template<class E, class T>
std::string FailureOf(QCoro::Task<T>&& task) {
    // E is caught first so that its own Message() is returned; classes derived from E match too.
    // Any other standard exception becomes a text that cannot equal an expected message, so the
    // comparison fails and shows what really came out.
    try {
        Await(task);
    } catch (const E& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return std::string("unexpected failure: ") + error.what();
    }
    return "no failure";
}

// Lets posted work and loopback traffic run for a moment; for checks that nothing happened.
inline void Settle() {
    // Up to five rounds of at most 10 ms of real time each. Handling one event may post another,
    // so a single round could stop too early. The manual clock does not move here.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Records every report.
class CapturingReporter : public IDiagnosticReporter {
public:
    struct Entry {
        std::string Code;
        std::string Level;
        std::optional<std::string> Detail;
    };
    std::vector<Entry> Reports;

    // Never suspends, so the entry is already recorded when the call returns.
    QCoro::Task<void> ReportAsync(std::string code, std::string level, std::optional<std::string> detail,
                                  std::stop_token) override {
        Reports.push_back(Entry{std::move(code), std::move(level), std::move(detail)});
        co_return;
    }
};

// Hands out queued answers: a token set or a failure.
class FakeTokenRefresher : public Http::ITokenRefresher {
public:
    std::deque<std::function<Identity::TokenSet()>> Answers;
    int Calls = 0;

    // Answers are used up in the order they were queued. Calls goes up before the queue is
    // checked, so a refresh that nobody prepared for is counted as well as failed.
    QCoro::Task<Identity::TokenSet> RefreshAsync(std::stop_token) override {
        ++Calls;
        if (Answers.empty()) {
            throw std::runtime_error("no refresh answer queued");
        }
        // Taken off the queue before it runs, so an answer that throws is used up like any other
        // and the next call gets the next one.
        auto answer = std::move(Answers.front());
        Answers.pop_front();
        co_return answer();
    }

    // Draws on the same queue and counter as RefreshAsync and ignores the token it is given, so
    // tests cannot tell from Calls which of the two was used.
    QCoro::Task<Identity::TokenSet> RefreshRejectedAsync(std::string, std::stop_token token) override {
        co_return co_await RefreshAsync(std::move(token));
    }
};

// The session client against the local WebSocket backend on an ephemeral loopback port, all
// on one manual clock.
class DesktopWsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port. The address is known only after this, so
        // Url() must be read later. If listening fails, googletest skips the test body but still
        // runs TearDown, where Client is then null.
        ASSERT_TRUE(Server.Listen(0));
        Options = std::make_shared<AuthOptions>();
        Options->WsBaseUri = Core::AbsoluteUri::Parse(Server.Url());
        Options->AppVersion = "1.2.3";
        RuntimeConfig = std::make_shared<DesktopWsRuntimeConfig>(*Options);
        Client = MakeClient();
    }

    void TearDown() override {
        if (Client) {
            Await(Client->DisposeAsync());
        }
    }

    // Subscribes before handing the client out, so the first Connecting is recorded too. Every
    // client made here writes to the same States and Messages, and the callbacks hold this, so the
    // fixture must outlive them.
    std::unique_ptr<DesktopWsClient> MakeClient(std::optional<int> outboxCapacity = std::nullopt) {
        auto client = std::make_unique<DesktopWsClient>(std::make_shared<ClientWebSocketTransportFactory>(),
                                                        RuntimeConfig, Options, Clock, Logger, outboxCapacity,
                                                        Reporter, Refresher);
        Subscriptions.push_back(client->StateChanged().Subscribe(
            [this](const WsConnectionStateChangedEventArgs& change) { States.push_back(change); }));
        Subscriptions.push_back(client->ServerMessageReceived().Subscribe(
            [this](const WsServerMessageEventArgs& message) { Messages.push_back(message.Envelope); }));
        return client;
    }

    // Expiry times are counted from the manual clock, so the set is fresh even after the clock has
    // been advanced. With 15 minutes left, the access token is well clear of the 60 s at which a
    // start refreshes it first.
    Identity::TokenSet Tokens() const {
        Identity::TokenSet tokens;
        tokens.AccessToken = "access-1";
        tokens.AccessExpiresAt = Clock->GetUtcNow() + Norv::Base::TimeSpan::FromMinutes(15);
        tokens.RefreshToken = "refresh-1";
        tokens.RefreshExpiresAt = Clock->GetUtcNow() + Norv::Base::TimeSpan::FromDays(30);
        tokens.SessionSubjectId = "session-1";
        tokens.UserSubjectId = "user-1";
        tokens.DeviceSubjectId = "device-1";
        return tokens;
    }

    // A failed ASSERT in here ends only this helper and not the test that called it.
    void StartOnline() {
        Await(Client->StartAsync(Tokens(), {}));
        ASSERT_EQ(Client->CurrentState(), State::ConnectionState::Online);
        // The server may count the session a little later than the client goes online, and may
        // still count an earlier one that is closing; waiting for exactly one settles both.
        ASSERT_TRUE(PumpUntil([&] { return Server.OpenSessionCount() == 1; }));
    }

    // Messages of a kind the client has handed to subscribers.
    std::vector<Envelope> MessagesOfType(const std::string& type) const {
        std::vector<Envelope> matching;
        for (const auto& message : Messages) {
            if (message.Type == type) {
                matching.push_back(message);
            }
        }
        return matching;
    }

    // The JSON of what the server received, of one kind.
    std::vector<JsonValue> ServerReceived(const std::string& type) const {
        std::vector<JsonValue> messages;
        for (const auto& message : Server.ReceivedOfType(type)) {
            messages.push_back(AuthJsonContext::Parse(message.Text));
        }
        return messages;
    }

    // Moves the clock in steps, letting the client's posted work run after each.
    void AdvanceBy(Norv::Base::TimeSpan total, Norv::Base::TimeSpan step = Norv::Base::TimeSpan::FromSeconds(5)) {
        // The last step is cut to what is left: 12 s in steps of 5 s moves 5, 5 and 2. The step
        // must be positive, or the loop would not end.
        while (total > Norv::Base::TimeSpan::Zero()) {
            const auto next = std::min(step, total);
            Clock->Advance(next);
            total -= next;
            Settle();
        }
    }

    std::string LastReason() const { return States.empty() ? std::string() : States.back().Reason; }

    // Members are built in this order and destroyed in reverse. Clock has to precede Server, which
    // is constructed from it, and Client stands last so that it goes before the lists its
    // callbacks write to.
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 1, 10));
    Tools::Backend::LocalWsBackend Server{Clock};
    std::shared_ptr<AuthOptions> Options;
    std::shared_ptr<DesktopWsRuntimeConfig> RuntimeConfig;
    std::shared_ptr<Norv::Testing::CapturingLogger> Logger =
        std::make_shared<Norv::Testing::CapturingLogger>("Norv.Vorerev.Auth.Ws.DesktopWsClient");
    std::shared_ptr<CapturingReporter> Reporter = std::make_shared<CapturingReporter>();
    std::shared_ptr<FakeTokenRefresher> Refresher = std::make_shared<FakeTokenRefresher>();
    std::vector<WsConnectionStateChangedEventArgs> States;
    std::vector<Envelope> Messages;
    std::vector<Norv::Base::Subscription> Subscriptions;
    std::unique_ptr<DesktopWsClient> Client;
};

} // namespace Norv::Vorerev::Auth::Ws::Testing
