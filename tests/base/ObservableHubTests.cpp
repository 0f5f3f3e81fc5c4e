/*
 * Checks a hub that pushes values, errors and completion to its subscribed observers, and a reader
 * that turns such a source into values pulled one at a time. Most hub tests let several named
 * observers write to one shared journal, so comparing that list once proves both who was notified
 * and in which order. Subscribing returns a handle that ends the subscription when it is disposed
 * or destroyed, so the tests keep the handles in locals. The reader tests run on one thread: a
 * wrapper source publishes from inside the first Read, so the values are queued before Read has to
 * look for them.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/ObservableReader.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::CapturingLogger;

namespace {

// Records what it receives into a shared journal as "name:value", "name:done", "name:error".
class JournalObserver : public IObserver<int> {
public:
    JournalObserver(std::string name, std::vector<std::string>& journal) : m_name(std::move(name)), m_journal(journal) {}

    std::function<void(int)> OnValue;  // extra action run after recording

    // Records before running OnValue, so the entry is in the journal even when the action throws
    // or calls back into the hub. The tests that change the list in mid-delivery depend on this
    // order.
    void OnNext(const int& value) override {
        m_journal.push_back(m_name + ":" + std::to_string(value));
        if (OnValue) {
            OnValue(value);
        }
    }
    // An exception_ptr can only be inspected by rethrowing it, so the text is read in the handler.
    // The pointer must hold an exception, and one not derived from std::exception would leave this
    // method.
    void OnError(std::exception_ptr error) override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            m_journal.push_back(m_name + ":error " + e.what());
        }
    }
    void OnCompleted() override { m_journal.push_back(m_name + ":done"); }

private:
    std::string m_name;
    // Held by reference and shared between observers, so the journal must outlive every
    // notification sent to this object.
    std::vector<std::string>& m_journal;
};

using Journal = std::vector<std::string>;

} // namespace

TEST(ObservableHubTests, NullObserverIsRejectedNamingTheParameter) {
    ObservableHub<int> hub;
    try {
        // The null is a typed shared_ptr so that the call means the observer overload; Subscribe
        // also accepts callbacks.
        hub.Subscribe(std::shared_ptr<IObserver<int>>());
        FAIL() << "expected ArgumentNullException";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "observer");
    }
    // The rejected call must not leave an empty entry behind, which a later Publish would try to
    // notify.
    EXPECT_EQ(hub.ObserverCount(), 0u);
}

TEST(ObservableHubTests, DeliversInSubscriptionOrderWithoutReplay) {
    ObservableHub<int> hub;
    Journal journal;
    hub.Publish(0);  // nobody yet: nothing is kept for later subscribers
    // The handle has to be kept: as an ignored temporary it would end the subscription before the
    // next Publish.
    auto a = hub.Subscribe(std::make_shared<JournalObserver>("a", journal));
    hub.Publish(1);
    auto b = hub.Subscribe(std::make_shared<JournalObserver>("b", journal));
    hub.Publish(2);
    // Value 0 is lost, 1 reaches only a, and 2 reaches a before b because a subscribed first.
    EXPECT_EQ(journal, (Journal{"a:1", "a:2", "b:2"}));
}

// Entries are counted per subscription, not per observer object. With two entries, value 1 is
// recorded twice; after one dispose, value 2 is recorded once.
TEST(ObservableHubTests, SameObserverTwiceReceivesTwiceAndOneDisposeRemovesOneEntry) {
    ObservableHub<int> hub;
    Journal journal;
    auto observer = std::make_shared<JournalObserver>("x", journal);
    auto first = hub.Subscribe(observer);
    auto second = hub.Subscribe(observer);
    hub.Publish(1);
    first.Dispose();
    hub.Publish(2);
    EXPECT_EQ(journal, (Journal{"x:1", "x:1", "x:2"}));
    EXPECT_EQ(hub.ObserverCount(), 1u);
}

TEST(ObservableHubTests, DisposeIsIdempotentAndHarmlessAfterCompleteOrAfterTheHubIsGone) {
    Journal journal;
    // Declared outside the block so that it outlives the hub. It starts without a subscription and
    // receives one by move assignment just before the hub is destroyed.
    Subscription survivor;
    {
        ObservableHub<int> hub;
        auto observer = std::make_shared<JournalObserver>("x", journal);
        auto kept = hub.Subscribe(observer);
        auto other = hub.Subscribe(observer);
        other.Dispose();
        other.Dispose();  // must not remove the second entry of the same observer
        EXPECT_TRUE(other.IsDisposed());
        EXPECT_EQ(hub.ObserverCount(), 1u);

        hub.Complete();
        kept.Dispose();  // after completion
        EXPECT_EQ(hub.ObserverCount(), 0u);

        // Subscribing again after Complete is allowed, which gives the handle a live entry at the
        // moment the hub goes away.
        survivor = hub.Subscribe(observer);
    }
    survivor.Dispose();  // the hub is destroyed already
    EXPECT_TRUE(survivor.IsDisposed());
    // The single entry comes from Complete, when one subscription was left. Neither disposing a
    // handle nor destroying the hub notifies the observer.
    EXPECT_EQ(journal, (Journal{"x:done"}));
}

TEST(ObservableHubTests, DestroyingOrMovingTheSubscriptionLeavesTheHubOnce) {
    ObservableHub<int> hub;
    Journal journal;
    {
        auto first = hub.Subscribe(std::make_shared<JournalObserver>("a", journal));
        // The move hands over the duty to unsubscribe. The source handle then reports itself as
        // disposed, so when both go out of scope only the new one removes the entry.
        Subscription moved = std::move(first);
        EXPECT_TRUE(first.IsDisposed());
        EXPECT_FALSE(moved.IsDisposed());
        EXPECT_EQ(hub.ObserverCount(), 1u);
    }
    EXPECT_EQ(hub.ObserverCount(), 0u);
}

TEST(ObservableHubTests, CompleteNotifiesClearsAndLaterSubscribersAreServedAgain) {
    ObservableHub<int> hub;
    Journal journal;
    hub.Complete();  // without observers: nothing happens
    auto a = hub.Subscribe(std::make_shared<JournalObserver>("a", journal));
    auto b = hub.Subscribe(std::make_shared<JournalObserver>("b", journal));
    // Completion reaches the observers in subscription order and empties the list, but it does not
    // close the hub: c subscribes afterwards and receives 2.
    hub.Complete();
    EXPECT_EQ(hub.ObserverCount(), 0u);
    hub.Publish(1);  // reaches nobody
    auto c = hub.Subscribe(std::make_shared<JournalObserver>("c", journal));
    hub.Publish(2);
    EXPECT_EQ(journal, (Journal{"a:done", "b:done", "c:2"}));
}

TEST(ObservableHubTests, ErrorNotifiesAndClearsTheObservers) {
    ObservableHub<int> hub;
    Journal journal;
    auto a = hub.Subscribe(std::make_shared<JournalObserver>("a", journal));
    // An error ends the subscriptions as completion does, so the value published next is not
    // recorded.
    hub.Error(std::make_exception_ptr(std::runtime_error("feed lost")));
    hub.Publish(1);
    EXPECT_EQ(journal, (Journal{"a:error feed lost"}));
    EXPECT_EQ(hub.ObserverCount(), 0u);
}

TEST(ObservableHubTests, UnsubscribeRemovesTheFirstEntryOnlyAndIgnoresStrangers) {
    ObservableHub<int> hub;
    Journal journal;
    auto x = std::make_shared<JournalObserver>("x", journal);
    auto s1 = hub.Subscribe(x);
    auto s2 = hub.Subscribe(x);
    // Observers are matched by object, so a newly made one finds no entry and both existing ones
    // stay.
    hub.Unsubscribe(std::make_shared<JournalObserver>("stranger", journal));
    EXPECT_EQ(hub.ObserverCount(), 2u);
    hub.Unsubscribe(x);
    EXPECT_EQ(hub.ObserverCount(), 1u);
    s1.Dispose();  // its entry is gone already; removes the remaining one of the same observer
    EXPECT_EQ(hub.ObserverCount(), 0u);
    // The list is empty by now, so this handle has nothing left to remove.
    s2.Dispose();
}

// Changes made to the list during a notification apply from the next value on: the running
// delivery works on its snapshot.
TEST(ObservableHubTests, ListChangesDuringANotificationTakeEffectForTheNextValue) {
    struct Case {
        const char* Name;
        // Installs the action on the first observer. It gets the handles by reference, because the
        // action must dispose the very variables that the loop below owns.
        std::function<void(ObservableHub<int>&, Journal&, JournalObserver&, Subscription& own, Subscription& later,
                            std::vector<Subscription>& added)>
            Arrange;
        Journal Expected;
    };
    // Each expected journal covers Publish(1) followed by Publish(2), with first subscribed before
    // later. Entries for 1 show what the running delivery still does, and entries for 2 show the
    // changed list.
    const std::vector<Case> cases = {
        {"observer disposes itself",
         [](auto&, auto&, JournalObserver& first, Subscription& own, Subscription&, auto&) {
             // The entry is removed while value 1 is being delivered. The delivery still goes on
             // to later, and value 2 then reaches later alone.
             first.OnValue = [&own](int) { own.Dispose(); };
         },
         {"first:1", "later:1", "later:2"}},
        {"observer disposes a later observer",
         [](auto&, auto&, JournalObserver& first, Subscription&, Subscription& later, auto&) {
             // later is still in the snapshot for value 1, so it records that value after being
             // disposed. On value 2 the action disposes the same handle again, which changes
             // nothing.
             first.OnValue = [&later](int) { later.Dispose(); };
         },
         {"first:1", "later:1", "first:2"}},
        {"observer subscribes a new observer",
         [](ObservableHub<int>& hub, Journal& journal, JournalObserver& first, Subscription&, Subscription&,
            std::vector<Subscription>& added) {
             first.OnValue = [&hub, &journal, &added](int value) {
                 if (value == 1) {
                     // The handle is stored outside the action, since a local one would
                     // unsubscribe on return. The new observer misses 1, which is already under
                     // way, and gets 2.
                     added.push_back(hub.Subscribe(std::make_shared<JournalObserver>("new", journal)));
                 }
             };
         },
         {"first:1", "later:1", "first:2", "later:2", "new:2"}},
        {"observer completes the hub",
         [](ObservableHub<int>& hub, auto&, JournalObserver& first, Subscription&, Subscription&, auto&) {
             first.OnValue = [&hub](int value) {
                 if (value == 1) {
                     // This Complete runs nested inside the delivery of 1, so both done entries
                     // come before later:1. An observer can therefore receive one more value after
                     // its completion. Value 2 reaches nobody, as the list is empty.
                     hub.Complete();
                 }
             };
         },
         {"first:1", "first:done", "later:done", "later:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ObservableHub<int> hub;
        Journal journal;
        // Declared after the hub and the journal, so these handles are destroyed first.
        std::vector<Subscription> added;
        auto first = std::make_shared<JournalObserver>("first", journal);
        auto later = std::make_shared<JournalObserver>("later", journal);
        Subscription own = hub.Subscribe(first);
        Subscription laterSub = hub.Subscribe(later);
        c.Arrange(hub, journal, *first, own, laterSub, added);
        hub.Publish(1);
        hub.Publish(2);
        EXPECT_EQ(journal, c.Expected);
        // The action holds references to locals of this iteration, so it is dropped before they go
        // out of scope.
        first->OnValue = nullptr;
    }
}

TEST(ObservableHubTests, ThrowingObserverIsLoggedAndTheOthersStillReceive) {
    auto logger = std::make_shared<CapturingLogger>("Hub");
    ObservableHub<int> hub(logger);
    Journal journal;
    auto thrower = std::make_shared<JournalObserver>("thrower", journal);
    // Fails for value 1 only. That value 2 is recorded as well shows that a throwing observer
    // keeps its subscription.
    thrower->OnValue = [](int value) {
        if (value == 1) {
            throw std::runtime_error("screen broke");
        }
    };
    auto s1 = hub.Subscribe(std::make_shared<JournalObserver>("a", journal));
    // Placed between a and b, so that b:1 proves the delivery continued past the failure.
    auto s2 = hub.Subscribe(thrower);
    auto s3 = hub.Subscribe(std::make_shared<JournalObserver>("b", journal));

    EXPECT_NO_THROW(hub.Publish(1));
    hub.Publish(2);
    EXPECT_EQ(journal, (Journal{"a:1", "thrower:1", "b:1", "a:2", "thrower:2", "b:2"}));

    const auto errors = logger->ByLevel(LogLevel::Error);
    // A fatal check, because the lines below index the first element. One entry is expected for
    // the one failed call, not one per observer.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].EventId.Name, "ObserverFailed");
    // Also fatal, since rethrowing a null exception_ptr is undefined behaviour.
    ASSERT_TRUE(errors[0].Exception);
    try {
        std::rethrow_exception(errors[0].Exception);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "screen broke");
    }
}

TEST(ObservableHubTests, ThrowingCompletionHandlerDoesNotStopTheOthersFromCompleting) {
    ObservableHub<int> hub;  // no logger: the failure is dropped silently
    int completed = 0;
    // The callbacks stand for value, error and completion, in that order, and empty braces leave
    // the error handler out. The throwing one subscribes first, so its failure comes before the
    // counter's turn.
    auto s1 = hub.Subscribe([](const int&) {}, {}, [] { throw std::runtime_error("x"); });
    auto s2 = hub.Subscribe([](const int&) {}, {}, [&] { ++completed; });
    EXPECT_NO_THROW(hub.Complete());
    EXPECT_EQ(completed, 1);
}

TEST(ObservableHubTests, CallbackSubscribeIgnoresMissingHandlers) {
    ObservableHub<std::string> hub;
    std::vector<std::string> seen;
    auto s = hub.Subscribe([&](const std::string& v) { seen.push_back(v); });
    hub.Publish("tick");
    // Only a value handler was given. The error has nothing to call and must pass without an empty
    // function being invoked.
    hub.Error(std::make_exception_ptr(std::runtime_error("ignored")));
    EXPECT_EQ(seen, (std::vector<std::string>{"tick"}));
}

// ---- async-stream adapter ----

namespace {

// Passes subscriptions on to a hub and then runs a hook, so that a single-threaded test can
// publish right after the reader's first Read subscribed.
class HookedSource : public IObservable<int> {
public:
    using IObservable<int>::Subscribe;
    explicit HookedSource(ObservableHub<int>& hub) : m_hub(hub) {}
    std::function<void()> AfterSubscribe;
    // Counts the calls to Subscribe, which lets a test tell a reader that is merely created from
    // one that has begun to read.
    int Subscriptions = 0;

    // The hook runs once the hub knows the observer but before the handle is returned. Values,
    // errors and even completion can thus reach the reader while it does not yet hold its own
    // subscription, and it must cope with that order.
    Subscription Subscribe(std::shared_ptr<IObserver<int>> observer) override {
        auto subscription = m_hub.Subscribe(std::move(observer));
        ++Subscriptions;
        if (AfterSubscribe) {
            AfterSubscribe();
        }
        return subscription;
    }

private:
    // Not owned: the hub must outlive this source.
    ObservableHub<int>& m_hub;
};

// Reads until the stream ends, so the source has to complete; a source error leaves through the
// exception of Read. The loop tests whether a value is present, not the number, so a 0 would not
// stop it.
std::vector<int> ReadAll(ObservableReader<int>& reader) {
    std::vector<int> values;
    while (auto value = reader.Read()) {
        values.push_back(*value);
    }
    return values;
}

} // namespace

TEST(ObservableReaderTests, SubscribesOnFirstReadAndEndsAfterTheValuesOfACompletedSource) {
    ObservableHub<int> hub;
    HookedSource source(hub);
    source.AfterSubscribe = [&] {
        hub.Publish(1);
        hub.Publish(2);
        hub.Publish(3);
        hub.Complete();
        hub.Publish(4);  // after completion: the reader has left
    };
    // Creating the reader does not subscribe, which is why the 0 published next is missing from
    // the result.
    auto reader = ToAsyncReader<int>(source);
    hub.Publish(0);  // before the first read: not seen
    EXPECT_EQ(source.Subscriptions, 0);

    // The first Read subscribes, and the hook then queues 1, 2 and 3 and completes the hub. The
    // following reads empty the queue before the end is reported.
    EXPECT_EQ(ReadAll(*reader), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(source.Subscriptions, 1);
    EXPECT_EQ(reader->Read(), std::nullopt);  // stays ended
    EXPECT_EQ(hub.ObserverCount(), 0u);
}

TEST(ObservableReaderTests, SourceErrorComesAfterTheQueuedValuesAndEndsTheSubscription) {
    ObservableHub<int> hub;
    HookedSource source(hub);
    source.AfterSubscribe = [&] {
        hub.Publish(7);
        hub.Error(std::make_exception_ptr(std::runtime_error("disconnected")));
    };
    auto reader = ToAsyncReader<int>(source);
    // The source has failed before this Read returns, yet the queued 7 comes out first. The error
    // is kept for the next Read.
    EXPECT_EQ(reader->Read(), std::optional<int>(7));
    EXPECT_THROW(reader->Read(), std::runtime_error);
    EXPECT_EQ(hub.ObserverCount(), 0u);
}

TEST(ObservableReaderTests, EitherTokenCancelsTheReadAndTheSourceLosesTheSubscription) {
    // Runs the same check for both places where a token can be given. Only one of them carries the
    // stop request in each pass.
    for (const bool readerToken : {true, false}) {
        SCOPED_TRACE(readerToken ? "token given at creation" : "token given to Read");
        ObservableHub<int> hub;
        std::stop_source stop;
        std::shared_ptr<ObservableReader<int>> reader =
            readerToken ? ToAsyncReader<int>(hub, stop.get_token()) : ToAsyncReader<int>(hub);
        // Cancelling before the read starts: the read subscribes, sees the request and leaves.
        stop.request_stop();
        // In the first pass Read gets an empty token, which can never be cancelled, so the
        // exception must come from the token given at creation. Nothing is published, so
        // cancellation is the only way out of this Read.
        EXPECT_THROW(reader->Read(readerToken ? std::stop_token() : stop.get_token()), OperationCanceledException);
        EXPECT_EQ(hub.ObserverCount(), 0u);
    }
}

TEST(ObservableReaderTests, DisposeEndsTheStreamAndLeavesTheSource) {
    ObservableHub<int> hub;
    HookedSource source(hub);
    std::shared_ptr<ObservableReader<int>> reader = ToAsyncReader<int>(source);
    // Setting the hook after the reader was made is early enough, since the subscription starts
    // with the first Read.
    source.AfterSubscribe = [&] { hub.Publish(1); };
    EXPECT_EQ(reader->Read(), std::optional<int>(1));
    EXPECT_EQ(hub.ObserverCount(), 1u);
    reader->Dispose();
    EXPECT_EQ(hub.ObserverCount(), 0u);
    hub.Publish(2);
    // Value 2 was published after the reader had left. Reading a disposed reader reports the end
    // of the stream rather than throwing.
    EXPECT_EQ(reader->Read(), std::nullopt);
}

TEST(ObservableReaderTests, DestroyingTheReaderLeavesTheSource) {
    ObservableHub<int> hub;
    HookedSource source(hub);
    source.AfterSubscribe = [&] { hub.Publish(1); };
    {
        auto reader = ToAsyncReader<int>(source);
        EXPECT_EQ(reader->Read(), std::optional<int>(1));
        hub.Publish(2);  // queued, never read
        // Value 1 has been handed out, so only 2 is waiting. The unread value must not keep the
        // subscription alive when the reader is destroyed.
        EXPECT_EQ(reader->Pending(), 1u);
    }
    EXPECT_EQ(hub.ObserverCount(), 0u);
}
