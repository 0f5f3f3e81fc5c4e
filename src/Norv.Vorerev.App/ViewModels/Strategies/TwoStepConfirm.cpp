/*
 * Guards an action with two clicks: the first run of the command arms a target, and a second run
 * on the same target confirms it. Run() resolves the target, then arms it or, once the
 * double-click interval has passed, releases the arm and awaits the confirm callback. An arm also
 * ends on expiry, on destruction of the target, or when a property change leaves it unable to run.
 * Timer callbacks come back through the UI post and are matched by a generation number.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/TwoStepConfirm.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::TimeSpan;

namespace {
TimeSpan DesktopDoubleClickInterval() {
    // qGuiApp is a plain cast of the application object, not null under a QCoreApplication.
    const auto* gui = qobject_cast<const QGuiApplication*>(QCoreApplication::instance());
    const int ms = gui ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
    return TimeSpan::FromMilliseconds(ms);
}
} // namespace

TwoStepConfirm::TwoStepConfirm(std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<IUiPost> uiPost,
                               ConfirmFn confirm, CanRunFn canRun, ArmFn showArm, Options options, QObject* parent)
    : QObject(parent),
      m_clock(std::move(clock)),
      m_uiPost(std::move(uiPost)),
      m_confirm(std::move(confirm)),
      m_canRun(std::move(canRun)),
      m_showArm(std::move(showArm)),
      m_options(options),
      m_doubleClickInterval(options.DoubleClickInterval.value_or(DesktopDoubleClickInterval())),
      m_fixedTarget(options.FixedTarget),
      m_token(std::make_shared<Token>(Token{this})) {
    if (!m_clock) throw Norv::Base::ArgumentNullException("clock");
    if (!m_uiPost) throw Norv::Base::ArgumentNullException("uiPost");
    if (!m_confirm) throw Norv::Base::ArgumentNullException("confirm");
    m_command = new AsyncRelayCommand(
        [this](QVariant parameter) { return Run(std::move(parameter)); },
        [this](const QVariant& parameter) {
            QObject* target = TargetOf(parameter);
            return target && (!m_canRun || m_canRun(target));
        },
        this);
}

TwoStepConfirm::~TwoStepConfirm() {
    // The token goes first, so an expiry already posted to the UI finds no owner and does nothing.
    m_token.reset();
    if (m_timer) m_timer->Dispose();
    disconnect(m_armedDestroyed);
    disconnect(m_armedChanged);
}

QObject* TwoStepConfirm::TargetOf(const QVariant& parameter) const {
    if (m_options.FixedTarget) return m_fixedTarget;
    // A parameter holding anything but a QObject pointer gives null, which makes the command
    // unable to run.
    if (!(parameter.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
    return parameter.value<QObject*>();
}

QCoro::Task<void> TwoStepConfirm::Run(QVariant parameter) {
    QObject* target = TargetOf(parameter);
    if (!target || (m_canRun && !m_canRun(target))) co_return;
    // Another target moves the arm instead of confirming. On the same one, with an interval of 400
    // ms, a click after 250 ms is ignored and leaves the arm standing, one after 400 ms or more
    // confirms.
    if (m_armed != target) {
        Arm(target);
        co_return;
    }
    // The second click of a double click on a just-armed button is not a confirmation.
    if (m_clock->GetElapsedTime(m_armedAt) < m_doubleClickInterval) co_return;
    // Released before the wait, so the confirmation runs with nothing armed; the QPointer lets the
    // callback notice a target destroyed meanwhile.
    ReleaseArm(true);
    co_await m_confirm(QPointer<QObject>(target));
}

void TwoStepConfirm::Arm(QObject* target) {
    ReleaseArm(true);
    m_armed = target;
    m_armedAt = m_clock->GetTimestamp();
    // Arming over generation 1 releases it (2) and starts 3, so a late expiry carrying 1 no longer
    // matches.
    const std::uint64_t generation = ++m_generation;
    // A destroyed target is gone: forget it without touching it.
    m_armedDestroyed = connect(target, &QObject::destroyed, this, [this] { ReleaseArm(false); });
    if (m_showArm) m_showArm(target, true);
    // A target that changes so that it can no longer run (a leg leaving "Opened") disarms.
    if (auto* observable = qobject_cast<ObservableObject*>(target)) {
        m_armedChanged = connect(observable, &ObservableObject::PropertyChanged, this, [this] { Revalidate(); });
    }
    const std::weak_ptr<Token> token = m_token;
    const std::shared_ptr<IUiPost> ui = m_uiPost;
    m_timer = m_clock->CreateTimer(
        [token, ui, generation] {
            ui->Post([token, generation] {
                if (const auto alive = token.lock()) alive->Self->OnExpired(generation);
            });
        },
        m_options.Expiry, Norv::Base::InfiniteTimeSpan);
    emit ArmedTargetChanged();
}

void TwoStepConfirm::OnExpired(std::uint64_t generation) {
    if (generation == m_generation && m_armed) Disarm();
}

void TwoStepConfirm::Disarm() { ReleaseArm(true); }

// With showCleared false the target is being destroyed and must not reach m_showArm; with true and
// nothing armed the call stays silent. m_armed is cleared before the callback and the signal, so
// listeners see the released state.
void TwoStepConfirm::ReleaseArm(bool showCleared) {
    if (m_timer) {
        m_timer->Dispose();
        m_timer.reset();
    }
    disconnect(m_armedDestroyed);
    disconnect(m_armedChanged);
    if (!m_armed && !showCleared) {
        // Destroyed while armed: QPointer already cleared it.
        emit ArmedTargetChanged();
        return;
    }
    if (!m_armed) return;
    QObject* previous = m_armed;
    m_armed = nullptr;
    ++m_generation;
    if (showCleared && m_showArm) m_showArm(previous, false);
    emit ArmedTargetChanged();
}

void TwoStepConfirm::Revalidate() {
    if (m_armed && m_canRun && !m_canRun(m_armed)) Disarm();
    m_command->NotifyCanExecuteChanged();
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
