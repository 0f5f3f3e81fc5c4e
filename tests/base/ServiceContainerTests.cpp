/*
 * Checks a service container: a collection gathers registrations, and the provider built from it
 * makes the objects when they are asked for. The tests cover which registration wins, how often a
 * factory runs, and who disposes the result. Objects that log their disposal and destruction to a
 * journal make the order of teardown visible. That order follows creation, so the sequence of the
 * resolve calls in a test is part of what it checks.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Base/ServiceProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norv::Base;

namespace {

using Journal = std::vector<std::string>;

class IGreeter {
public:
    virtual ~IGreeter() = default;
    virtual std::string Name() const = 0;
};

// The name tells which registration produced the object.
class Greeter : public IGreeter {
public:
    explicit Greeter(std::string name) : m_name(std::move(name)) {}
    std::string Name() const override { return m_name; }

private:
    std::string m_name;
};

// Writes "dispose:<name>" and "destroy:<name>" to a journal.
class Tracked : public IDisposable {
public:
    Tracked(std::string name, Journal& journal) : m_name(std::move(name)), m_journal(journal) {}
    // Logged separately from Dispose, so a journal shows whether an object was disposed, merely
    // released, or both, and in which order.
    ~Tracked() override { m_journal.push_back("destroy:" + m_name); }
    // Writes the entry before it may throw, so a failing disposal still shows up in the journal.
    void Dispose() override {
        m_journal.push_back("dispose:" + m_name);
        if (FailOnDispose) {
            throw std::runtime_error("dispose failed: " + m_name);
        }
    }
    bool FailOnDispose = false;

private:
    std::string m_name;
    // The destructor writes here too, so the journal must outlive the object. For this reason the
    // tests declare it before the provider.
    Journal& m_journal;
};

// A type of its own with the behaviour of Tracked, so that it can be registered separately.
struct A : Tracked {
    using Tracked::Tracked;
};
struct B : Tracked {
    using Tracked::Tracked;
};
struct C : Tracked {
    C(Journal& journal, std::shared_ptr<A> dependency) : Tracked("C", journal), Dependency(std::move(dependency)) {}
    // Shared ownership keeps the dependency alive for as long as this object exists, even after
    // the container has let go of it.
    std::shared_ptr<A> Dependency;
};

class IEvents {
public:
    // Being virtual, it also makes the type polymorphic, which the dynamic_cast in the alias test
    // needs.
    virtual ~IEvents() = default;
};
class IEventPublisher {
public:
    virtual ~IEventPublisher() = default;
};
// One object behind two unrelated interfaces. Each base has its own place inside the object, so
// pointers to the two interfaces may differ in address although they mean the same object.
class Events : public IEvents, public IEventPublisher, public Tracked {
public:
    explicit Events(Journal& journal) : Tracked("Events", journal) {}
};

} // namespace

TEST(ServiceContainerTests, TryAddKeepsTheFirstRegistrationAndAddStacksAnother) {
    ServiceCollection services;
    EXPECT_TRUE(services.TryAddSingleton<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("module"); }));
    EXPECT_FALSE(services.TryAddSingleton<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("other"); }));
    // The check looks at the service type alone: an existing singleton blocks a transient as well.
    EXPECT_FALSE(services.TryAddTransient<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("t"); }));
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetRequiredService<IGreeter>()->Name(), "module");

    // A plain add does not look for earlier entries. Both stay registered; a single lookup takes
    // the newest, while GetServices returns them in the order of registration.
    services.AddSingleton<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("shell"); });
    auto second = services.BuildServiceProvider();
    EXPECT_EQ(second->GetRequiredService<IGreeter>()->Name(), "shell");  // the last one wins
    std::vector<std::string> names;
    for (const auto& greeter : second->GetServices<IGreeter>()) {
        names.push_back(greeter->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"module", "shell"}));
}

TEST(ServiceContainerTests, ReplaceRemovesEveryOtherRegistration) {
    ServiceCollection services;
    services.AddSingleton<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("one"); });
    services.AddTransient<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("two"); });
    // Removes the earlier entries whatever their lifetime, here one singleton and one transient,
    // and leaves just the new one.
    services.ReplaceSingleton<IGreeter>([](ServiceProvider&) { return std::make_shared<Greeter>("mine"); });
    auto provider = services.BuildServiceProvider();
    const auto all = provider->GetServices<IGreeter>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Name(), "mine");
    // Returns the number of entries removed, which is 1 because the replacement had already
    // cleared the other two.
    EXPECT_EQ(services.RemoveAll<IGreeter>(), 1u);
    EXPECT_FALSE(services.Contains<IGreeter>());
}

TEST(ServiceContainerTests, OptionalAndRequiredResolutionOfAMissingService) {
    // The collection is a temporary that is gone after this statement, so the provider has to work
    // without it.
    auto provider = ServiceCollection().BuildServiceProvider();
    EXPECT_EQ(provider->GetService<IGreeter>(), nullptr);
    EXPECT_TRUE(provider->GetServices<IGreeter>().empty());
    try {
        provider->GetRequiredService<IGreeter>();
        FAIL() << "expected InvalidOperationException";
    } catch (const InvalidOperationException& e) {
        // Looks for the interface name within the message and leaves the rest of the wording open.
        EXPECT_NE(e.Message().find("IGreeter"), std::string::npos) << e.Message();
    }
}

TEST(ServiceContainerTests, SingletonsAreLazyAndMadeOnceTransientsAreNewEachTime) {
    int singletonsMade = 0;
    int transientsMade = 0;
    ServiceCollection services;
    services.AddSingleton<IGreeter>([&](ServiceProvider&) {
        ++singletonsMade;
        return std::make_shared<Greeter>("s");
    });
    // Registered under the concrete type, which is a different service from the interface above,
    // so the two counters do not mix.
    services.AddTransient<Greeter>([&](ServiceProvider&) {
        ++transientsMade;
        return std::make_shared<Greeter>("t");
    });
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(singletonsMade, 0);
    const auto first = provider->GetRequiredService<IGreeter>();
    EXPECT_EQ(provider->GetRequiredService<IGreeter>(), first);
    EXPECT_EQ(singletonsMade, 1);
    // Both temporaries live until the end of the statement, so the second object cannot reuse the
    // address of the first.
    EXPECT_NE(provider->GetRequiredService<Greeter>(), provider->GetRequiredService<Greeter>());
    EXPECT_EQ(transientsMade, 2);
    EXPECT_EQ(provider->CreatedCount(), 1u);  // transients belong to the caller
}

TEST(ServiceContainerTests, OneObjectUnderTwoInterfacesIsMadeAndDisposedOnce) {
    Journal journal;
    int made = 0;
    {
        ServiceCollection services;
        services.AddSingleton<Events>([&](ServiceProvider&) {
            ++made;
            return std::make_shared<Events>(journal);
        });
        // An alias forwards to the registration of the concrete type and makes nothing itself.
        // This keeps the factory at one call and the created count at 1 for both interfaces.
        services.AddAlias<IEvents, Events>();
        services.AddAlias<IEventPublisher, Events>();
        auto provider = services.BuildServiceProvider();
        auto events = provider->GetRequiredService<IEvents>();
        auto publisher = provider->GetRequiredService<IEventPublisher>();
        // Cast back to the common type first, because the interface pointers cannot be compared
        // directly.
        EXPECT_EQ(dynamic_cast<Events*>(events.get()), dynamic_cast<Events*>(publisher.get()));
        EXPECT_EQ(made, 1);
        EXPECT_EQ(provider->CreatedCount(), 1u);
    }
    // The local pointers are declared after the provider and so are released before it. The
    // provider is then the last owner: it disposes the object once, and the object is destroyed
    // after that.
    EXPECT_EQ(journal, (Journal{"dispose:Events", "destroy:Events"}));
}

TEST(ServiceContainerTests, DisposalRunsInReverseOrderOfCreationNotOfRegistration) {
    Journal journal;
    ServiceCollection services;
    services.AddSingleton<A>([&](ServiceProvider&) { return std::make_shared<A>("A", journal); });
    services.AddSingleton<B>([&](ServiceProvider&) { return std::make_shared<B>("B", journal); });
    services.AddSingleton<C>([&](ServiceProvider& p) { return std::make_shared<C>(journal, p.GetRequiredService<A>()); });
    // Registered but not requested, so it is never made and must leave no trace in the journal.
    services.AddSingleton<Tracked>([&](ServiceProvider&) { return std::make_shared<Tracked>("never resolved", journal); });
    auto provider = services.BuildServiceProvider();
    // Resolved before A although registered after it, so that the order of creation differs from
    // the order of registration.
    provider->GetRequiredService<B>();
    provider->GetRequiredService<C>();  // makes A first, inside C's factory
    EXPECT_EQ(provider->CreatedCount(), 3u);

    provider->Dispose();
    // The objects were finished in the order B, A, C, because the factory of C had to wait for A.
    // In reverse, C is disposed while its dependency is still usable. All disposals come before
    // the first destruction.
    EXPECT_EQ(journal, (Journal{"dispose:C", "dispose:A", "dispose:B", "destroy:C", "destroy:A", "destroy:B"}));
    provider->Dispose();  // once only
    EXPECT_EQ(journal.size(), 6u);
    // A disposed provider refuses even the optional lookup instead of returning null.
    EXPECT_THROW(provider->GetService<A>(), ObjectDisposedException);
}

TEST(ServiceContainerTests, AFailingDisposeDoesNotStopTheOthersAndIsReportedAfterwards) {
    Journal journal;
    ServiceCollection services;
    services.AddSingleton<A>([&](ServiceProvider&) { return std::make_shared<A>("A", journal); });
    services.AddSingleton<B>([&](ServiceProvider&) {
        auto b = std::make_shared<B>("B", journal);
        b->FailOnDispose = true;
        return b;
    });
    auto provider = services.BuildServiceProvider();
    provider->GetRequiredService<A>();
    // Made last and so disposed first, which puts the failure ahead of A's turn.
    provider->GetRequiredService<B>();
    EXPECT_THROW(provider->Dispose(), std::runtime_error);
    // The exception reaches the caller only after A has been disposed too. The provider still
    // exists here, so it was Dispose itself that released both objects.
    EXPECT_EQ(journal, (Journal{"dispose:B", "dispose:A", "destroy:B", "destroy:A"}));
}

TEST(ServiceContainerTests, GivenInstancesAreResolvedButNotDisposed) {
    Journal journal;
    // Kept outside the block so that the test still owns the object when the provider goes away.
    auto given = std::make_shared<A>("given", journal);
    {
        ServiceCollection services;
        services.AddSingletonInstance<A>(given);
        // The refused instance has no other owner and is destroyed at the end of this statement,
        // which explains the only journal entry.
        EXPECT_FALSE(services.TryAddSingletonInstance<A>(std::make_shared<A>("second", journal)));
        auto provider = services.BuildServiceProvider();
        EXPECT_EQ(provider->GetRequiredService<A>(), given);
    }
    // No entry for the given object: whoever supplied it stays responsible for disposing it. It is
    // destroyed when the test returns, before the journal is.
    EXPECT_EQ(journal, (Journal{"destroy:second"}));
}

TEST(ServiceContainerTests, AFailingFactoryIsRetriedAndACycleIsRefused) {
    int attempts = 0;
    ServiceCollection services;
    services.AddSingleton<IGreeter>([&](ServiceProvider&) -> std::shared_ptr<IGreeter> {
        // The counter goes up before the check, so call 1 throws and call 2 succeeds. A failure
        // must not be stored as the singleton's result.
        if (++attempts == 1) {
            throw std::runtime_error("not yet");
        }
        return std::make_shared<Greeter>("second try");
    });
    struct Loop {};
    // The factory asks for the service it is making. Without detection this would recurse until
    // the stack ran out; the provider throws instead.
    services.AddSingleton<Loop>([](ServiceProvider& p) { return p.GetRequiredService<Loop>(); });
    auto provider = services.BuildServiceProvider();
    EXPECT_THROW(provider->GetRequiredService<IGreeter>(), std::runtime_error);
    EXPECT_EQ(provider->GetRequiredService<IGreeter>()->Name(), "second try");
    EXPECT_THROW(provider->GetRequiredService<Loop>(), InvalidOperationException);
}
