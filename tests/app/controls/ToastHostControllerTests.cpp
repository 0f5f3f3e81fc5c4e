#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/ToastServiceStandIn.h"
#include "Norv/Vorerev/App/Controls/ToastHostController.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::ToastServiceStandIn;
using Norv::Vorerev::App::StatusKind;
using Norv::Vorerev::App::Controls::TimeProviderHandle;
using Norv::Vorerev::App::Controls::ToastHostController;
using Norv::Vorerev::App::Controls::ToastHostItem;

class ToastHostControllerTest : public ::testing::Test {
protected:
    // The service goes in last, so no toast can arrive before the manual clock is in place.
    void SetUp() override {
        host.SetClock(&handle);
        host.SetAttached(true);
        host.SetService(&service);
    }

    QStringList Bodies() const {
        QStringList bodies;
        for (QObject* row : host.Items()->Rows()) {
            // The list hands out QObject pointers and the cast is unchecked, so it relies on every
            // row being a ToastHostItem.
            bodies.append(static_cast<ToastHostItem*>(row)->Body());
        }
        return bodies;
    }
    ToastHostItem* ItemAt(int index) const { return static_cast<ToastHostItem*>(host.Items()->At(index)); }
    void Advance(int ms) { clock->Advance(TimeSpan::FromMilliseconds(ms)); }
    static void RunPosted() { QCoreApplication::processEvents(); }

    // The host gets plain pointers to the handle and the service. Members are destroyed in reverse
    // order, so it must stay declared last to go before both.
    std::shared_ptr<ManualTimeProvider> clock = std::make_shared<ManualTimeProvider>();
    TimeProviderHandle handle{clock};
    ToastServiceStandIn service;
    ToastHostController host;
};

TEST_F(ToastHostControllerTest, WorkerMessagesWaitForTheUiThreadAndKeepTheirOrder) {
    service.publishFromWorker(3, QStringLiteral("m"), 4000);
    // Nothing may show yet: worker messages are only posted until the event loop runs.
    EXPECT_EQ(host.Items()->Count(), 0);
    RunPosted();
    EXPECT_EQ(Bodies(), (QStringList{"m 1", "m 2", "m 3"}));

    // Published on the UI thread: shown at once.
    service.publish(2, QStringLiteral("T"), QStringLiteral("now"), 4000);
    ASSERT_EQ(host.Items()->Count(), 4);
    EXPECT_EQ(ItemAt(3)->Severity(), StatusKind::Success);
    EXPECT_EQ(ItemAt(3)->Title(), QVariant(QStringLiteral("T")));
    EXPECT_TRUE(ItemAt(0)->Title().isNull());
}

TEST_F(ToastHostControllerTest, EachToastLeavesWhenItsOwnWaitEnds) {
    service.publish(1, {}, QStringLiteral("long"), 5000);
    service.publish(1, {}, QStringLiteral("short"), 1000);
    service.publish(1, {}, QStringLiteral("sticky"), -1);
    // A duration of 0 is never shown, while -1 stays until it is closed.
    service.publish(1, {}, QStringLiteral("zero"), 0);
    EXPECT_EQ(Bodies(), (QStringList{"long", "short", "sticky"}));
    // One millisecond short of the wait, to pin the exact end. The steps then add up to 1000 and
    // 5000 ms, where the short and the long toast leave.
    Advance(999);
    EXPECT_EQ(Bodies(), (QStringList{"long", "short", "sticky"}));
    Advance(1);
    EXPECT_EQ(Bodies(), (QStringList{"long", "sticky"}));
    Advance(4000);
    EXPECT_EQ(Bodies(), (QStringList{"sticky"}));
    Advance(24 * 3600 * 1000);
    RunPosted();
    EXPECT_EQ(Bodies(), (QStringList{"sticky"}));
}

TEST_F(ToastHostControllerTest, CloseCancelsTheWaitAndRemovesForGood) {
    service.publish(1, {}, QStringLiteral("a"), 1000);
    service.publish(1, {}, QStringLiteral("b"), 1000);
    ToastHostItem* first = ItemAt(0);
    ASSERT_TRUE(first->DismissCommand()->CanExecute());
    first->DismissCommand()->Execute();
    // The row has left the list but is still read here, so it has to stay alive at least until the
    // event loop runs again.
    EXPECT_TRUE(first->IsWaitCancelled());
    EXPECT_EQ(Bodies(), (QStringList{"b"}));
    // Only b's timer is left; a dismissed toast must not keep one running.
    EXPECT_EQ(clock->ActiveTimersCount(), 1u);
    Advance(1000);
    RunPosted();
    EXPECT_TRUE(Bodies().isEmpty());
}

TEST_F(ToastHostControllerTest, ServiceSwapStopsTheOldStreamAndKeepsShownToasts) {
    service.publish(1, {}, QStringLiteral("old"), 1000);
    // A message of the old service already posted when the swap happens is not shown either.
    service.publishFromWorker(1, QStringLiteral("late"), 1000);
    ToastServiceStandIn other;
    host.SetService(&other);
    RunPosted();
    EXPECT_EQ(service.ObserverCount(), 0);
    EXPECT_EQ(other.ObserverCount(), 1);
    service.publish(1, {}, QStringLiteral("ignored"), 1000);
    other.publish(1, {}, QStringLiteral("new"), 3000);
    EXPECT_EQ(Bodies(), (QStringList{"old", "new"}));
    // The old toast's wait goes on across the swap and ends here, while the new one has 2000 ms
    // left.
    Advance(1000);
    EXPECT_EQ(Bodies(), (QStringList{"new"}));

    // Null and an object that is no toast service both simply leave the host unsubscribed.
    host.SetService(nullptr);
    EXPECT_FALSE(host.IsSubscribed());
    QObject notAService;
    host.SetService(&notAService);
    EXPECT_FALSE(host.IsSubscribed());
}

TEST_F(ToastHostControllerTest, DetachDropsEverythingAndReattachListensAgain) {
    service.publish(1, {}, QStringLiteral("a"), 1000);
    service.publish(1, {}, QStringLiteral("b"), -1);
    host.SetAttached(false);
    EXPECT_EQ(host.Items()->Count(), 0);
    EXPECT_EQ(service.ObserverCount(), 0);
    // Detaching also ends the waits and drops the toast that had no end.
    EXPECT_EQ(clock->ActiveTimersCount(), 0u);
    service.publish(1, {}, QStringLiteral("unseen"), 1000);
    EXPECT_EQ(host.Items()->Count(), 0);

    // The host still knows its service, so attaching is enough to listen again. What was published
    // in between is not made up for.
    host.SetAttached(true);
    EXPECT_EQ(service.ObserverCount(), 1);
    service.publish(1, {}, QStringLiteral("again"), 1000);
    EXPECT_EQ(Bodies(), (QStringList{"again"}));
}

TEST_F(ToastHostControllerTest, TheStreamEndingChangesNothingVisible) {
    service.publish(1, {}, QStringLiteral("a"), -1);
    service.complete();
    EXPECT_EQ(Bodies(), (QStringList{"a"}));
    EXPECT_TRUE(host.IsSubscribed());
}

TEST_F(ToastHostControllerTest, HostGoneBeforeAPostedMessageArrives) {
    auto doomed = std::make_unique<ToastHostController>();
    doomed->SetAttached(true);
    doomed->SetService(&service);
    service.publishFromWorker(2, QStringLiteral("x"), 1000);
    doomed.reset();
    // Two messages for the destroyed host are still queued at this point; delivering them must not
    // touch it.
    RunPosted();
    EXPECT_EQ(service.ObserverCount(), 1);  // the fixture's host only
}

TEST(ToastHostItemSurface, RowPropertiesAreReadOnlyAndFixed) {
    const QMetaObject& meta = ToastHostItem::staticMetaObject;
    const struct {
        const char* Name;
        const char* Type;
    } rows[] = {{"Severity", "Norv::Vorerev::App::StatusKind"},
                {"Title", "QVariant"},
                {"Body", "QString"},
                {"DismissCommand", "Norv::Vorerev::App::CommandBase*"}};
    // The type names are compared as moc records them, namespaces included. Constant properties
    // have no change signal, so a row's values have to be fixed for its lifetime.
    for (const auto& row : rows) {
        const int index = meta.indexOfProperty(row.Name);
        ASSERT_GE(index, 0) << row.Name;
        const QMetaProperty property = meta.property(index);
        EXPECT_STREQ(property.typeName(), row.Type) << row.Name;
        EXPECT_FALSE(property.isWritable()) << row.Name;
        EXPECT_TRUE(property.isConstant()) << row.Name;
    }
    const QMetaProperty items =
        ToastHostController::staticMetaObject.property(ToastHostController::staticMetaObject.indexOfProperty("Items"));
    EXPECT_FALSE(items.isWritable());
    // This also catches a missing property: an invalid QMetaProperty is not writable, but it is
    // not constant either.
    EXPECT_TRUE(items.isConstant());
}

} // namespace

namespace {

TEST(ToastHostWithoutClock, WaitsOnTheSystemClockAndLeavesCleanlyWhileWaiting) {
    ToastServiceStandIn service;
    {
        ToastHostController host;
        host.SetAttached(true);
        host.SetService(&service);
        service.publish(1, {}, QStringLiteral("waiting"), 60'000);
        ASSERT_EQ(host.Items()->Count(), 1);
    }
    EXPECT_EQ(service.ObserverCount(), 0);
}

} // namespace
