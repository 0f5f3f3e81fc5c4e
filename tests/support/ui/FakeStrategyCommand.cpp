/*
 * Records the parameter of every accepted run; in asynchronous mode it then stays busy, refusing
 * further runs, until finish() is called.
 */
#include "Norv/Testing/Ui/FakeStrategyCommand.h"

namespace Norv::Testing::Ui {

FakeStrategyCommand::FakeStrategyCommand(bool asynchronous, Predicate canRun, QObject* parent)
    : CommandBase(parent), m_asynchronous(asynchronous), m_canRun(std::move(canRun)) {}

bool FakeStrategyCommand::CanExecute(const QVariant& parameter) const {
    if (m_running) {
        return false;
    }
    // An empty predicate allows any parameter.
    return !m_canRun || m_canRun(parameter.toString());
}

void FakeStrategyCommand::Execute(const QVariant& parameter) {
    if (!CanExecute(parameter)) {
        return;
    }
    m_parameters.append(parameter);
    if (m_asynchronous) {
        // The flag changes before the signals, so a handler that asks CanExecute() already gets
        // false.
        m_running = true;
        emit IsRunningChanged();
        emit CanExecuteChanged();
    }
    emit runsChanged();
}

void FakeStrategyCommand::finish() {
    if (!m_running) {
        return;
    }
    m_running = false;
    emit IsRunningChanged();
    emit CanExecuteChanged();
}

} // namespace Norv::Testing::Ui
