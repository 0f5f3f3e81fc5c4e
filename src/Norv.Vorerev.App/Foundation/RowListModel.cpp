#include "Norv/Vorerev/App/RowListModel.h"

#include "Norv/Base/Exceptions.h"

#include <QMetaProperty>
#include <QThread>

#include <algorithm>
#include <cassert>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

namespace Norv::Vorerev::App {

namespace Detail {

// What the model needs of its row type, built once per type.
struct RowTypeTable {
    QHash<int, QByteArray> RoleNames;
    std::vector<int> PropertyOfRole;       // role - FirstPropertyRole -> property index
    std::vector<int> Signals;              // the NOTIFY signals heard, highest method index first
    std::vector<QList<int>> RolesOfSignal; // beside Signals: the roles each one updates
    int Stride = 1;                        // method ids per row: its NOTIFY signals and destroyed
};

// Hears the rows of a block of entries. Not a moc class on purpose: the rows' signals are
// connected by index to method ids past QObject's own, which all land in qt_metacall here.
class RowSignalHub final : public QObject {
public:
    static int FirstId() { return QObject::staticMetaObject.methodCount(); }
    // The connection keeps a method id in 16 bits.
    static constexpr int IdLimit = std::numeric_limits<unsigned short>::max() + 1;

    RowSignalHub(RowListModel* model, int firstEntry) : QObject(model), m_model(model), m_firstEntry(firstEntry) {}

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override {
        if (call == QMetaObject::InvokeMetaMethod && id >= FirstId()) {
            m_model->OnRowSignal(m_firstEntry, id - FirstId());
            return -1;
        }
        return QObject::qt_metacall(call, id, arguments);
    }

private:
    RowListModel* m_model;
    int m_firstEntry;
};

} // namespace Detail

namespace {

using Detail::RowSignalHub;
using Detail::RowTypeTable;

constexpr int FirstPropertyRole = Qt::UserRole + 1;
// Rows that left the list stay connected up to the most rows listed at once, and at least this
// many: a filter that lists them again then needs no new connections.
constexpr int MinimumKeptConnected = 64;

std::shared_ptr<const RowTypeTable> BuildTable(const QMetaObject& rowType) {
    auto table = std::make_shared<RowTypeTable>();
    table->RoleNames.insert(RowListModel::RowRole, QByteArrayLiteral("row"));
    std::map<int, QList<int>> rolesOfSignal;
    for (int i = QObject::staticMetaObject.propertyCount(); i < rowType.propertyCount(); ++i) {
        const QMetaProperty property = rowType.property(i);
        const int role = FirstPropertyRole + static_cast<int>(table->PropertyOfRole.size());
        table->PropertyOfRole.push_back(i);
        table->RoleNames.insert(role, QByteArray(property.name()));
        if (property.hasNotifySignal()) {
            rolesOfSignal[property.notifySignalIndex()].push_back(role);
        }
    }
    // Highest first: the row's signal table then grows once, on its first connection.
    for (auto it = rolesOfSignal.crbegin(); it != rolesOfSignal.crend(); ++it) {
        table->Signals.push_back(it->first);
        table->RolesOfSignal.push_back(it->second);
    }
    table->Stride = static_cast<int>(table->Signals.size()) + 1;
    return table;
}

std::shared_ptr<const RowTypeTable> TableOf(const QMetaObject& rowType) {
    // Models are made on any thread; moc's meta-objects live as long as the process.
    static std::mutex gate;
    static std::unordered_map<const QMetaObject*, std::shared_ptr<const RowTypeTable>> tables;
    std::lock_guard lock(gate);
    auto& table = tables[&rowType];
    if (!table) {
        table = BuildTable(rowType);
    }
    return table;
}

int DestroyedSignal() {
    static const int index = QObject::staticMetaObject.indexOfSignal("destroyed(QObject*)");
    return index;
}

} // namespace

RowListModel::RowListModel(const QMetaObject& rowType, QObject* parent)
    : QAbstractListModel(parent), m_rowType(rowType), m_table(TableOf(rowType)) {
    m_entriesPerHub = std::max(1, (RowSignalHub::IdLimit - RowSignalHub::FirstId()) / m_table->Stride);
}

RowListModel::~RowListModel() {
    // Before any member goes: a row destroyed from here on (a child of this model) is not heard.
    for (RowSignalHub* hub : m_hubs) {
        delete hub;
    }
    m_hubs.clear();
}

bool RowListModel::Holds(const QList<QObject*>& rows) const {
    return rows.size() == m_rows.size() && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin());
}

QObject* RowListModel::At(int index) const {
    return index >= 0 && index < Count() ? m_rows[index] : nullptr;
}

int RowListModel::IndexOf(const QObject* row) const {
    const int entry = row ? EntryOf(row) : -1;
    return entry >= 0 && m_entries[entry].Index >= 0 ? LocateEntry(entry) : -1;
}

int RowListModel::EntryOf(const QObject* row) const {
    const auto found = m_entryOf.constFind(row);
    return found == m_entryOf.cend() ? -1 : *found;
}

void RowListModel::CheckRow(const QObject* row) const {
    if (!row) {
        throw Norv::Base::ArgumentNullException("row");
    }
    if (!row->metaObject()->inherits(&m_rowType)) {
        throw Norv::Base::ArgumentException(std::string("The row is not a ") + m_rowType.className() + ".", "row");
    }
    if (IndexOf(row) >= 0) {
        throw Norv::Base::ArgumentException("The row is already listed.", "row");
    }
}

void RowListModel::Insert(int index, QObject* row) {
    AssertOwningThread();
    if (index < 0 || index > Count()) {
        throw Norv::Base::ArgumentException("The index is outside the list.", "index");
    }
    CheckRow(row);
    int entry = EntryOf(row);
    const bool added = entry < 0;
    if (added) {
        entry = AddEntry(row);
    }
    beginInsertRows(QModelIndex(), index, index);
    m_rows.insert(index, row);
    m_rowEntries.insert(m_rowEntries.begin() + index, entry);
    m_entries[entry].Index = index;
    if (added) {
        Connect(entry);
    }
    endInsertRows();
    m_mostListed = std::max(m_mostListed, Count());
    LetGoOfUnlistedRows();
    emit CountChanged();
}

void RowListModel::RemoveAt(int index) {
    AssertOwningThread();
    if (index < 0 || index >= Count()) {
        throw Norv::Base::ArgumentException("The index is outside the list.", "index");
    }
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.removeAt(index);
    m_entries[m_rowEntries[index]].Index = -1;
    m_rowEntries.erase(m_rowEntries.begin() + index);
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

std::vector<int> RowListModel::EntriesFor(const QList<QObject*>& rows, std::vector<int>& added) {
    if (++m_mark == 0) {
        for (Entry& entry : m_entries) {
            entry.Mark = 0;
        }
        m_mark = 1;
    }
    // Every row is marked as it is checked: a row met marked again is listed twice. Rows new to
    // the model get an entry here and lose it again when the rows are refused.
    std::vector<int> entries;
    entries.reserve(static_cast<std::size_t>(rows.size()));
    const QMetaObject* checkedType = nullptr;
    try {
        for (QObject* row : rows) {
            if (!row) {
                throw Norv::Base::ArgumentNullException("rows");
            }
            const QMetaObject* type = row->metaObject();
            if (type != checkedType) {
                if (!type->inherits(&m_rowType)) {
                    throw Norv::Base::ArgumentException(
                        std::string("A row is not a ") + m_rowType.className() + ".", "rows");
                }
                checkedType = type;
            }
            int entry = EntryOf(row);
            if (entry < 0) {
                entry = AddEntry(row);
                added.push_back(entry);
            } else if (m_entries[entry].Mark == m_mark) {
                throw Norv::Base::ArgumentException("A row is listed twice.", "rows");
            }
            m_entries[entry].Mark = m_mark;
            entries.push_back(entry);
        }
    } catch (...) {
        for (const int entry : added) {
            FreeEntry(entry);
        }
        added.clear();
        throw;
    }
    return entries;
}

void RowListModel::Reset(const QList<QObject*>& rows) {
    AssertOwningThread();
    std::vector<int> added;
    std::vector<int> entries = EntriesFor(rows, added);

    const int before = Count();
    beginResetModel();
    for (const int entry : m_rowEntries) {
        if (m_entries[entry].Mark != m_mark) {
            m_entries[entry].Index = -1;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_entries[entries[i]].Index = static_cast<int>(i);
    }
    for (const int entry : added) {
        Connect(entry);
    }
    m_rows = rows;
    m_rowEntries = std::move(entries);
    endResetModel();
    m_mostListed = std::max(m_mostListed, Count());
    LetGoOfUnlistedRows();
    if (before != Count()) {
        emit CountChanged();
    }
}

void RowListModel::Refill(const QList<QObject*>& rows) {
    AssertOwningThread();
    std::vector<int> added;
    std::vector<int> entries = EntriesFor(rows, added);
    for (const int entry : added) {
        Connect(entry);
    }

    // Where each listed row stands now; unlisted rows have -1.
    const int before = Count();
    for (int i = 0; i < before; ++i) {
        m_entries[m_rowEntries[static_cast<std::size_t>(i)]].Index = i;
    }

    // The rows in both lists, in their new order, by their present index. The longest run of
    // them that is in the same order in both stays put; any other moves by a removal and an
    // insertion. A filter keeps the order, so the run grows at its end on every row (no search).
    const int after = static_cast<int>(entries.size());
    std::vector<int> oldIndexes;           // of the rows in both, in their new order
    std::vector<int> newIndexes;           // beside it: where each goes
    std::vector<int> runEnds;              // runEnds[k]: the least last of an ordered run of k + 1
    std::vector<int> previous;             // beside oldIndexes: the one before it in its run
    for (int i = 0; i < after; ++i) {
        const int index = m_entries[entries[static_cast<std::size_t>(i)]].Index;
        if (index < 0) {
            continue;
        }
        const int at = static_cast<int>(oldIndexes.size());
        oldIndexes.push_back(index);
        newIndexes.push_back(i);
        auto place = runEnds.end();
        if (!runEnds.empty() && oldIndexes[static_cast<std::size_t>(runEnds.back())] > index) {
            place = std::lower_bound(runEnds.begin(), runEnds.end(), index, [&](int k, int value) {
                return oldIndexes[static_cast<std::size_t>(k)] < value;
            });
        }
        previous.push_back(place == runEnds.begin() ? -1 : *(place - 1));
        if (place == runEnds.end()) {
            runEnds.push_back(at);
        } else {
            *place = at;
        }
    }
    std::vector<char> oldStays(static_cast<std::size_t>(before), 0);
    std::vector<char> newStays(static_cast<std::size_t>(after), 0);
    for (int k = runEnds.empty() ? -1 : runEnds.back(); k >= 0; k = previous[static_cast<std::size_t>(k)]) {
        oldStays[static_cast<std::size_t>(oldIndexes[static_cast<std::size_t>(k)])] = 1;
        newStays[static_cast<std::size_t>(newIndexes[static_cast<std::size_t>(k)])] = 1;
    }

    // Removals from the end, so the indexes ahead stay true; each run of rows goes at once.
    for (int last = before - 1; last >= 0;) {
        if (oldStays[static_cast<std::size_t>(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !oldStays[static_cast<std::size_t>(first - 1)]) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        for (int i = first; i <= last; ++i) {
            m_entries[m_rowEntries[static_cast<std::size_t>(i)]].Index = -1;
        }
        m_rows.remove(first, last - first + 1);
        m_rowEntries.erase(m_rowEntries.begin() + first, m_rowEntries.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Insertions from the start: the list then holds the new rows up to each run's place.
    for (int first = 0; first < after;) {
        if (newStays[static_cast<std::size_t>(first)]) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < after && !newStays[static_cast<std::size_t>(last + 1)]) {
            ++last;
        }
        beginInsertRows(QModelIndex(), first, last);
        m_rows.insert(first, last - first + 1, nullptr);
        for (int i = first; i <= last; ++i) {
            m_rows[i] = rows[i];
        }
        m_rowEntries.insert(m_rowEntries.begin() + first, entries.begin() + first, entries.begin() + last + 1);
        endInsertRows();
        first = last + 1;
    }
    // The rows' indexes are hints that a view's handler may have refreshed already; now true.
    for (int i = 0; i < after; ++i) {
        m_entries[entries[static_cast<std::size_t>(i)]].Index = i;
    }
    m_mostListed = std::max(m_mostListed, Count());
    LetGoOfUnlistedRows();
    if (before != Count()) {
        emit CountChanged();
    }
}

int RowListModel::RoleOf(const QByteArray& propertyName) const {
    for (auto it = m_table->RoleNames.cbegin(); it != m_table->RoleNames.cend(); ++it) {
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
    if (slot < 0 || slot >= static_cast<int>(m_table->PropertyOfRole.size())) {
        return {};
    }
    return m_rowType.property(m_table->PropertyOfRole[static_cast<std::size_t>(slot)]).read(row);
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    return m_table->RoleNames;
}

int RowListModel::AddEntry(QObject* row) {
    int entry = 0;
    if (!m_freeEntries.empty()) {
        entry = m_freeEntries.back();
        m_freeEntries.pop_back();
    } else {
        if (m_entries.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw Norv::Base::InvalidOperationException("The list holds too many rows.");
        }
        entry = static_cast<int>(m_entries.size());
        m_entries.emplace_back();
    }
    m_entries[static_cast<std::size_t>(entry)] = Entry{row, -1, 0};
    m_entryOf.insert(row, entry);
    return entry;
}

void RowListModel::FreeEntry(int entry) {
    m_entryOf.remove(m_entries[entry].Row);
    m_entries[entry] = Entry{};
    m_freeEntries.push_back(entry);
}

Detail::RowSignalHub* RowListModel::HubOf(int entry) {
    const auto block = static_cast<std::size_t>(entry / m_entriesPerHub);
    while (m_hubs.size() <= block) {
        m_hubs.push_back(new RowSignalHub(this, static_cast<int>(m_hubs.size()) * m_entriesPerHub));
    }
    return m_hubs[block];
}

void RowListModel::Connect(int entry) {
    QObject* row = m_entries[entry].Row;
    RowSignalHub* hub = HubOf(entry);
    const int first = RowSignalHub::FirstId() + (entry % m_entriesPerHub) * m_table->Stride;
    const int signalCount = static_cast<int>(m_table->Signals.size());
    for (int i = 0; i < signalCount; ++i) {
        QMetaObject::connect(row, m_table->Signals[static_cast<std::size_t>(i)], hub, first + i, Qt::DirectConnection);
    }
    QMetaObject::connect(row, DestroyedSignal(), hub, first + signalCount, Qt::DirectConnection);
}

void RowListModel::Disconnect(int entry) {
    QObject::disconnect(m_entries[entry].Row, nullptr, HubOf(entry), nullptr);
}

void RowListModel::LetGoOfUnlistedRows() {
    const int keep = std::max(m_mostListed, MinimumKeptConnected);
    int excess = static_cast<int>(m_entryOf.size()) - keep;
    for (std::size_t entry = 0; excess > 0 && entry < m_entries.size(); ++entry) {
        if (m_entries[entry].Row && m_entries[entry].Index < 0) {
            Disconnect(static_cast<int>(entry));
            FreeEntry(static_cast<int>(entry));
            --excess;
        }
    }
}

void RowListModel::OnRowSignal(int firstEntry, int code) {
    const int entry = firstEntry + code / m_table->Stride;
    const int ordinal = code % m_table->Stride;
    if (ordinal == static_cast<int>(m_table->Signals.size())) {
        OnRowDestroyed(entry);
        return;
    }
    if (m_entries[entry].Index < 0) {
        return;
    }
    const QModelIndex changed = this->index(LocateEntry(entry));
    emit dataChanged(changed, changed, m_table->RolesOfSignal[static_cast<std::size_t>(ordinal)]);
}

void RowListModel::OnRowDestroyed(int entry) {
    // The object is mid-destruction: its connections go with it, and only its address is used.
    const int index = m_entries[entry].Index >= 0 ? LocateEntry(entry) : -1;
    FreeEntry(entry);
    if (index < 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.removeAt(index);
    m_rowEntries.erase(m_rowEntries.begin() + index);
    endRemoveRows();
    emit CountChanged();
}

int RowListModel::LocateEntry(int entry) const {
    const int hint = m_entries[entry].Index;
    if (hint >= 0 && hint < Count() && m_rowEntries[static_cast<std::size_t>(hint)] == entry) {
        return hint;
    }
    // An insert or remove ahead of the row moved it: refresh every listed row's index at once.
    for (std::size_t i = 0; i < m_rowEntries.size(); ++i) {
        m_entries[static_cast<std::size_t>(m_rowEntries[i])].Index = static_cast<int>(i);
    }
    return m_entries[entry].Index;
}

void RowListModel::AssertOwningThread() const {
    assert(thread() == QThread::currentThread() && "RowListModel is used on its own thread only");
}

} // namespace Norv::Vorerev::App
