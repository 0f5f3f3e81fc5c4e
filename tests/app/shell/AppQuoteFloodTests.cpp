// The program under a quote flood: both servers quote as fast as one control connection each
// allows while an instance waits for its entry with its view open, and the window still answers
// clicks.
#include "AppE2eSupport.h"
#include "AppScenarioFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

using Norv::Testing::AppE2e::AppScenarioTest;
using Norv::Testing::AppE2e::PumpUntil;
using Norv::Testing::AppE2e::QuoteFlood;
using Norv::Testing::AppE2e::SimBroker;

// Resident memory of this process, once the allocator has handed back the pages it holds free:
// without that the figure keeps the flood's peak of queued quotes, freed long since, and rises
// with the machine's load rather than with what the program still holds.
std::int64_t ResidentBytes() {
    ::malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SanitizedMemory = true;
#else
constexpr bool SanitizedMemory = false;
#endif
#else
constexpr bool SanitizedMemory = false;
#endif

class AppQuoteFloodTest : public AppScenarioTest {
protected:
    // A click as the window system hands one over: it waits behind whatever the UI thread
    // already has queued, not delivered at once as the test's own clicks are.
    void QueueClick(QQuickItem* item) {
        const QPoint at = CentreOf(item);
        QPointer<QQuickWindow> window = Window();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, at] {
                if (window) QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
            },
            Qt::QueuedConnection);
    }
    bool ViewOpen() const { return Shown({"InstanceLayer", "HeaderSurface"}) != nullptr; }
};

// With the instance's view open, a flood of quotes to both servers: each second a click goes to
// the window behind whatever the UI thread has queued (Back while the view is open, the card's
// Open while it is closed), and it reaches the window in time; the view opens and closes as
// clicked; resident memory stays flat (not measured under the address sanitizer, whose
// quarantine keeps freed memory).
TEST_F(AppQuoteFloodTest, AQuoteFloodWithTheInstanceViewOpenLeavesTheWindowAnsweringClicks) {
    ASSERT_NO_FATAL_FAILURE(StartAnInstanceOnBothServers());
    ASSERT_TRUE(PumpUntil([&] { return Card() != nullptr; })) << "no card for the new instance";
    Click(Shown(Card(), QStringLiteral("OpenButton")));
    ASSERT_NE(WaitShown({"InstanceLayer", "HeaderSurface"}), nullptr) << "the instance did not open";

    // When a queued press reaches the window.
    QElapsedTimer clock;
    clock.start();
    qint64 pressedAt = -1;
    struct PressProbe : QObject {
        std::function<void()> Pressed;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) Pressed();
            return false;
        }
    } probe;
    probe.Pressed = [&] { pressedAt = clock.elapsed(); };
    Window()->installEventFilter(&probe);

    PumpUntil([] { return false; }, 2000);
    const std::int64_t residentBefore = ResidentBytes();
    constexpr qint64 FloodMs = 30000;
    std::vector<qint64> reached;
    std::vector<qint64> tookEffect;
    QuoteFlood flood({&m_brokerA, &m_brokerB});
    const qint64 floodStart = clock.elapsed();
    while (clock.elapsed() - floodStart < FloodMs && !HasFatalFailure()) {
        PumpUntil([] { return false; }, 1000);
        const bool open = ViewOpen();
        QQuickItem* target = open ? Shown({"InstanceLayer", "BackButton"}) : Shown(Card(), QStringLiteral("OpenButton"));
        ASSERT_NE(target, nullptr) << (open ? "no Back button" : "no card to open");
        pressedAt = -1;
        const qint64 queuedAt = clock.elapsed();
        QueueClick(target);
        ASSERT_TRUE(PumpUntil([&] { return ViewOpen() != open; }, 60000))
            << "the click never took effect (" << (open ? "Back" : "Open") << "), pressed "
            << (pressedAt < 0 ? -1 : pressedAt - queuedAt) << " ms after it was queued";
        ASSERT_GE(pressedAt, queuedAt);
        reached.push_back(pressedAt - queuedAt);
        tookEffect.push_back(clock.elapsed() - queuedAt);
    }
    const qint64 floodMs = clock.elapsed() - floodStart;
    flood.Stop();
    Window()->removeEventFilter(&probe);
    ASSERT_FALSE(flood.Failed()) << "a server stopped answering its control channel";
    const std::int64_t residentGrowth = ResidentBytes() - residentBefore;

    std::vector<qint64> sorted = reached;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_FALSE(sorted.empty());
    const qint64 median = sorted[sorted.size() / 2];
    std::ostringstream figures;
    figures << flood.Sent() << " quotes in " << floodMs << " ms (" << (flood.Sent() * 1000 / std::max<qint64>(floodMs, 1))
            << " a second to both servers), " << reached.size() << " clicks; reached the window after (ms):";
    for (const qint64 ms : reached) figures << ' ' << ms;
    figures << "; took effect after (ms):";
    for (const qint64 ms : tookEffect) figures << ' ' << ms;
    figures << "; resident memory grew " << residentGrowth / (1024 * 1024) << " MB";
    std::cout << "[ quote flood ] " << figures.str() << "\n";

    // A click waits for at most what is queued at that moment, which a flood no longer grows.
    // The median is held to 250 ms; a single click may meet a descheduled UI thread on a loaded
    // machine, so the worst is held to a second (a queue that grows with the flood takes tens).
    EXPECT_LE(median, 250) << figures.str();
    EXPECT_LE(sorted.back(), 1000) << figures.str();
    if (!SanitizedMemory) {
        EXPECT_LT(residentGrowth, 20 * 1024 * 1024) << figures.str();
    }
}

} // namespace
