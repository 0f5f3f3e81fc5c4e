#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// One failure-protection form of the wizard. Stand-in for `FailureProtectionFormViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
class FakeFailureProtectionForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ActionKey READ ActionKey WRITE SetActionKey NOTIFY ActionKeyChanged)
    Q_PROPERTY(int MaxCount READ MaxCount WRITE SetMaxCount NOTIFY MaxCountChanged)
    Q_PROPERTY(int PauseSeconds READ PauseSeconds WRITE SetPauseSeconds NOTIFY PauseSecondsChanged)
public:
    using QObject::QObject;

    QString ActionKey() const { return m_ActionKey; }
    void SetActionKey(const QString& value) {
        if (m_ActionKey == value) {
            return;
        }
        m_ActionKey = value;
        emit ActionKeyChanged();
    }
    int MaxCount() const { return m_MaxCount; }
    void SetMaxCount(int value) {
        if (m_MaxCount == value) {
            return;
        }
        m_MaxCount = value;
        emit MaxCountChanged();
    }
    int PauseSeconds() const { return m_PauseSeconds; }
    void SetPauseSeconds(int value) {
        if (m_PauseSeconds == value) {
            return;
        }
        m_PauseSeconds = value;
        emit PauseSecondsChanged();
    }

signals:
    void ActionKeyChanged();
    void MaxCountChanged();
    void PauseSecondsChanged();

private:
    QString m_ActionKey;
    int m_MaxCount = 0;
    int m_PauseSeconds = 0;
};

} // namespace Norv::Testing::Ui
