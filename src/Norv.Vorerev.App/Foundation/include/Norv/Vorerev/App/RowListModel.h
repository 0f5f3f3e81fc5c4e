#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <vector>

namespace Norv::Vorerev::App {

// A list model over row objects of one type. Its roles are the row type's Q_PROPERTYs (by
// their names, beyond QObject's own) plus "row", the row object itself. A NOTIFY of one row
// updates that row's roles of that signal only; Reset replaces every row with one model
// reset, so a view rebuilds only the delegates it shows. The model does not own its rows; a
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

    // Index from 0 to Count; the row must be of the row type and not listed yet.
    void Insert(int index, QObject* row);
    void Append(QObject* row) { Insert(Count(), row); }
    void RemoveAt(int index);
    bool Remove(QObject* row);
    void Clear() { Reset({}); }
    void Reset(const QList<QObject*>& rows);

    // The role of a property of the row type; -1 when it has none.
    int RoleOf(const QByteArray& propertyName) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int RowRole = Qt::UserRole;

signals:
    void CountChanged();

private slots:
    void OnRowNotify();
    void OnRowDestroyed(QObject* row);

private:
    void CheckRow(const QObject* row) const;
    void Attach(QObject* row);
    void Detach(QObject* row);
    int LocateRow(const QObject* row) const;
    void AssertOwningThread() const;

    const QMetaObject& m_rowType;
    QHash<int, QByteArray> m_roleNames;
    QVector<int> m_propertyOfRole;             // role - FirstPropertyRole -> property index
    QHash<int, QVector<int>> m_rolesOfSignal;  // NOTIFY method index -> roles
    QList<QObject*> m_rows;
    // Row -> index; an entry may be stale after an insert or remove ahead of it and is checked
    // against the list (then rebuilt) when read.
    mutable QHash<const QObject*, int> m_indexCache;
    int m_notifySlot = -1;

    static constexpr int FirstPropertyRole = Qt::UserRole + 1;
};

} // namespace Norv::Vorerev::App
