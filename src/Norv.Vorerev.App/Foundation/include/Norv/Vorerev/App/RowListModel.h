#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>

#include <memory>
#include <vector>

namespace Norv::Vorerev::App {

namespace Detail {
class RowSignalHub;
struct RowTypeTable;
}

// A list model over row objects of one type. Its roles are the row type's Q_PROPERTYs (by
// their names, beyond QObject's own) plus "row", the row object itself. A NOTIFY of one row
// updates that row's roles of that signal only; Reset replaces every row with one model
// reset, so a view rebuilds only the delegates it shows; Refill keeps the delegates of rows
// that stay. The model does not own its rows; a
// row destroyed while listed leaves the list. Used on its own thread only (the UI thread).
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count NOTIFY CountChanged)
public:
    explicit RowListModel(const QMetaObject& rowType, QObject* parent = nullptr);
    ~RowListModel() override;

    int Count() const { return static_cast<int>(m_rows.size()); }
    QObject* At(int index) const;
    int IndexOf(const QObject* row) const;
    const QList<QObject*>& Rows() const { return m_rows; }
    // True when the list holds exactly these rows in this order. Use it rather than comparing
    // QLists: Qt 6.4 compares two empty lists with memcmp on a null pointer, which the
    // undefined-behaviour checks reject.
    bool Holds(const QList<QObject*>& rows) const;

    // Index from 0 to Count; the row must be of the row type and not listed yet.
    void Insert(int index, QObject* row);
    void Append(QObject* row) { Insert(Count(), row); }
    void RemoveAt(int index);
    bool Remove(QObject* row);
    void Clear() { Reset({}); }
    void Reset(const QList<QObject*>& rows);
    // Brings the list to rows by removals and insertions only, so a view keeps the delegates of
    // the rows in both lists: the most of them that keep their relative order stay put, others
    // move by a removal and an insertion. One pass when the order is kept (a filter narrowing
    // or widening); the same rows again change nothing. Refuses what Reset refuses.
    void Refill(const QList<QObject*>& rows);

    // The role of a property of the row type; -1 when it has none.
    int RoleOf(const QByteArray& propertyName) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int RowRole = Qt::UserRole;

signals:
    void CountChanged();

private:
    friend class Detail::RowSignalHub;

    // A row the model hears. Index is where it is listed (a hint: an insert or remove ahead of
    // it moves it, and the list is the truth) or -1 once it left the list; such a row stays
    // connected while it may come back (a filter listing it again) and is let go later.
    struct Entry {
        QObject* Row = nullptr;
        int Index = -1;
        unsigned Mark = 0;
    };

    void OnRowSignal(int firstEntry, int code);
    void OnRowDestroyed(int entry);
    void CheckRow(const QObject* row) const;
    // The entries of rows, checked and marked; new rows get one each (in added), not connected.
    std::vector<int> EntriesFor(const QList<QObject*>& rows, std::vector<int>& added);
    int EntryOf(const QObject* row) const;
    int AddEntry(QObject* row);
    void FreeEntry(int entry);
    Detail::RowSignalHub* HubOf(int entry);
    void Connect(int entry);
    void Disconnect(int entry);
    void LetGoOfUnlistedRows();
    int LocateEntry(int entry) const;
    void AssertOwningThread() const;

    const QMetaObject& m_rowType;
    std::shared_ptr<const Detail::RowTypeTable> m_table;
    // The receivers of the rows' signals, each for a block of entries: a signal arrives with
    // the row's entry and the signal's place in the table folded into its method id, so no
    // sender lookup is needed (a method id is 16 bits, hence the blocks).
    std::vector<Detail::RowSignalHub*> m_hubs;
    int m_entriesPerHub = 1;
    QList<QObject*> m_rows;
    std::vector<int> m_rowEntries; // beside m_rows: the entry of each listed row
    mutable std::vector<Entry> m_entries;
    std::vector<int> m_freeEntries;
    QHash<const QObject*, int> m_entryOf;
    unsigned m_mark = 0;    // marks the rows met by the reset in progress
    int m_mostListed = 0;   // the most rows listed at once: as many stay connected
};

} // namespace Norv::Vorerev::App
