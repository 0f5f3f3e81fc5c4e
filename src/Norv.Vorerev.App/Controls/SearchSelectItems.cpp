/*
 * Answers what a search select asks of an item held in a QVariant: title, subtitle, search text
 * and equality. The text readers share one order: an object that implements the item interface,
 * then a plain string, then the traits registered for the meta type, then a fallback. Traits have
 * to be registered before items of that type are read, or the fallback answers. The registry is
 * shared by the whole process and guarded by one read-write lock.
 */
#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"

#include "Norv/Vorerev/App/Controls/ISearchSelectItem.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QReadWriteLock>

namespace Norv::Vorerev::App::Controls {

namespace {

QReadWriteLock& RegistryLock() {
    static QReadWriteLock lock;
    return lock;
}

QHash<int, SearchSelectItems::RecordTraits>& Registry() {
    static QHash<int, SearchSelectItems::RecordTraits> registry;
    return registry;
}

// The flag has to be checked before the cast: only for types derived from QObject does the
// variant's storage hold a QObject pointer.
QObject* ObjectOf(const QVariant& item) {
    if (!item.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        return nullptr;
    }
    return *static_cast<QObject* const*>(item.constData());
}

const ISearchSelectItem* SearchItemOf(const QVariant& item) {
    return qobject_cast<ISearchSelectItem*>(ObjectOf(item));
}

} // namespace

// Registering a type again replaces its earlier traits.
void SearchSelectItems::RegisterTraits(QMetaType type, RecordTraits traits) {
    QWriteLocker lock(&RegistryLock());
    Registry().insert(type.id(), std::move(traits));
}

std::optional<SearchSelectItems::RecordTraits> SearchSelectItems::TraitsOf(QMetaType type) {
    if (!type.isValid()) {
        return std::nullopt;
    }
    QReadLocker lock(&RegistryLock());
    const auto found = Registry().constFind(type.id());
    if (found == Registry().cend()) {
        return std::nullopt;
    }
    // This is a copy, so the lock is released before the caller runs the traits' functions.
    return *found;
}

// JavaScript null and undefined and null object pointers all become an invalid variant, so callers
// need only one isNull check for an absent item.
QVariant SearchSelectItems::Normalize(const QVariant& item) {
    if (item.metaType() == QMetaType::fromType<QJSValue>()) {
        const auto value = item.value<QJSValue>();
        if (value.isNull() || value.isUndefined()) {
            return {};
        }
        return value.isQObject() ? QVariant::fromValue(value.toQObject()) : value.toVariant();
    }
    if (item.metaType().flags().testFlag(QMetaType::PointerToQObject) && ObjectOf(item) == nullptr) {
        return {};
    }
    return item;
}

QString SearchSelectItems::Title(const QVariant& item) {
    if (const auto* searchItem = SearchItemOf(item)) {
        return searchItem->SearchSelectTitle();
    }
    if (item.metaType() == QMetaType::fromType<QString>()) {
        return item.toString();
    }
    if (const auto traits = TraitsOf(item.metaType())) {
        return traits->Title(item);
    }
    return item.isNull() ? QString() : item.toString();
}

std::optional<QString> SearchSelectItems::Subtitle(const QVariant& item) {
    if (const auto* searchItem = SearchItemOf(item)) {
        return searchItem->SearchSelectSubtitle();
    }
    if (item.metaType() == QMetaType::fromType<QString>()) {
        return std::nullopt;
    }
    if (const auto traits = TraitsOf(item.metaType())) {
        return traits->Subtitle(item);
    }
    return std::nullopt;
}

QString SearchSelectItems::SearchText(const QVariant& item) {
    if (const auto* searchItem = SearchItemOf(item)) {
        return searchItem->SearchSelectSearchText();
    }
    if (item.metaType() == QMetaType::fromType<QString>()) {
        return item.toString();
    }
    if (const auto traits = TraitsOf(item.metaType())) {
        return traits->SearchText(item);
    }
    return item.isNull() ? QString() : item.toString();
}

// Absent values never match, not even each other, so no row is marked while nothing is selected.
// Objects match by identity, and an object never matches a plain value.
bool SearchSelectItems::Matches(const QVariant& selected, const QVariant& item) {
    if (selected.isNull() || item.isNull()) {
        return false;
    }
    const QObject* selectedObject = ObjectOf(selected);
    const QObject* itemObject = ObjectOf(item);
    if (selectedObject != nullptr || itemObject != nullptr) {
        return selectedObject == itemObject;
    }
    if (const auto traits = TraitsOf(selected.metaType())) {
        return traits->Equals(selected, item);
    }
    return selected == item;
}

} // namespace Norv::Vorerev::App::Controls
