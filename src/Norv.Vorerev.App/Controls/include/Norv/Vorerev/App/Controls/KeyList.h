#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// An ordered list of option keys that a host owns and a checkbox group changes in place.
// Every change raises `changed`, which the group observes.
class KeyList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList keys READ Keys WRITE SetKeys NOTIFY changed)
    Q_PROPERTY(int count READ Count NOTIFY changed)
public:
    explicit KeyList(QObject* parent = nullptr) : QObject(parent) {}
    explicit KeyList(QStringList keys, QObject* parent = nullptr) : QObject(parent), m_keys(std::move(keys)) {}

    const QStringList& Keys() const { return m_keys; }
    void SetKeys(const QStringList& keys);
    int Count() const { return static_cast<int>(m_keys.size()); }

    Q_INVOKABLE bool contains(const QString& key) const { return m_keys.contains(key, Qt::CaseSensitive); }
    Q_INVOKABLE void append(const QString& key);
    // Removes the first copy only; false when there is none.
    Q_INVOKABLE bool removeOne(const QString& key);
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    QStringList m_keys;
};

} // namespace Norv::Vorerev::App::Controls
