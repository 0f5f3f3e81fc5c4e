/*
 * Builds a relay command that records its runs in the probe and asks the probe whether it may run,
 * and registers the probe as a QML singleton at application startup.
 */
#include "CommandProbe.h"

#include <QCoreApplication>
#include <QtQml/qqml.h>

namespace Norv::Testing {

CommandProbe::CommandProbe(QObject* parent)
    : QObject(parent),
      m_command(new Vorerev::App::RelayCommand(
          [this](const QVariant& parameter) {
              ++m_runs;
              // Stored before the signal, because lastParameter shares runsChanged with the count.
              m_last = parameter;
              emit runsChanged();
          },
          [this](const QVariant&) { return m_canExecute; }, this)) {}

void CommandProbe::reset(bool canExecute) {
    m_runs = 0;
    m_last = {};
    setCanExecute(canExecute);
    emit runsChanged();
}

void CommandProbe::setCanExecute(bool value) {
    m_canExecute = value;
    m_command->NotifyCanExecuteChanged();
}

} // namespace Norv::Testing

namespace {

void RegisterCommandProbe() {
    qmlRegisterSingletonType<Norv::Testing::CommandProbe>("Norv.Testing", 1, 0, "Commands",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new Norv::Testing::CommandProbe(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(RegisterCommandProbe)
