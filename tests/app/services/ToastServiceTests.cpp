/*
 * Exercises ToastService as a synchronous broadcaster: Show and Error build or take a
 * ToastMessage, and Messages() hands it to the current subscribers before the call returns. The
 * tests record what subscribers receive and compare it in order, so no waiting is needed. They
 * also fix the failure rules: an exception from a subscriber ends the delivery and reaches the
 * caller, and a null message is refused before anyone hears of it.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/ToastService.h"

#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Norv::Base::TimeSpan;
using Norv::Vorerev::App::StatusKind;
using Norv::Vorerev::App::Services::IToastService;
using Norv::Vorerev::App::Services::ToastMessage;
using Norv::Vorerev::App::Services::ToastService;

// Call is a plain function pointer, so the lambdas in the table can't capture and get the service
// as their argument.
struct ShortFormCase {
    const char* Name;
    void (*Call)(IToastService&);
    const char* Printed;
};

TEST(ToastServiceTests, ShortFormsBuildAnUntitledMessageAndOnlyAnAbsentDurationGetsFourSeconds) {
    const ShortFormCase cases[] = {
        {"show without duration", [](IToastService& s) { s.Show(StatusKind::Info, QStringLiteral("x")); },
         "ToastMessage { Severity = Info, Title = , Body = x, Duration = 00:00:04 }"},
        {"error with 8 s", [](IToastService& s) { s.Error(QStringLiteral("x"), TimeSpan::FromSeconds(8)); },
         "ToastMessage { Severity = Danger, Title = , Body = x, Duration = 00:00:08 }"},
        {"zero stays zero", [](IToastService& s) { s.Show(StatusKind::Warning, QStringLiteral("y"), TimeSpan::Zero()); },
         "ToastMessage { Severity = Warning, Title = , Body = y, Duration = 00:00:00 }"},
        {"error without duration", [](IToastService& s) { s.Error(QStringLiteral("z")); },
         "ToastMessage { Severity = Danger, Title = , Body = z, Duration = 00:00:04 }"},
    };
    for (const auto& c : cases) {
        // Each case has its own service, so the count of one message below can't include another
        // case's toast.
        ToastService service;
        std::vector<ToastMessage> received;
        auto subscription = service.Messages().Subscribe([&](const ToastMessage& m) { received.push_back(m); });
        c.Call(service);
        ASSERT_EQ(received.size(), 1u) << c.Name;
        EXPECT_EQ(received[0].ToString().toStdString(), c.Printed) << c.Name;
        // The printed form shows an absent title as nothing after "Title = ", so the optional
        // itself is checked too.
        EXPECT_FALSE(received[0].Title.has_value()) << c.Name;
    }
}

TEST(ToastServiceTests, PublishesTheSameMessageToEachSubscriberInOrderAndReplaysNothing) {
    ToastService service;
    // Nobody listens: the call returns and the message is gone.
    service.Show(StatusKind::Info, QStringLiteral("lost"));

    std::vector<std::string> log;
    std::vector<const ToastMessage*> seen;
    auto first = service.Messages().Subscribe([&](const ToastMessage& m) {
        log.push_back("first:" + m.Body.toStdString());
        // Keeps the address, not a copy, so that the test can tell whether both subscribers were
        // given the same object.
        seen.push_back(&m);
    });
    auto second = service.Messages().Subscribe([&](const ToastMessage& m) {
        log.push_back("second:" + m.Body.toStdString());
        seen.push_back(&m);
    });
    const ToastMessage titled{StatusKind::Success, QStringLiteral("T"), QStringLiteral("b"), TimeSpan::FromSeconds(2)};
    service.Show(titled);

    EXPECT_EQ(log, (std::vector<std::string>{"first:b", "second:b"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(*seen[0], titled);

    // A late subscriber hears only what comes after it joined.
    std::vector<std::string> late;
    auto third = service.Messages().Subscribe([&](const ToastMessage& m) { late.push_back(m.Body.toStdString()); });
    // The first two subscribers are still joined, so log and seen grow here as well. Their checks
    // have to stay above this call, which passes no named message that outlives it.
    service.Show(StatusKind::Neutral, QStringLiteral("next"));
    EXPECT_EQ(late, (std::vector<std::string>{"next"}));
}

TEST(ToastServiceTests, AThrowingSubscriberReachesTheCallerAndTheLaterOnesMissTheMessage) {
    ToastService service;
    std::vector<std::string> log;
    auto before = service.Messages().Subscribe([&](const ToastMessage&) { log.push_back("before"); });
    auto thrower = service.Messages().Subscribe([&](const ToastMessage&) {
        log.push_back("thrower");
        throw std::runtime_error("subscriber broke");
    });
    auto after = service.Messages().Subscribe([&](const ToastMessage&) { log.push_back("after"); });

    // Subscribers run inside Show in the order they joined: "before" is logged, "thrower" logs and
    // throws, and "after" is never reached.
    EXPECT_THROW(service.Show(StatusKind::Danger, QStringLiteral("x")), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "thrower"}));

    // Once the broken one leaves, everyone left hears the next message.
    thrower.Dispose();
    // Cleared so that the next comparison covers the second message alone.
    log.clear();
    service.Show(StatusKind::Info, QStringLiteral("y"));
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
}

TEST(ToastServiceTests, AMissingMessageIsRefusedAndNothingIsPublished) {
    ToastService service;
    int received = 0;
    auto subscription = service.Messages().Subscribe([&](const ToastMessage&) { ++received; });
    try {
        // The cast gives the null its pointer type, which selects the overload taking a pointer to
        // a message.
        service.Show(static_cast<const ToastMessage*>(nullptr));
        FAIL() << "no error";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "message");
    }
    EXPECT_EQ(received, 0);
}

TEST(ToastServiceTests, TheToastLayerCanTakeTheServiceAsAQObject) {
    ToastService service;
    QObject* asObject = &service;
    // qobject_cast goes by what the class has declared to Qt and gives null for an interface it
    // doesn't know. Comparing with static_cast also shows that the result points at the interface
    // part of this very object.
    EXPECT_EQ(qobject_cast<IToastService*>(asObject), static_cast<IToastService*>(&service));
}

} // namespace
