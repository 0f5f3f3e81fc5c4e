#include "Norv/Vorerev/App/AsyncRelayCommand.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

namespace Norv::Vorerev::App {

namespace {
Q_LOGGING_CATEGORY(commandLog, "Norv.Command")
} // namespace

AsyncRelayCommand::AsyncRelayCommand(ExecuteFn execute, CanExecuteFn canExecute, QObject* parent)
    : CommandBase(parent), m_execute(std::move(execute)), m_canExecute(std::move(canExecute)) {
    if (!m_execute) {
        throw Norv::Base::ArgumentNullException("execute");
    }
}

bool AsyncRelayCommand::CanExecute(const QVariant& parameter) const {
    return !m_running && (!m_canExecute || m_canExecute(parameter));
}

void AsyncRelayCommand::Execute(const QVariant& parameter) {
    if (!CanExecute(parameter)) {
        return;
    }
    // Marked running before the work starts, so a second click in the same event is refused.
    SetRunning(true);
    Run(parameter); // eager; the frame frees itself when it ends
}

QCoro::Task<void> AsyncRelayCommand::ExecuteAsync(QVariant parameter) {
    if (!CanExecute(parameter)) {
        co_return;
    }
    SetRunning(true);
    co_await Run(std::move(parameter));
}

QCoro::Task<void> AsyncRelayCommand::Run(QVariant parameter) {
    // A lambda coroutine reads its captures through the closure, so the closure is copied into
    // this frame: the work stays valid even if the command goes away while it runs.
    const ExecuteFn execute = m_execute;
    const QPointer<AsyncRelayCommand> self(this);
    QString failure;
    try {
        co_await execute(std::move(parameter));
    } catch (...) {
        const auto error = std::current_exception();
        failure = QString::fromStdString(Norv::Base::ExceptionName(error) + ": " +
                                         Norv::Base::ExceptionMessage(error));
    }
    if (!failure.isEmpty()) {
        qCWarning(commandLog).noquote() << "Command failed:" << failure;
    }
    if (!self) {
        co_return;
    }
    SetRunning(false);
    if (!failure.isEmpty()) {
        emit Failed(failure);
    }
}

void AsyncRelayCommand::SetRunning(bool running) {
    if (m_running == running) {
        return;
    }
    m_running = running;
    emit IsRunningChanged();
    emit CanExecuteChanged();
}

} // namespace Norv::Vorerev::App
