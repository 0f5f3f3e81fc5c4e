/*
 * Keeps an ordered list of keys and emits changed only after a call has altered it; append does
 * not look for duplicates, so callers wanting unique keys check first.
 */
#include "Norv/Vorerev/App/Controls/KeyList.h"

namespace Norv::Vorerev::App::Controls {

void KeyList::SetKeys(const QStringList& keys) {
    if (m_keys == keys) {
        return;
    }
    m_keys = keys;
    emit changed();
}

void KeyList::append(const QString& key) {
    m_keys.append(key);
    emit changed();
}

bool KeyList::removeOne(const QString& key) {
    if (!m_keys.removeOne(key)) {
        return false;
    }
    emit changed();
    return true;
}

void KeyList::clear() {
    if (m_keys.isEmpty()) {
        return;
    }
    m_keys.clear();
    emit changed();
}

} // namespace Norv::Vorerev::App::Controls
