#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

class KeyList;

// The checkbox group's operations on its selected keys, which are a KeyList (observed through
// its `changed` signal), a JavaScript array of the host's (changed in place; nobody hears it)
// or null (every operation does nothing). Keys compare ordinally. After a change of a list that
// is not observed the group refreshes its rows itself.
class CheckboxKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CheckboxKeys(QObject* parent = nullptr) : QObject(parent) {}

    // Removes the key's first copy when present, else appends it.
    static void Toggle(const QJSValue& keys, const QString& key);
    // Appends, in item order, each option key that is missing; present and foreign keys stay.
    // `items` is a list of CheckboxOption (any other entry is passed over).
    static void SelectAll(const QJSValue& keys, const QJSValue& items);
    // Empties the list, foreign keys included.
    static void Clear(const QJSValue& keys);
    static bool Contains(const QJSValue& keys, const QString& key);
    // The list raises its own change notifications.
    static bool IsObserved(const QJSValue& keys);
    static KeyList* AsKeyList(const QJSValue& keys);

    Q_INVOKABLE void toggle(const QJSValue& keys, const QString& key) { Toggle(keys, key); }
    Q_INVOKABLE void selectAll(const QJSValue& keys, const QJSValue& items) { SelectAll(keys, items); }
    Q_INVOKABLE void clear(const QJSValue& keys) { Clear(keys); }
    Q_INVOKABLE bool contains(const QJSValue& keys, const QString& key) const { return Contains(keys, key); }
    Q_INVOKABLE bool isObserved(const QJSValue& keys) const { return IsObserved(keys); }
};

} // namespace Norv::Vorerev::App::Controls
