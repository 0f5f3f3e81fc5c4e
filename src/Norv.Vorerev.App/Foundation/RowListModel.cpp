#include "Norv/Vorerev/App/RowListModel.h"

#include "Norv/Base/Exceptions.h"

#include <QMetaProperty>
#include <QThread>

#include <cassert>

namespace Norv::Vorerev::App {

RowListModel::RowListModel(const QMetaObject& rowType, QObject* parent)
    : QAbstractListModel(parent), m_rowType(rowType) {
    m_roleNames.insert(RowRole, QByteArrayLiteral("row"));
    for (int i = QObject::staticMetaObject.propertyCount(); i < rowType.propertyCount(); ++i) {
        const QMetaProperty property = rowType.property(i);
        const int role = FirstPropertyRole + static_cast<int>(m_propertyOfRole.size());
        m_propertyOfRole.push_back(i);
        m_roleNames.insert(role, QByteArray(property.name()));
        if (property.hasNotifySignal()) {
            m_rolesOfSignal[property.notifySignalIndex()].push_back(role);
        }
    }
    m_notifySlot = staticMetaObject.indexOfSlot("OnRowNotify()");
    assert(m_notifySlot >= 0);
}

RowListModel::~RowListModel() {
    for (QObject* row : std::as_const(m_rows)) {
        Detach(row);
    }
}

QObject* RowListModel::At(int index) const {
    return index >= 0 && index < Count() ? m_rows[index] : nullptr;
}

int RowListModel::IndexOf(const QObject* row) const {
    return row ? LocateRow(row) : -1;
}

void RowListModel::CheckRow(const QObject* row) const {
    if (!row) {
        throw Norv::Base::ArgumentNullException("row");
    }
    if (!row->metaObject()->inherits(&m_rowType)) {
        throw Norv::Base::ArgumentException(std::string("The row is not a ") + m_rowType.className() + ".", "row");
    }
    if (LocateRow(row) >= 0) {
        throw Norv::Base::ArgumentException("The row is already listed.", "row");
    }
}

void RowListModel::Insert(int index, QObject* row) {
    AssertOwningThread();
    if (index < 0 || index > Count()) {
        throw Norv::Base::ArgumentException("The index is outside the list.", "index");
    }
    CheckRow(row);
    beginInsertRows(QModelIndex(), index, index);
    m_rows.insert(index, row);
    m_indexCache.insert(row, index);
    Attach(row);
    endInsertRows();
    emit CountChanged();
}

void RowListModel::RemoveAt(int index) {
    AssertOwningThread();
    if (index < 0 || index >= Count()) {
        throw Norv::Base::ArgumentException("The index is outside the list.", "index");
    }
    beginRemoveRows(QModelIndex(), index, index);
    QObject* row = m_rows.takeAt(index);
    m_indexCache.remove(row);
    Detach(row);
    endRemoveRows();
    emit CountChanged();
}

bool RowListModel::Remove(QObject* row) {
    const int index = IndexOf(row);
    if (index < 0) {
        return false;
    }
    RemoveAt(index);
    return true;
}

void RowListModel::Reset(const QList<QObject*>& rows) {
    AssertOwningThread();
    QSet<const QObject*> seen;
    for (QObject* row : rows) {
        if (!row) {
            throw Norv::Base::ArgumentNullException("rows");
        }
        if (!row->metaObject()->inherits(&m_rowType)) {
            throw Norv::Base::ArgumentException(std::string("A row is not a ") + m_rowType.className() + ".", "rows");
        }
        if (seen.contains(row)) {
            throw Norv::Base::ArgumentException("A row is listed twice.", "rows");
        }
        seen.insert(row);
    }
    const int before = Count();
    beginResetModel();
    for (QObject* row : std::as_const(m_rows)) {
        Detach(row);
    }
    m_rows = rows;
    m_indexCache.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        m_indexCache.insert(m_rows[i], i);
        Attach(m_rows[i]);
    }
    endResetModel();
    if (before != Count()) {
        emit CountChanged();
    }
}

int RowListModel::RoleOf(const QByteArray& propertyName) const {
    for (auto it = m_roleNames.cbegin(); it != m_roleNames.cend(); ++it) {
        if (it.key() != RowRole && it.value() == propertyName) {
            return it.key();
        }
    }
    return -1;
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    QObject* row = index.isValid() && !index.parent().isValid() ? At(index.row()) : nullptr;
    if (!row) {
        return {};
    }
    if (role == RowRole) {
        return QVariant::fromValue(row);
    }
    const int slot = role - FirstPropertyRole;
    if (slot < 0 || slot >= m_propertyOfRole.size()) {
        return {};
    }
    return m_rowType.property(m_propertyOfRole[slot]).read(row);
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    return m_roleNames;
}

void RowListModel::Attach(QObject* row) {
    for (auto it = m_rolesOfSignal.cbegin(); it != m_rolesOfSignal.cend(); ++it) {
        QMetaObject::connect(row, it.key(), this, m_notifySlot, Qt::DirectConnection);
    }
    connect(row, &QObject::destroyed, this, &RowListModel::OnRowDestroyed, Qt::DirectConnection);
}

void RowListModel::Detach(QObject* row) {
    disconnect(row, nullptr, this, nullptr);
}

void RowListModel::OnRowNotify() {
    const QObject* row = sender();
    const int index = LocateRow(row);
    if (index < 0) {
        return;
    }
    const auto roles = m_rolesOfSignal.constFind(senderSignalIndex());
    if (roles == m_rolesOfSignal.cend()) {
        return;
    }
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed, QList<int>(roles->cbegin(), roles->cend()));
}

void RowListModel::OnRowDestroyed(QObject* row) {
    // The object is mid-destruction: only its address is used. A plain scan, not a rebuild of
    // the index cache: rows destroyed one after another would rebuild it once each.
    if (!m_indexCache.remove(row)) {
        return;
    }
    const int index = static_cast<int>(m_rows.indexOf(row));
    if (index < 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.removeAt(index);
    endRemoveRows();
    emit CountChanged();
}

int RowListModel::LocateRow(const QObject* row) const {
    const auto cached = m_indexCache.constFind(row);
    if (cached == m_indexCache.cend()) {
        return -1;
    }
    if (*cached < m_rows.size() && m_rows[*cached] == row) {
        return *cached;
    }
    // An insert or remove ahead of the row moved it: refresh every entry at once.
    for (int i = 0; i < m_rows.size(); ++i) {
        m_indexCache[m_rows[i]] = i;
    }
    return m_indexCache.value(row, -1);
}

void RowListModel::AssertOwningThread() const {
    assert(thread() == QThread::currentThread() && "RowListModel is used on its own thread only");
}

} // namespace Norv::Vorerev::App
