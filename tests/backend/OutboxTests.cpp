/*
 * Checks a bounded message queue that several threads may write to and one asynchronous reader
 * empties. Write adds an envelope and ReadAsync gives out the oldest, waiting when there is none.
 * Disposal or a stopped token ends that wait, the first with an empty result and the second with
 * an exception. Await runs the event loop, which a waiting read needs in order to resume.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Ws/InMemoryOutbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {
namespace {

using Auth::Testing::Await;
using Auth::Testing::PumpUntil;

Envelope Numbered(int number) {
    Envelope envelope;
    envelope.Id = "msg_" + std::to_string(number);
    envelope.Type = std::string("PONG");
    envelope.Version = 1;
    return envelope;
}

TEST(OutboxTest, CapacityMustBePositive) {
    for (const int capacity : {0, -1}) {
        try {
            InMemoryOutbox outbox(capacity);
            FAIL() << "no failure";
        } catch (const Norv::Base::ArgumentOutOfRangeException& error) {
            EXPECT_EQ(error.ParamName(), "capacity");
            EXPECT_EQ(error.Message(), "Outbox capacity must be positive.");
        }
    }
}

TEST(OutboxTest, AFullOutboxDropsTheOldestAndCountsIt) {
    InMemoryOutbox outbox(2);
    for (int i = 1; i <= 3; ++i) {
        outbox.Write(Numbered(i));
    }
    // With room for two, writing msg_3 pushes out msg_1: one drop is counted, and the reads give
    // msg_2 and then msg_3.
    EXPECT_EQ(outbox.DroppedCount(), 1);
    EXPECT_EQ(Await(outbox.ReadAsync({}))->Id, "msg_2");
    EXPECT_EQ(Await(outbox.ReadAsync({}))->Id, "msg_3");
    EXPECT_EQ(outbox.Count(), 0U);
}

TEST(OutboxTest, AfterDisposalWritesFailAndWhatIsQueuedIsStillRead) {
    InMemoryOutbox outbox(4);
    outbox.Write(Numbered(1));
    outbox.Dispose();
    // A second disposal has to be harmless.
    outbox.Dispose();
    EXPECT_THROW(outbox.Write(Numbered(2)), Norv::Base::ObjectDisposedException);
    EXPECT_EQ(Await(outbox.ReadAsync({}))->Id, "msg_1");
    // Once disposed and drained, the queue answers with an empty result at once instead of waiting
    // for a write that can no longer come.
    EXPECT_FALSE(Await(outbox.ReadAsync({})));
}

TEST(OutboxTest, AWaitingReaderResumesThroughItsEventLoopNeverInsideTheWriter) {
    InMemoryOutbox outbox(4);
    auto read = outbox.ReadAsync({});
    EXPECT_FALSE(read.isReady());
    outbox.Write(Numbered(1));
    EXPECT_FALSE(read.isReady()) << "the reader ran inside Write";
    EXPECT_EQ(Await(read)->Id, "msg_1");

    // Disposal ends a waiting read.
    auto last = outbox.ReadAsync({});
    outbox.Dispose();
    EXPECT_FALSE(Await(last));
}

TEST(OutboxTest, AStoppedTokenEndsTheWaitWithACancellation) {
    InMemoryOutbox outbox(4);
    std::stop_source stop;
    auto read = outbox.ReadAsync(stop.get_token());
    stop.request_stop();
    EXPECT_THROW(Await(read), Norv::Base::OperationCanceledException);
    // A write that races with the cancellation is kept for the next read.
    outbox.Write(Numbered(5));
    EXPECT_EQ(Await(outbox.ReadAsync({}))->Id, "msg_5");
}

TEST(OutboxTest, WritersOnOtherThreadsLoseNothingBelowCapacity) {
    InMemoryOutbox outbox(1000);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop changes it while the thread runs; the queue
        // itself is shared by reference.
        writers.emplace_back([&outbox, t] {
            for (int i = 0; i < 100; ++i) {
                outbox.Write(Numbered(t * 100 + i));
            }
        });
    }
    int read = 0;
    // Reading starts while the writers are still running. Only 400 messages are written in all, so
    // a queue of 1000 cannot fill up in any interleaving, and a single drop would be an error.
    while (read < 400) {
        ASSERT_TRUE(Await(outbox.ReadAsync({})));
        ++read;
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(outbox.DroppedCount(), 0);
    EXPECT_EQ(outbox.Count(), 0U);
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws
