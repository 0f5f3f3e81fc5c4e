/*
 * Checks how a hub hands values to its observers on the publishing thread, and how subscription
 * handles end. Most tests let observers write into one shared list, so a single comparison shows
 * who received what and in which order. The others compare the global count of live subscriptions
 * with its value at the start, across several hubs and under concurrent use.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Vorerev::App::Services {
namespace {

using Norv::Base::IObserver;
using Norv::Base::Subscription;

// Writes name and value into a list owned by the test, which must outlive the observer. Several
// observers can share the list, which makes the order between them visible; it has no lock, so it
// suits only tests that publish from one thread.
class RecordingObserver final : public IObserver<int> {
public:
    explicit RecordingObserver(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void OnNext(const int& value) override { m_log->push_back(m_name + ":" + std::to_string(value)); }
    void OnError(std::exception_ptr) override { m_log->push_back(m_name + ":error"); }
    void OnCompleted() override { m_log->push_back(m_name + ":completed"); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

TEST(AppObservableHubTests, DeliversOnlyValuesPublishedWhileSubscribedInSubscriptionOrder) {
    AppObservableHub<int> hub;
    std::vector<std::string> log;
    hub.Publish(1); // nobody listens: nothing happens, nothing kept for later
    auto first = hub.Subscribe(std::make_shared<RecordingObserver>("a", &log));
    hub.Publish(2);
    auto second = hub.Subscribe(std::make_shared<RecordingObserver>("b", &log));
    hub.Publish(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2", "a:3", "b:3"}));
}

// Each Subscribe call makes an entry of its own, even for the same observer, and a handle ends
// just the entry it came from. So 1 arrives twice, 2 once and 3 not at all.
TEST(AppObservableHubTests, TheSameObserverTwiceReceivesEachValueTwiceUntilOneHandleIsDisposed) {
    AppObservableHub<int> hub;
    std::vector<std::string> log;
    auto observer = std::make_shared<RecordingObserver>("a", &log);
    auto first = hub.Subscribe(observer);
    auto second = hub.Subscribe(observer);
    hub.Publish(1);
    first.Dispose();
    hub.Publish(2);
    second.Dispose();
    hub.Publish(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:1", "a:2"}));
}

TEST(AppObservableHubTests, AnObserverLeavingDuringAPublishLetsTheOthersReceiveThatValue) {
    AppObservableHub<int> hub;
    std::vector<std::string> log;
    // Declared before the lambda that captures it by reference, and assigned before the first
    // Publish, so the callback finds a valid handle to dispose.
    Subscription self;
    self = hub.Subscribe([&](const int& value) {
        log.push_back("self:" + std::to_string(value));
        self.Dispose();
    });
    auto other = hub.Subscribe(std::make_shared<RecordingObserver>("other", &log));
    hub.Publish(1);
    hub.Publish(2);
    EXPECT_EQ(log, (std::vector<std::string>{"self:1", "other:1", "other:2"}));
}

// Observers are called in turn, so the earlier one already has 1 when the exception cuts the round
// short and the later one misses it. The hub stays usable and nobody is unsubscribed: 2 reaches
// both.
TEST(AppObservableHubTests, AFailingObserverStopsThatValueAndReachesThePublisher) {
    AppObservableHub<int> hub;
    std::vector<std::string> log;
    auto before = hub.Subscribe(std::make_shared<RecordingObserver>("before", &log));
    auto failing = hub.Subscribe([](const int& value) {
        if (value == 1) {
            throw std::runtime_error("observer failed");
        }
    });
    auto after = hub.Subscribe(std::make_shared<RecordingObserver>("after", &log));
    EXPECT_THROW(hub.Publish(1), std::runtime_error);
    hub.Publish(2);
    EXPECT_EQ(log, (std::vector<std::string>{"before:1", "before:2", "after:2"}));
}

TEST(AppObservableHubTests, AnObserverMayPublishAndSubscribeOnTheSameHub) {
    AppObservableHub<int> hub;
    std::vector<std::string> log;
    // Keeps the new handle alive after the callback returns, since a handle that goes out of scope
    // ends its subscription.
    std::vector<Subscription> late;
    auto echo = hub.Subscribe([&](const int& value) {
        // The nested publish reaches this observer as well; reacting to 1 only keeps it from
        // recursing without end.
        if (value == 1) {
            late.push_back(hub.Subscribe(std::make_shared<RecordingObserver>("late", &log)));
            hub.Publish(2);
        }
    });
    hub.Publish(1);
    // The late observer was not in the copy of the first publish, but hears the nested one.
    EXPECT_EQ(log, (std::vector<std::string>{"late:2"}));
}

TEST(AppObservableHubTests, RefusesAMissingObserver) {
    AppObservableHub<int> hub;
    EXPECT_THROW(hub.Subscribe(std::shared_ptr<IObserver<int>>()), Norv::Base::ArgumentNullException);
}

TEST(AppObservableHubTests, TheLiveCountFollowsSubscriptionsOfEveryHubAndOutlivesAHub) {
    // The count covers all hubs in the process, so the checks are relative to this value and not
    // to zero.
    const auto start = LiveSubscriptionCount();
    AppObservableHub<int> numbers;
    auto texts = std::make_unique<AppObservableHub<std::string>>();
    auto a = numbers.Subscribe([](const int&) {});
    auto b = texts->Subscribe([](const std::string&) {});
    EXPECT_EQ(LiveSubscriptionCount(), start + 2);
    a.Dispose();
    // A second Dispose on the same handle must not lower the count again.
    a.Dispose();
    EXPECT_EQ(LiveSubscriptionCount(), start + 1);
    texts.reset(); // the handle still ends its subscription once
    b.Dispose();
    EXPECT_EQ(LiveSubscriptionCount(), start);
}

TEST(AppObservableHubTests, ConcurrentDisposalsOfOneHandleRemoveTheObserverOnce) {
    AppObservableHub<int> hub;
    const auto start = LiveSubscriptionCount();
    std::atomic<int> received{0};
    std::shared_ptr<IObserver<int>> observer = std::make_shared<Norv::Base::LambdaObserver<int>>(
        [&](const int&) { ++received; }, nullptr, nullptr);
    constexpr int Rounds = 50;
    for (int round = 0; round < Rounds; ++round) {
        // If the race removed the observer twice, this entry would go too, and the publish below
        // would deliver nothing instead of one value.
        auto kept = hub.Subscribe(observer); // a second entry of the same observer
        auto raced = hub.Subscribe(observer);
        // Lets both threads go on to Dispose at nearly the same moment. Their overlap is still up
        // to the scheduler, hence the many rounds.
        std::barrier ready(2);
        auto dispose = [&] {
            ready.arrive_and_wait();
            raced.Dispose();
        };
        std::thread one(dispose);
        std::thread two(dispose);
        one.join();
        two.join();
        EXPECT_EQ(LiveSubscriptionCount(), start + 1);
        received = 0;
        hub.Publish(round);
        EXPECT_EQ(received.load(), 1); // the kept entry is still there
        kept.Dispose();
        EXPECT_EQ(LiveSubscriptionCount(), start);
    }
}

TEST(AppObservableHubTests, ConcurrentPublishersAndSubscribersKeepTheCountExact) {
    AppObservableHub<int> hub;
    const auto start = LiveSubscriptionCount();
    std::atomic<bool> stop{false};
    std::atomic<long> received{0};
    std::thread publisher([&] {
        while (!stop) {
            hub.Publish(1);
        }
    });
    std::vector<std::thread> subscribers;
    for (int t = 0; t < 4; ++t) {
        subscribers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // The handle dies at the end of each iteration, so four threads subscribe and
                // unsubscribe 500 times each, 2000 in all, while values are being published.
                auto handle = hub.Subscribe([&](const int&) { ++received; });
            }
        });
    }
    for (auto& thread : subscribers) {
        thread.join();
    }
    // Set only after the subscribers are done, so publishing goes on throughout their work. How
    // many values arrived depends on timing and is not checked.
    stop = true;
    publisher.join();
    EXPECT_EQ(LiveSubscriptionCount(), start);
}

} // namespace
} // namespace Norv::Vorerev::App::Services
