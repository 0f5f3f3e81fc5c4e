#pragma once

#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/UiPost.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#endif

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The arm-and-confirm behind a destructive command (close one leg, force-close the set). The
// first run on a target arms it; a run on the armed target sends the action; a run on another
// target moves the arm. One target is armed at a time. The arm expires after a few seconds on
// the injected clock, the expiry handed to the UI thread. A confirm that comes sooner than the
// desktop's double-click interval after the arm is ignored and the arm stays, so a double
// click only arms. A target that is destroyed, or that the can-run test refuses, is disarmed.
//
// While the action runs the command refuses every target, so all buttons bound to it are
// disabled until it ends. Belongs to the UI thread.
class TwoStepConfirm final : public QObject {
    Q_OBJECT
public:
    using ConfirmFn = std::function<QCoro::Task<void>(QPointer<QObject> target)>;
    using CanRunFn = std::function<bool(QObject* target)>;
    // Shows or clears the arm on the target (a row's IsCloseArmed, the view model's flag).
    using ArmFn = std::function<void(QObject* target, bool armed)>;

    struct Options {
        Norv::Base::TimeSpan Expiry = Norv::Base::TimeSpan::FromSeconds(3);
        // Unset: the desktop's double-click interval.
        std::optional<Norv::Base::TimeSpan> DoubleClickInterval;
        // Set: the command takes no parameter and always aims at this object.
        QObject* FixedTarget = nullptr;
    };

    TwoStepConfirm(std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<IUiPost> uiPost,
                   ConfirmFn confirm, CanRunFn canRun, ArmFn showArm, Options options, QObject* parent = nullptr);
    ~TwoStepConfirm() override;

    AsyncRelayCommand* Command() const { return m_command; }
    QObject* ArmedTarget() const { return m_armed; }
    bool IsArmed(const QObject* target) const { return target && m_armed == target; }

    void Disarm();
    // The owner calls this when what the can-run test reads has changed: an armed target
    // that can no longer run is disarmed, and bound buttons ask again.
    void Revalidate();

signals:
    void ArmedTargetChanged();

private:
    struct Token {
        TwoStepConfirm* Self;
    };

    QCoro::Task<void> Run(QVariant parameter);
    QObject* TargetOf(const QVariant& parameter) const;
    void Arm(QObject* target);
    void ReleaseArm(bool showCleared);
    void OnExpired(std::uint64_t generation);

    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<IUiPost> m_uiPost;
    ConfirmFn m_confirm;
    CanRunFn m_canRun;
    ArmFn m_showArm;
    Options m_options;
    Norv::Base::TimeSpan m_doubleClickInterval;
    AsyncRelayCommand* m_command = nullptr;
    QPointer<QObject> m_fixedTarget;
    QPointer<QObject> m_armed;
    QMetaObject::Connection m_armedDestroyed;
    QMetaObject::Connection m_armedChanged;
    std::int64_t m_armedAt = 0;
    std::uint64_t m_generation = 0;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
    std::shared_ptr<Token> m_token;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
