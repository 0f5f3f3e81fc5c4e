#pragma once

#include "Norv/Vorerev/App/RelayCommand.h"

#include <QObject>
#include <QVariant>

namespace Norv::Testing {

// What QML tests reach as the Commands singleton (import Norv.Testing): a command whose runs
// they count and whose CanExecute they switch.
class CommandProbe final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* command READ Command CONSTANT)
    Q_PROPERTY(int runs READ Runs NOTIFY runsChanged)
    Q_PROPERTY(QVariant lastParameter READ LastParameter NOTIFY runsChanged)
public:
    explicit CommandProbe(QObject* parent = nullptr);

    QObject* Command() const { return m_command; }
    int Runs() const { return m_runs; }
    QVariant LastParameter() const { return m_last; }

    Q_INVOKABLE void reset(bool canExecute);
    Q_INVOKABLE void setCanExecute(bool value);

signals:
    void runsChanged();

private:
    Vorerev::App::RelayCommand* m_command;
    int m_runs = 0;
    QVariant m_last;
    bool m_canExecute = true;
};

} // namespace Norv::Testing
