#pragma once

#include <QObject>
#include <QPointer>

namespace Norv::Testing::Ui {

// The instance screen's view model as the pre-check list reads it: only `PreChecks`, a row
// list the test or page sets (import Norv.Testing.Ui).
class PreChecksHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* PreChecks READ PreChecks WRITE SetPreChecks NOTIFY PreChecksChanged)
public:
    using QObject::QObject;

    QObject* PreChecks() const { return m_preChecks; }
    void SetPreChecks(QObject* value) {
        if (m_preChecks != value) {
            m_preChecks = value;
            emit PreChecksChanged();
        }
    }

signals:
    void PreChecksChanged();

private:
    QPointer<QObject> m_preChecks;
};

} // namespace Norv::Testing::Ui
