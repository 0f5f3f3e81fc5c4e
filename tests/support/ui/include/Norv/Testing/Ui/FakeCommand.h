#pragma once

#include "Norv/Testing/RecordingCommand.h"

#include <QVariant>
#include <QVariantList>

namespace Norv::Testing::Ui {

// A command of the strategy screens' stand-ins: it records every accepted run with its
// parameter, refuses on request (every parameter, or all but `acceptedParameter` while that
// is set), and with `holdsRuns` keeps each run going, as an asynchronous command does,
// refusing further runs until the test calls complete().
class FakeCommand : public Norv::Testing::RecordingCommand {
    Q_OBJECT
    Q_PROPERTY(QVariant lastParameter READ LastParameter NOTIFY runsChanged)
    Q_PROPERTY(QVariantList parameters READ Parameters NOTIFY runsChanged)
    Q_PROPERTY(QVariant acceptedParameter READ AcceptedParameter WRITE SetAcceptedParameter NOTIFY acceptedParameterChanged)
    Q_PROPERTY(bool holdsRuns READ HoldsRuns WRITE SetHoldsRuns NOTIFY holdsRunsChanged)
public:
    explicit FakeCommand(QObject* parent = nullptr) : RecordingCommand({}, parent) {}

    void Execute(const QVariant& parameter = {}) override {
        if (!CanExecute(parameter)) {
            return;
        }
        m_parameters.append(parameter);
        if (m_holdsRuns) {
            m_running = true;
            emit IsRunningChanged();
            emit CanExecuteChanged();
        }
        RecordingCommand::Execute(parameter);
    }
    bool CanExecute(const QVariant& parameter = {}) const override {
        return RecordingCommand::CanExecute(parameter) && !m_running &&
               (!m_acceptedParameter.isValid() || m_acceptedParameter == parameter);
    }
    bool IsRunning() const override { return m_running; }

    QVariant LastParameter() const { return m_parameters.isEmpty() ? QVariant() : m_parameters.last(); }
    QVariantList Parameters() const { return m_parameters; }
    QVariant AcceptedParameter() const { return m_acceptedParameter; }
    void SetAcceptedParameter(const QVariant& value) {
        if (m_acceptedParameter != value) {
            m_acceptedParameter = value;
            emit acceptedParameterChanged();
            emit CanExecuteChanged();
        }
    }
    bool HoldsRuns() const { return m_holdsRuns; }
    void SetHoldsRuns(bool value) {
        if (m_holdsRuns != value) {
            m_holdsRuns = value;
            emit holdsRunsChanged();
        }
    }

    // Ends a held run.
    Q_INVOKABLE void complete() {
        if (m_running) {
            m_running = false;
            emit IsRunningChanged();
            emit CanExecuteChanged();
        }
    }

signals:
    void acceptedParameterChanged();
    void holdsRunsChanged();

private:
    QVariantList m_parameters;
    QVariant m_acceptedParameter;
    bool m_holdsRuns = false;
    bool m_running = false;
};

} // namespace Norv::Testing::Ui
