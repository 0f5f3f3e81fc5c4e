#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace Norv::Testing {

// Records, in order, the names an ObservableObject announces (PropertyChanged), and optionally
// its changing announcements as "changing:<name>".
class NotifyRecorder {
public:
    explicit NotifyRecorder(QObject* source, bool withChanging = false);
    ~NotifyRecorder();

    const QStringList& Names() const { return m_names; }
    void Clear() { m_names.clear(); }
    qsizetype Count(const QString& name) const { return m_names.count(name); }

private:
    QStringList m_names;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace Norv::Testing
