#pragma once

#include "Norv/Vorerev/App/ObservableObject.h"

#include <QString>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One failure-protection form of the wizard: how many failures are counted, what is done then
// ("ignore", "pause" or "stop") and, for a pause, how long. Values are stored as written.
class FailureProtectionFormViewModel final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(int MaxCount READ MaxCount WRITE SetMaxCount NOTIFY MaxCountChanged)
    Q_PROPERTY(QString ActionKey READ ActionKey WRITE SetActionKey NOTIFY ActionKeyChanged)
    Q_PROPERTY(bool IsPauseAction READ IsPauseAction NOTIFY IsPauseActionChanged)
    Q_PROPERTY(int PauseSeconds READ PauseSeconds WRITE SetPauseSeconds NOTIFY PauseSecondsChanged)
public:
    explicit FailureProtectionFormViewModel(QObject* parent = nullptr) : ObservableObject(parent) {}

    int MaxCount() const { return m_maxCount; }
    void SetMaxCount(int value) { SetProperty(m_maxCount, value, "MaxCount"); }
    const QString& ActionKey() const { return m_actionKey; }
    void SetActionKey(const QString& value);
    bool IsPauseAction() const { return m_actionKey == QLatin1String("pause"); }
    int PauseSeconds() const { return m_pauseSeconds; }
    void SetPauseSeconds(int value) { SetProperty(m_pauseSeconds, value, "PauseSeconds"); }

signals:
    void MaxCountChanged();
    void ActionKeyChanged();
    void IsPauseActionChanged();
    void PauseSecondsChanged();

private:
    int m_maxCount = 3;
    QString m_actionKey = QStringLiteral("stop");
    int m_pauseSeconds = 60;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
