#pragma once

#include <QObject>
#include <QVariant>

namespace Norv::Vorerev::App {

// What a button's `command` takes: RelayCommand and AsyncRelayCommand.
class CommandBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool IsRunning READ IsRunning NOTIFY IsRunningChanged)
public:
    using QObject::QObject;

    Q_INVOKABLE virtual void Execute(const QVariant& parameter = {}) = 0;
    Q_INVOKABLE virtual bool CanExecute(const QVariant& parameter = {}) const = 0;
    virtual bool IsRunning() const { return false; }

    // Tells bound controls to ask CanExecute again.
    void NotifyCanExecuteChanged() { emit CanExecuteChanged(); }

signals:
    void CanExecuteChanged();
    void IsRunningChanged();
};

} // namespace Norv::Vorerev::App
