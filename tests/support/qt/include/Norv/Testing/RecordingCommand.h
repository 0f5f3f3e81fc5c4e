#pragma once

#include "Norv/Vorerev/App/CommandBase.h"

#include <QVariant>

#include <functional>

namespace Norv::Testing {

// A command that counts its runs and can be told to refuse; a refused Execute does nothing.
// An optional action runs on each accepted run.
class RecordingCommand : public Norv::Vorerev::App::CommandBase {
    Q_OBJECT
    Q_PROPERTY(int runs READ Runs NOTIFY runsChanged)
    Q_PROPERTY(bool refuses READ Refuses WRITE SetRefuses NOTIFY refusesChanged)
public:
    explicit RecordingCommand(std::function<void()> action = {}, QObject* parent = nullptr)
        : CommandBase(parent), m_action(std::move(action)) {}

    void Execute(const QVariant& = {}) override {
        if (m_refuses) {
            return;
        }
        ++m_runs;
        if (m_action) {
            m_action();
        }
        emit runsChanged();
    }
    bool CanExecute(const QVariant& = {}) const override { return !m_refuses; }

    int Runs() const { return m_runs; }
    bool Refuses() const { return m_refuses; }
    void SetRefuses(bool refuses) {
        if (m_refuses != refuses) {
            m_refuses = refuses;
            emit refusesChanged();
            emit CanExecuteChanged();
        }
    }

signals:
    void runsChanged();
    void refusesChanged();

private:
    std::function<void()> m_action;
    int m_runs = 0;
    bool m_refuses = false;
};

} // namespace Norv::Testing
