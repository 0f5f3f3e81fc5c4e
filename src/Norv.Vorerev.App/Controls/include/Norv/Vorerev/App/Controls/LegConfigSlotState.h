#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Norv::Vorerev::App::Controls {

// What a wizard leg card knows beyond its bindings: which accounts its list shows reserved,
// which account the list shows, the account line under the title, and the clearing of a
// reserved account that becomes the leg's account. The row is the wizard's leg row; any other
// object counts as none. Only the leg C card reserves accounts.
class LegConfigSlotState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* row READ Row WRITE SetRow NOTIFY rowChanged)
    Q_PROPERTY(int role READ Role WRITE SetRole NOTIFY roleChanged)
    // The card's own reserved ids; unset (undefined or null) reads the row's.
    Q_PROPERTY(QVariant disabledAccountIds READ DisabledAccountIds WRITE SetDisabledAccountIds NOTIFY disabledAccountIdsChanged)
    Q_PROPERTY(bool hasRow READ HasRow NOTIFY rowChanged)
    // The position of the row's account among its eligible accounts, -1 without one.
    Q_PROPERTY(int accountIndex READ AccountIndex NOTIFY derivedChanged)
    Q_PROPERTY(QString accountSubtitle READ AccountSubtitle NOTIFY derivedChanged)
    // Changes whenever the reserved marks may have changed; bindings of the list's items read
    // it so they ask again.
    Q_PROPERTY(int marksRevision READ MarksRevision NOTIFY marksChanged)
public:
    enum LegRole { LegA = 1, LegB = 2, LegC = 3 };
    Q_ENUM(LegRole)

    explicit LegConfigSlotState(QObject* parent = nullptr);
    ~LegConfigSlotState() override;

    // The reserved-account test. Only role C reserves. The ids are the own list when it is set
    // (an empty one reserves nothing), else the row's; only text items count, compared exactly.
    static bool IsAccountReserved(int role, const QVariant& ownIds, const QVariant& rowIds, const QString& accountId);
    // Whether an object is a wizard leg row (its members by name).
    static bool IsLegRow(const QObject* object);
    // "#login server · MT4" of an account row; empty without one.
    static QString SubtitleOf(const QObject* account);

    QObject* Row() const { return m_row; }
    void SetRow(QObject* row);
    int Role() const { return m_role; }
    void SetRole(int role);
    QVariant DisabledAccountIds() const { return m_ownIds; }
    void SetDisabledAccountIds(const QVariant& ids);
    bool HasRow() const { return LegRow() != nullptr; }
    int AccountIndex() const;
    QString AccountSubtitle() const;
    int MarksRevision() const { return m_marksRevision; }

    Q_INVOKABLE bool isReserved(const QVariant& account) const;
    // The user chose an account in the list. A reserved one is refused: the row's account is
    // cleared and false is returned, so the list drops the choice too.
    Q_INVOKABLE bool pick(const QVariant& account);

signals:
    void rowChanged();
    void roleChanged();
    void disabledAccountIdsChanged();
    void derivedChanged();
    void marksChanged();

private slots:
    void OnRowChanged();
    void OnRowDestroyed();

private:
    QObject* LegRow() const;
    QObject* RowAccount() const;
    QVariant RowIds() const;
    void Follow();
    void Refresh();
    void Coerce();
    void ClearRowAccount();

    QPointer<QObject> m_row;
    int m_role = LegA;
    QVariant m_ownIds;
    int m_marksRevision = 0;
    bool m_clearingAccount = false;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace Norv::Vorerev::App::Controls
