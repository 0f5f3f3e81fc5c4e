#pragma once

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthHttpOptions.h"
#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"
#include "Norv/Vorerev/Auth/Http/PublicApiClient.h"
#include "Norv/Vorerev/Auth/Http/PublicApiPipeline.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Auth::Testing {

// Runs the event loop until the condition holds; false when it still does not after `limit` of
// real time (a guard against a hang, not a measurement).
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

namespace Detail {
template<class T>
QCoro::Task<void> Capture(QCoro::Task<T>& task, std::optional<T>& value, std::exception_ptr& error) {
    try {
        value = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> Capture(QCoro::Task<void>& task, std::exception_ptr& error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace Detail

// The result of a task once the event loop has finished it; rethrows its failure.
template<class T>
T Await(QCoro::Task<T>& task) {
    if (!PumpUntil([&] { return task.isReady(); })) {
        throw std::runtime_error("the task did not finish");
    }
    // The task is done, so the capture runs to its end right here.
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto capture = Detail::Capture(task, error);
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> value;
        auto capture = Detail::Capture(task, value, error);
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
}

template<class T>
T Await(QCoro::Task<T>&& task) {
    return Await(task);
}

// Puts a fixed bearer token on requests that are not anonymous and records what it saw, in
// place of the token-refreshing stage.
class StaticBearerHandler : public Http::DelegatingHandler {
public:
    std::string Token;
    std::vector<std::optional<bool>> SkipFlags;

    QCoro::Task<Http::HttpResponse> SendAsync(Http::HttpRequest request, std::stop_token token) override {
        const auto skip = request.Option(Http::AuthHttpOptions::SkipAuthorization);
        SkipFlags.push_back(skip);
        if (!skip.value_or(false) && !Token.empty()) {
            request.SetHeader("Authorization", QByteArray::fromStdString("Bearer " + Token));
        }
        co_return co_await Inner().SendAsync(std::move(request), std::move(token));
    }
};

// Counts the sends that reach the network.
class CountingHandler : public Http::DelegatingHandler {
public:
    int Sends = 0;

    QCoro::Task<Http::HttpResponse> SendAsync(Http::HttpRequest request, std::stop_token token) override {
        ++Sends;
        co_return co_await Inner().SendAsync(std::move(request), std::move(token));
    }
};

// A loopback port that was free a moment ago and has no listener now: a connection there is refused.
inline quint16 ClosedLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// A local backend on an ephemeral loopback port and a client over the full pipeline, both on
// one manual clock. Jitter is pinned to the nominal waits (0.5 s, 1 s, 2 s).
class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.Listen(0));
        Client = MakeClient(Server.BaseUrl());
    }

    std::shared_ptr<Http::PublicApiClient> MakeClient(const std::string& baseUrl,
                                                      std::shared_ptr<Http::HttpMessageHandler> transport = nullptr) {
        AuthOptions options;
        options.PublicApiBaseUri = Core::AbsoluteUri::Parse(baseUrl);
        Bearer = std::make_shared<StaticBearerHandler>();
        auto http = Http::PublicApiPipeline::Build(options, Clock, Bearer, nullptr, std::move(transport), {},
                                                   [] { return 0.5; });
        return std::make_shared<Http::PublicApiClient>(std::move(http));
    }

    // The request recorded last by the server.
    Tools::Backend::RecordedRequest LastRequest() const {
        const auto requests = Server.Requests();
        if (requests.empty()) {
            throw std::runtime_error("no request recorded");
        }
        return requests.back();
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 1, 10));
    Tools::Backend::LocalBackendServer Server{Clock};
    std::shared_ptr<StaticBearerHandler> Bearer;
    std::shared_ptr<Http::PublicApiClient> Client;
};

} // namespace Norv::Vorerev::Auth::Testing
