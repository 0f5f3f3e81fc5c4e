#pragma once

#include "Norv/Vorerev/App/CommandBase.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace Norv::Vorerev::App {

// An asynchronous command. It counts as running from the moment Execute is called, before
// the work's first suspension, and refuses a second Execute until the work ends: a double
// click never starts money actions twice. A failure of the work is logged, never lost.
class AsyncRelayCommand final : public CommandBase {
    Q_OBJECT
public:
    using ExecuteFn = std::function<QCoro::Task<void>(QVariant)>;
    using CanExecuteFn = std::function<bool(const QVariant&)>;

    explicit AsyncRelayCommand(ExecuteFn execute, CanExecuteFn canExecute = {}, QObject* parent = nullptr);

    void Execute(const QVariant& parameter = {}) override;
    bool CanExecute(const QVariant& parameter = {}) const override;
    bool IsRunning() const override { return m_running; }

    // Completes when the work started by Execute has ended (at once when idle); for callers
    // that must wait, such as tests and disposal.
    QCoro::Task<void> ExecuteAsync(QVariant parameter = {});

signals:
    // Raised with the failure's text after it was logged.
    void Failed(const QString& message);

private:
    QCoro::Task<void> Run(QVariant parameter);
    void SetRunning(bool running);

    ExecuteFn m_execute;
    CanExecuteFn m_canExecute;
    bool m_running = false;
};

} // namespace Norv::Vorerev::App
