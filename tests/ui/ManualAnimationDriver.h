#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace Norv::Testing {

// Animation time that moves only when a test advances it: installed, it replaces the
// timer-driven driver, so animations step deterministically and nothing waits on a clock.
class ManualAnimationDriver final : public QAnimationDriver {
    Q_OBJECT
public:
    explicit ManualAnimationDriver(QObject* parent = nullptr) : QAnimationDriver(parent) {}

    qint64 elapsed() const override { return m_elapsed; }

    // The animation timer reads time from zero each time it starts again (it stops when no
    // animation runs); without this an animation started later jumps by all the time before.
    void start() override {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

    // Starts what was started since the last step (animations begin from a posted call),
    // then moves time on by the given amount.
    void Advance(int milliseconds) {
        // An animation starts through two posted calls, one posting the other.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        m_elapsed += milliseconds;
        advance();
    }

private:
    qint64 m_elapsed = 0;
};

} // namespace Norv::Testing
