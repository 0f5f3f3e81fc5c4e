/*
 * Puts the observable hub, its pull-style reader and the service container under real threads. Hub
 * tests subscribe, publish and dispose at the same time, then check that no value was lost and no
 * observer stayed behind. Reader tests block a consumer in Read and end it through completion or
 * cancellation. The container test sends several threads after one singleton together.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/ObservableReader.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::RunWithDeadline;

TEST(ObservableHubConcurrencyTests, SubscribersComeAndGoWhilePublishersRun) {
    RunWithDeadline([] {
        ObservableHub<int> hub;
        // Relaxed order is enough because just the total matters, and it is read after the
        // publishers are joined.
        std::atomic<long> received{0};
        // Subscribed before the first publisher starts and disposed of after the joins, so it must
        // see every value: 2 * 2000 = 4000, whatever the churners do.
        auto steady = hub.Subscribe([&](const int&) { received.fetch_add(1, std::memory_order_relaxed); });

        std::vector<std::jthread> churners;
        for (int t = 0; t < 4; ++t) {
            churners.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    auto s = hub.Subscribe([&](const int&) {});
                    // Some leave from inside their own notification (or at completion, which
                    // also breaks the handle's reference to itself).
                    auto self = std::make_shared<Subscription>();
                    *self = hub.Subscribe([self](const int&) { self->Dispose(); }, {}, [self] { self->Dispose(); });
                    // Leaves from outside a notification, possibly while a publisher is running,
                    // in contrast to the self-disposing handle above.
                    s.Dispose();
                }
            });
        }
        std::vector<std::jthread> publishers;
        for (int t = 0; t < 2; ++t) {
            publishers.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    hub.Publish(i);
                }
            });
        }
        publishers.clear();  // joins
        churners.clear();
        EXPECT_EQ(received.load(), 4000);
        steady.Dispose();
        // Runs the completion handlers of subscriptions that saw no value before publishing
        // stopped. They dispose of themselves there, which lets the count reach zero.
        hub.Complete();
        EXPECT_EQ(hub.ObserverCount(), 0u);
    });
}

TEST(ObservableHubConcurrencyTests, AWaitingReaderWakesForValuesAndCompletion) {
    RunWithDeadline([] {
        ObservableHub<int> hub;
        auto reader = ToAsyncReader<int>(hub);
        std::vector<int> seen;
        std::jthread consumer([&] {
            // Ends when Read returns an empty optional, which happens after Complete once the
            // published values have been read.
            while (auto value = reader->Read()) {
                seen.push_back(*value);
            }
        });
        // Publish only once the reader has subscribed.
        while (hub.ObserverCount() == 0) {
            std::this_thread::yield();
        }
        for (int i = 1; i <= 100; ++i) {
            hub.Publish(i);
        }
        // May come while values are still unread; the consumer must receive all 100 before the
        // end.
        hub.Complete();
        consumer.join();
        // Stops the test on a wrong size, because front() and back() on an empty vector would be
        // undefined.
        ASSERT_EQ(seen.size(), 100u);
        EXPECT_EQ(seen.front(), 1);
        EXPECT_EQ(seen.back(), 100);
    });
}

TEST(ObservableHubConcurrencyTests, CancellingAWaitingReaderEndsItAndLeavesTheHub) {
    RunWithDeadline([] {
        // Covers both places for the stop token: bound to the reader when it is made, or passed to
        // a single Read call.
        for (const bool readerToken : {true, false}) {
            ObservableHub<int> hub;
            std::stop_source stop;
            auto reader = readerToken ? ToAsyncReader<int>(hub, stop.get_token()) : ToAsyncReader<int>(hub);
            std::atomic<bool> cancelled{false};
            std::jthread consumer([&] {
                try {
                    // Gets an empty token when the reader already holds the real one, so exactly
                    // one path can cancel.
                    reader->Read(readerToken ? std::stop_token() : stop.get_token());
                } catch (const OperationCanceledException&) {
                    cancelled = true;
                }
            });
            // Stopping before the reader has subscribed would not show that cancellation removes
            // it from the hub.
            while (hub.ObserverCount() == 0) {
                std::this_thread::yield();
            }
            stop.request_stop();
            consumer.join();
            EXPECT_TRUE(cancelled.load());
            // Cancelling must also drop the reader's subscription, even though the reader object
            // is still alive here.
            EXPECT_EQ(hub.ObserverCount(), 0u);
        }
    });
}

TEST(ServiceContainerConcurrencyTests, ASingletonAskedForByManyThreadsAtOnceIsMadeOnce) {
    RunWithDeadline([] {
        struct Service {};
        std::atomic<int> made{0};
        ServiceCollection services;
        // Counts factory calls, since a second instance could be built and thrown away without
        // showing up in the results.
        services.AddSingleton<Service>([&](ServiceProvider&) {
            made.fetch_add(1);
            return std::make_shared<Service>();
        });
        auto provider = services.BuildServiceProvider();
        constexpr int Threads = 8;
        // Holds each thread until all eight have arrived, so that their first requests overlap as
        // far as possible.
        std::latch start(Threads);
        std::vector<std::shared_ptr<Service>> results(Threads);
        {
            // The enclosing block joins the threads at its end. Each one writes its own slot, so
            // the results can be read afterwards without a lock.
            std::vector<std::jthread> threads;
            for (int t = 0; t < Threads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    results[t] = provider->GetRequiredService<Service>();
                });
            }
        }
        EXPECT_EQ(made.load(), 1);
        for (const auto& result : results) {
            EXPECT_EQ(result, results[0]);
        }
    });
}
