/*
 * Checks how MT4 endpoints are chosen by how fast they answer a TCP connect, first over real
 * loopback sockets, then with scripted connects on a manual clock. In the scripted ranking tests
 * the ranking runs on its own thread: the test waits until the expected connects have begun, then
 * advances the clock or stops the caller's token, and joins before it reads the outcome. The last
 * test enters through the adapter, which turns a broker's server name into the address to connect
 * to.
 */
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4EndpointSelector.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Norv::Mt4AdapterTesting {
namespace {

using namespace Vorerev::Platforms::Mt4;
using Base::TimeSpan;

// A loopback listener that accepts (through the kernel backlog) without ever reading.
class Listener {
public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_fd, 16);
        // The port was left at zero, so bind took a free one chosen by the kernel; getsockname
        // tells which.
        socklen_t length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { Close(); }
    // The -1 lets the destructor run after an explicit Close without closing a descriptor number
    // the process may have reused.
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Scripted probe answers on a manual clock: an address either answers after its latency (the
// connector moves the clock) or never, until the token stops it.
class ScriptedConnector final : public ITcpConnector {
public:
    explicit ScriptedConnector(std::map<std::string, int> answers) : m_answers(std::move(answers)) {}

    // Records the call before anything else, so WaitForCalls can count connects that never answer.
    // A host found in the map answers at once; for others the thread sleeps until its token is
    // stopped.
    bool TryConnect(const std::string& host, std::int32_t port, std::stop_token token) override {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(host + ":" + std::to_string(port));
        }
        m_changed.notify_all();
        const auto it = m_answers.find(host);
        if (it != m_answers.end()) {
            return true;
        }
        std::unique_lock lock(m_mutex);
        // The predicate is always false, so the notify of another connect cannot end this wait. A
        // stop requested just before this line is not lost, since the wait checks the token first.
        m_changed.wait(lock, token, [] { return false; });
        return false;
    }

    void WaitForCalls(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_calls.size() >= count; });
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::map<std::string, int> m_answers;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<std::string> m_calls;
};

TEST(Mt4EndpointProbeTest, LoopbackListenerAnswersAndAClosedPortDoesNot) {
    Base::SystemTimeProvider clock;
    Listener open;
    Listener closed;
    const int closedPort = closed.Port();
    // With its listener gone the port refuses connects, while the number read above stays usable.
    closed.Close();
    auto connector = SystemTcpConnector();
    const auto answered = Mt4EndpointSelector::Probe("127.0.0.1:" + std::to_string(open.Port()), clock, {}, *connector);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->first, "127.0.0.1:" + std::to_string(open.Port()));
    EXPECT_GE(answered->second, 0);
    EXPECT_FALSE(Mt4EndpointSelector::Probe("127.0.0.1:" + std::to_string(closedPort), clock, {}, *connector));
    // Names under .invalid never resolve; the failed lookup gives an empty result, not an
    // exception.
    EXPECT_FALSE(Mt4EndpointSelector::Probe("no-such-host.invalid:1", clock, {}, *connector));

    // The dead address comes first in the list, so the order checked below can only come from the
    // ranking.
    const auto ranked = Mt4EndpointSelector::RankAddressesByTcpLatency(
        {"127.0.0.1:" + std::to_string(closedPort), "127.0.0.1:" + std::to_string(open.Port())},
        TimeSpan::FromSeconds(2), clock, {});
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].Address, "127.0.0.1:" + std::to_string(open.Port()));
    EXPECT_TRUE(ranked[0].ElapsedMs.has_value());
    EXPECT_FALSE(ranked[1].ElapsedMs.has_value());
}

TEST(Mt4EndpointProbeTest, SilentAddressesRankInListOrderAfterTheDeadline) {
    Testing::RunWithDeadline([] {
        Base::ManualTimeProvider clock;
        auto connector = std::make_shared<ScriptedConnector>(std::map<std::string, int>{});
        std::vector<Mt4EndpointSelector::ProbeResult> ranked;
        std::jthread ranking([&] {
            ranked = Mt4EndpointSelector::RankAddressesByTcpLatency({"a.test", "b.test:80", "broker-live"},
                                                                     TimeSpan::FromSeconds(2), clock, {}, connector);
        });
        // No connect answers, so three calls are reached only if the probes run side by side.
        // Advancing the clock by the whole two seconds then ends the round.
        connector->WaitForCalls(3);
        clock.Advance(TimeSpan::FromSeconds(2));
        ranking.join();
        // a.test gains port 443, but broker-live comes back as it was given, although its connect
        // used 443 too.
        const std::vector<Mt4EndpointSelector::ProbeResult> expected{
            {"a.test:443", std::nullopt}, {"b.test:80", std::nullopt}, {"broker-live", std::nullopt}};
        EXPECT_EQ(ranked, expected);
        auto calls = connector->Calls();
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, (std::vector<std::string>{"a.test:443", "b.test:80", "broker-live:443"}));
        // With nothing to probe the call must return by itself, as nobody moves the clock here.
        EXPECT_TRUE(Mt4EndpointSelector::RankAddressesByTcpLatency({}, TimeSpan::FromSeconds(2), clock, {}).empty());
    });
}

TEST(Mt4EndpointProbeTest, CallerCancellationEndsTheRoundWithAnError) {
    Testing::RunWithDeadline([] {
        Base::ManualTimeProvider clock;
        auto connector = std::make_shared<ScriptedConnector>(std::map<std::string, int>{});
        std::stop_source caller;
        bool cancelled = false;
        std::jthread ranking([&] {
            try {
                Mt4EndpointSelector::RankAddressesByTcpLatency({"a.test", "b.test"}, TimeSpan::FromSeconds(2), clock,
                                                               caller.get_token(), connector);
            } catch (const Base::OperationCanceledException&) {
                cancelled = true;
            }
        });
        connector->WaitForCalls(2);
        // The clock stands still, so only this stop can end the round.
        caller.request_stop();
        ranking.join();
        EXPECT_TRUE(cancelled);
    });
}

TEST(Mt4EndpointProbeTest, AdapterPicksTheAnsweringAddressOfAKnownBroker) {
    Testing::RunWithDeadline([] {
        auto clock = std::make_shared<Base::ManualTimeProvider>();
        auto logger = std::make_shared<Testing::CapturingLogger>();
        auto connector = std::make_shared<ScriptedConnector>(std::map<std::string, int>{{"10.0.0.2", 0}});
        const std::vector<BrokerSearchResult> brokers{
            {"Demo", "Demo-Live", std::nullopt, std::vector<std::string>{"10.0.0.1:443", "10.0.0.2"}},
            {"Single", "Single-Live", std::string("10.0.0.9"), std::nullopt},
            {"Empty", "Empty-Live", std::nullopt, std::nullopt}};
        Mt4ApiAdapter adapter(clock, logger, brokers, connector);
        EXPECT_EQ(adapter.ResolveConnectServer("demo-live"), "10.0.0.2:443");
        EXPECT_TRUE(logger->HasMessage(Base::LogLevel::Debug,
                                       "MT4 multi-IP probe winner: 10.0.0.2:443 in 0ms (out of 2 candidates)."));
        EXPECT_EQ(adapter.ResolveConnectServer("Single-Live"), "10.0.0.9:443");
        EXPECT_EQ(adapter.ResolveConnectServer("Empty-Live"), "Empty-Live");
        EXPECT_EQ(adapter.ResolveConnectServer("unknown"), "unknown");
        EXPECT_EQ(adapter.ResolveConnectServer("1.2.3.4"), "1.2.3.4:443");
    });
}

} // namespace
} // namespace Norv::Mt4AdapterTesting
