/*
 * Replaces the backend with in-memory doubles, so code written against the HTTP, token, connection
 * and WebSocket interfaces runs without a network or a disk. A test steers them through public
 * fields: it sets a function, a stored value or a queued behaviour before the call and reads the
 * recorded calls and counters afterwards. The coroutines await nothing themselves, so they finish
 * or fail without suspending. An exception from a scripted function travels in the returned task
 * and shows when that is awaited. Nothing here locks, so calls and reads belong on one thread.
 */
#pragma once

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/IPublicApiClient.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsRuntimeConfig.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norv::Testing::ViewModels {

namespace Dtos = Norv::Vorerev::Auth::Http::Dtos;
using Norv::Vorerev::Auth::Identity::TokenSet;
using Norv::Vorerev::Auth::State::ConnectionState;

// The backend's HTTP API answering at once from functions the test sets; a function that throws
// fails the call.
class ScriptedApi final : public Norv::Vorerev::Auth::Http::IPublicApiClient {
public:
    // The defaults succeed with an empty response, so a test replaces just the answers it cares
    // about. Assign a callable and not an empty function, since calling an empty std::function
    // throws std::bad_function_call.
    std::function<Dtos::VersionCheckResponse()> Version = [] { return Dtos::VersionCheckResponse{}; };
    std::function<void()> Validate = [] {};
    std::function<Dtos::MeView()> Me = [] { return Dtos::MeView{}; };
    std::function<Dtos::DesktopConfigResponse()> Config = [] { return Dtos::DesktopConfigResponse{}; };
    std::function<void()> Logout = [] {};
    // Names in call order, written before the scripted function runs, so a call that fails is
    // listed too.
    std::vector<std::string> Calls;
    std::vector<std::string> VersionArgs;

    QCoro::Task<Dtos::DeviceLoginCreateResponse> CreateDeviceLoginAsync(std::optional<Dtos::DeviceLoginCreateRequest>,
                                                                        std::stop_token) override {
        // With no co_return in the body this is an ordinary function, so the exception leaves the
        // call itself and not an awaited task.
        throw Norv::Base::NotSupportedException("not scripted");
    }
    QCoro::Task<Dtos::DeviceLoginStatusResponse> PollDeviceLoginStatusAsync(std::string, std::string,
                                                                            std::stop_token) override {
        throw Norv::Base::NotSupportedException("not scripted");
    }
    QCoro::Task<Dtos::RefreshResponse> RefreshAsync(std::string, std::stop_token) override {
        throw Norv::Base::NotSupportedException("not scripted");
    }
    QCoro::Task<void> LogoutAsync(std::stop_token) override {
        Calls.push_back("logout");
        Logout();
        co_return;
    }
    QCoro::Task<Dtos::SessionValidateResponse> ValidateSessionAsync(std::stop_token token) override {
        Calls.push_back("validate");
        // The name is already recorded here, so a cancelled validation still appears in Calls, but
        // Validate does not run. The other methods of this class ignore their token.
        Norv::Base::ThrowIfCancellationRequested(token);
        Validate();
        co_return Dtos::SessionValidateResponse{};
    }
    QCoro::Task<Dtos::MeView> GetMeAsync(std::stop_token) override {
        Calls.push_back("me");
        co_return Me();
    }
    QCoro::Task<Dtos::DesktopConfigResponse> GetDesktopConfigAsync(std::stop_token) override {
        Calls.push_back("config");
        co_return Config();
    }
    QCoro::Task<Dtos::VersionCheckResponse> CheckVersionAsync(std::string os, std::string arch, std::string current,
                                                              std::stop_token) override {
        Calls.push_back("version");
        // Assigned and not appended: after two checks just the arguments of the second remain, in
        // the order os, arch, current.
        VersionArgs = {os, arch, current};
        co_return Version();
    }
};

// Stored is the whole store. A test may fill it beforehand to imitate a saved session, or read it
// afterwards to see what was kept.
class MemoryTokenStore final : public Norv::Vorerev::Auth::State::ITokenStore {
public:
    std::optional<TokenSet> Stored;
    int Loads = 0;
    int Clears = 0;
    QCoro::Task<std::optional<TokenSet>> LoadAsync(std::stop_token) override {
        ++Loads;
        // A copy: this QCoro's return_value moves from what it is given.
        std::optional<TokenSet> copy = Stored;
        co_return copy;
    }
    QCoro::Task<void> SaveAsync(std::optional<TokenSet> tokens, std::stop_token) override {
        // Saving nullopt empties the store as ClearAsync does, but leaves Clears unchanged, so the
        // counter tells the two apart.
        Stored = std::move(tokens);
        co_return;
    }
    QCoro::Task<void> ClearAsync(std::stop_token) override {
        ++Clears;
        Stored.reset();
        co_return;
    }
};

// Records every transition as "State reason" and raises StateChanged when the state changes.
class RecordingStateMachine final : public Norv::Vorerev::Auth::State::IConnectionStateMachine {
public:
    std::vector<std::string> Transitions;
    ConnectionState Current = ConnectionState::Disconnected;
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs> Changed;

    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs>& StateChanged()
        override {
        return Changed;
    }
    QCoro::Task<void> TransitionToAsync(ConnectionState next, std::optional<std::string> reason,
                                        std::stop_token token) override {
        // Checked before anything is written: a cancelled transition leaves Transitions and
        // Current as they were.
        Norv::Base::ThrowIfCancellationRequested(token);
        Transitions.push_back(Norv::Vorerev::Core::EnumToString(next) + " " + reason.value_or("<none>"));
        // Taken before Current is overwritten, because the event carries both states.
        const auto previous = Current;
        // Set before the event is raised, so a handler that reads Current sees the new state.
        Current = next;
        // Entering the same state twice adds two entries to Transitions but raises the event at
        // most once.
        if (previous != next) {
            Changed.Raise({previous, next, reason});
        }
        co_return;
    }
};

// A WebSocket client without a socket. Starting and stopping raise no events here; a test raises
// Messages and States itself when it wants the server or the connection to speak.
class ScriptedWsClient final : public Norv::Vorerev::Auth::Ws::IDesktopWsClient {
public:
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs> Messages;
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsConnectionStateChangedEventArgs> States;
    // One behaviour per StartAsync, oldest first; none left: the start succeeds.
    std::deque<std::function<void()>> Starts;
    std::vector<std::string> StartedWith;
    int Stops = 0;

    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs>& ServerMessageReceived()
        override {
        return Messages;
    }
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsConnectionStateChangedEventArgs>& StateChanged()
        override {
        return States;
    }
    QCoro::Task<void> StartAsync(TokenSet tokens, std::stop_token) override {
        // Recorded before the scripted behaviour runs, so a start that throws still counts as an
        // attempt with that token.
        StartedWith.push_back(tokens.AccessToken);
        if (!Starts.empty()) {
            // Moved out and removed before it is called. A behaviour that throws is therefore used
            // up, and the next start gets the next one: with one failure queued, the first start
            // fails and the second succeeds.
            auto next = std::move(Starts.front());
            Starts.pop_front();
            next();
        }
        co_return;
    }
    QCoro::Task<void> StopAsync(std::stop_token) override {
        ++Stops;
        co_return;
    }
    QCoro::Task<Norv::Vorerev::Auth::Ws::Envelope> RequestJsonAsync(std::string, Norv::Vorerev::Auth::JsonValue,
                                                                    std::string, Norv::Base::TimeSpan,
                                                                    std::stop_token) override {
        throw Norv::Base::NotSupportedException("not scripted");
    }
    void Send(Norv::Vorerev::Auth::Ws::Envelope) override {}
    QCoro::Task<void> DisposeAsync() override { co_return; }
};

// Reports fixed connection settings. Apply records what it was given but does not change what the
// getters return.
class RecordingRuntimeConfig final : public Norv::Vorerev::Auth::Ws::IDesktopWsRuntimeConfig {
public:
    std::vector<std::string> Applied;
    Norv::Vorerev::Core::AbsoluteUri WsBaseUri() const override {
        return Norv::Vorerev::Core::AbsoluteUri::Parse("wss://backend.example.test/ws/desktop");
    }
    Norv::Base::TimeSpan HeartbeatInterval() const override { return Norv::Base::TimeSpan::FromSeconds(15); }
    std::int32_t MissedPongCloseAfter() const override { return 2; }
    Norv::Base::TimeSpan ReconnectMinDelay() const override { return Norv::Base::TimeSpan::FromSeconds(1); }
    Norv::Base::TimeSpan ReconnectMaxDelay() const override { return Norv::Base::TimeSpan::FromSeconds(30); }
    void Apply(const std::optional<std::string>& baseUrl, std::optional<std::int32_t> heartbeat,
               std::optional<std::int32_t>, std::optional<std::int32_t>, std::optional<std::int32_t>) override {
        // One line of address and heartbeat; the other three values are dropped. An address of "a"
        // with a heartbeat of 20 gives "a 20", and a missing heartbeat is written as -1.
        Applied.push_back(baseUrl.value_or("") + " " + std::to_string(heartbeat.value_or(-1)));
    }
};

} // namespace Norv::Testing::ViewModels
