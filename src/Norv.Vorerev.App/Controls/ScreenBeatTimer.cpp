#include "Norv/Vorerev/App/Controls/ScreenBeatTimer.h"

#include "Norv/Vorerev/App/ScreenBeat.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <type_traits>

namespace Norv::Vorerev::App::Controls {

// A default-constructible singleton type is made by QML itself, and `create` never hands over
// the host's beat: the pulses would keep their own time again.
static_assert(!std::is_default_constructible_v<ScreenBeatTimer>);

namespace {

// Kept as a child of the engine, so each engine has its own.
class InstalledBeat final : public QObject {
public:
    explicit InstalledBeat(QObject* parent) : QObject(parent) { setObjectName(Name()); }
    static QString Name() { return QStringLiteral("NorvScreenBeat"); }
    QPointer<ScreenBeatTimer> Beat;
};

} // namespace

// The timer of the steps, for its own callback to arm again.
struct ScreenBeatTimer::Rearm {
    std::mutex Mutex;
    Norv::Base::ITimer* Timer = nullptr;
};

ScreenBeatTimer::ScreenBeatTimer(std::shared_ptr<Norv::Base::ITimeProvider> time, QObject* parent) : QObject(parent) {
    if (!time) return;
    // The steps run on the UI thread in the order they were posted, behind the posts of the
    // timers that fired on the same step (the run times, the basis): one frame for all of them.
    // Each step arms the next on the clock's steps again, rather than a period after the last:
    // a timer thread held up past a step (a busy start) would otherwise leave the beat off them
    // for good.
    auto ui = std::make_shared<QtUiPost>();
    m_rearm = std::make_shared<Rearm>();
    // The clock held weakly: its timers must not keep it alive (disposing the last one would
    // end the clock inside its own lock).
    std::weak_ptr<Norv::Base::ITimeProvider> clock = time;
    m_timer = time->CreateTimer(
        [ui, clock, rearm = m_rearm, alive = m_alive, self = this] {
            if (const auto time = clock.lock()) {
                std::lock_guard lock(rearm->Mutex);
                if (rearm->Timer) rearm->Timer->Change(UntilScreenBeat(*time), Norv::Base::InfiniteTimeSpan);
            }
            ui->Post([alive, self] {
                if (!*alive) return;
                ++self->m_beat;
                emit self->beatChanged();
            });
        },
        UntilScreenBeat(*time), Norv::Base::InfiniteTimeSpan);
    std::lock_guard lock(m_rearm->Mutex);
    m_rearm->Timer = m_timer.get();
}

ScreenBeatTimer::~ScreenBeatTimer() {
    *m_alive = false;
    if (m_rearm) {
        std::lock_guard lock(m_rearm->Mutex);
        m_rearm->Timer = nullptr;
    }
    if (m_timer) m_timer->Dispose();
}

void ScreenBeatTimer::Install(QQmlEngine& engine, ScreenBeatTimer* beat) {
    auto* installed = engine.findChild<InstalledBeat*>(InstalledBeat::Name(), Qt::FindDirectChildrenOnly);
    if (!installed) installed = new InstalledBeat(&engine);
    installed->Beat = beat;
}

ScreenBeatTimer* ScreenBeatTimer::Installed(QQmlEngine* engine) {
    auto* installed =
        engine ? engine->findChild<InstalledBeat*>(InstalledBeat::Name(), Qt::FindDirectChildrenOnly) : nullptr;
    return installed ? installed->Beat.data() : nullptr;
}

ScreenBeatTimer* ScreenBeatTimer::create(QQmlEngine* qmlEngine, QJSEngine*) {
    if (auto* beat = Installed(qmlEngine)) {
        QJSEngine::setObjectOwnership(beat, QJSEngine::CppOwnership);
        return beat;
    }
    // No host beat: one that never steps, owned by the engine.
    return new ScreenBeatTimer(nullptr);
}

} // namespace Norv::Vorerev::App::Controls
