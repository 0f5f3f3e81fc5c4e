/*
 * Edits a set of option keys that lives either in a KeyList object or in a plain script array, so
 * callers need not care which one they hold. Each editing call tries AsKeyList first and falls
 * back to the array's own splice and push; a value that is neither is left alone. SelectAll also
 * reads option objects, from a script array, a QQmlListReference or a variant list, and adds only
 * the keys that are not there yet.
 */
#include "Norv/Vorerev/App/Controls/CheckboxKeys.h"

#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/KeyList.h"

#include <QQmlListReference>

namespace Norv::Vorerev::App::Controls {

namespace {

int LengthOf(const QJSValue& array) {
    return array.property(QStringLiteral("length")).toInt();
}

int IndexIn(const QJSValue& array, const QString& key) {
    const int length = LengthOf(array);
    for (int i = 0; i < length; ++i) {
        const QJSValue entry = array.property(static_cast<quint32>(i));
        if (entry.isString() && entry.toString() == key) {
            return i;
        }
    }
    return -1;
}

// A QJSValue refers to the script object, so the call changes the caller's array in place even
// through a const reference. The array has to be passed as the instance, because splice works on
// its "this".
void Splice(const QJSValue& array, int index, int count) {
    QJSValue splice = array.property(QStringLiteral("splice"));
    splice.callWithInstance(array, {QJSValue(index), QJSValue(count)});
}

void Push(const QJSValue& array, const QString& key) {
    QJSValue push = array.property(QStringLiteral("push"));
    push.callWithInstance(array, {QJSValue(key)});
}

// Calls back with the key of each CheckboxOption in the list, in list order. Entries of another
// type, nulls included, fail the cast and are passed over.
template<class F>
void ForEachOption(const QJSValue& items, F&& each) {
    if (items.isArray()) {
        const int length = LengthOf(items);
        for (int i = 0; i < length; ++i) {
            if (const auto* option = qobject_cast<const CheckboxOption*>(items.property(static_cast<quint32>(i)).toQObject())) {
                each(option->Key());
            }
        }
        return;
    }
    // A C++ list (QQmlListProperty, QVariantList of options) reaches here as a variant.
    const QVariant variant = items.toVariant();
    if (variant.metaType() == QMetaType::fromType<QQmlListReference>()) {
        const auto list = variant.value<QQmlListReference>();
        for (qsizetype i = 0; i < list.count(); ++i) {
            if (const auto* option = qobject_cast<const CheckboxOption*>(list.at(i))) {
                each(option->Key());
            }
        }
        return;
    }
    if (variant.canConvert<QVariantList>()) {
        for (const QVariant& entry : variant.value<QVariantList>()) {
            if (const auto* option = qobject_cast<const CheckboxOption*>(entry.value<QObject*>())) {
                each(option->Key());
            }
        }
    }
}

} // namespace

KeyList* CheckboxKeys::AsKeyList(const QJSValue& keys) {
    return keys.isQObject() ? qobject_cast<KeyList*>(keys.toQObject()) : nullptr;
}

bool CheckboxKeys::IsObserved(const QJSValue& keys) {
    return AsKeyList(keys) != nullptr;
}

bool CheckboxKeys::Contains(const QJSValue& keys, const QString& key) {
    if (auto* list = AsKeyList(keys)) {
        return list->contains(key);
    }
    return keys.isArray() && IndexIn(keys, key) >= 0;
}

void CheckboxKeys::Toggle(const QJSValue& keys, const QString& key) {
    if (auto* list = AsKeyList(keys)) {
        // removeOne tells whether the key was there and stays silent when it was not, so one
        // toggle gives one changed signal.
        if (!list->removeOne(key)) {
            list->append(key);
        }
        return;
    }
    if (!keys.isArray()) {
        return;
    }
    const int index = IndexIn(keys, key);
    if (index >= 0) {
        Splice(keys, index, 1);
    } else {
        Push(keys, key);
    }
}

void CheckboxKeys::SelectAll(const QJSValue& keys, const QJSValue& items) {
    if (items.isNull() || items.isUndefined()) {
        return;
    }
    if (auto* list = AsKeyList(keys)) {
        // Merging into a copy and storing it once gives at most one changed signal, and none when
        // nothing was missing. Keys [a] with options a, b, b end as [a, b].
        QStringList merged = list->Keys();
        ForEachOption(items, [&merged](const QString& key) {
            if (!merged.contains(key, Qt::CaseSensitive)) {
                merged.append(key);
            }
        });
        list->SetKeys(merged);
        return;
    }
    if (!keys.isArray()) {
        return;
    }
    ForEachOption(items, [&keys](const QString& key) {
        // The check reads the array as it grows, so a key that occurs twice among the options is
        // pushed once.
        if (IndexIn(keys, key) < 0) {
            Push(keys, key);
        }
    });
}

void CheckboxKeys::Clear(const QJSValue& keys) {
    if (auto* list = AsKeyList(keys)) {
        list->clear();
        return;
    }
    if (keys.isArray()) {
        Splice(keys, 0, LengthOf(keys));
    }
}

} // namespace Norv::Vorerev::App::Controls
