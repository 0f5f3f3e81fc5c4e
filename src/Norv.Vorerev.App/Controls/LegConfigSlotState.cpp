/*
 * Backs one account slot of a leg row: it reads the row's account, its place in the eligible list
 * and its subtitle, and decides which accounts are reserved. The row is an ordinary QObject
 * recognised by its property names. Its notifications lead to Refresh, which announces the derived
 * values, clears an account that has become reserved and then announces the marks. Picking,
 * changing the role and changing the reserved ids use the same reservation test, and
 * m_clearingAccount keeps a clear from starting itself again.
 */
#include "Norv/Vorerev/App/Controls/LegConfigSlotState.h"

#include <QJSValue>
#include <QMetaProperty>
#include <QScopedValueRollback>
#include <QSequentialIterable>

namespace Norv::Vorerev::App::Controls {

namespace {

// The row notifications that can change the account, the marks or the subtitle.
constexpr const char* kFollowed[] = {"Account", "IsEmpty", "IsFilled", "Settings", "ClearCommand", "EligibleAccounts",
                                     "DisabledAccountIds"};

QVariant Unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

// Script undefined arrives as an invalid variant and script null as nullptr_t, so both have to
// count as not set.
bool IsSet(const QVariant& value) {
    return value.isValid() && value.metaType() != QMetaType::fromType<std::nullptr_t>();
}

QObject* ObjectOf(const QVariant& value) {
    const QVariant v = Unwrapped(value);
    return v.metaType().flags() & QMetaType::PointerToQObject ? v.value<QObject*>() : nullptr;
}

QString TextProperty(const QObject* object, const char* name) {
    if (!object) {
        return {};
    }
    const QVariant value = object->property(name);
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

} // namespace

LegConfigSlotState::LegConfigSlotState(QObject* parent) : QObject(parent) {}

LegConfigSlotState::~LegConfigSlotState() {
    for (const QMetaObject::Connection& c : m_connections) {
        disconnect(c);
    }
}

// Only the LegC role has reserved accounts. The ids may be a string list or another sequence,
// whose entries count only when they are strings, so a numeric 7 does not reserve account "7".
bool LegConfigSlotState::IsAccountReserved(int role, const QVariant& ownIds, const QVariant& rowIds,
                                           const QString& accountId) {
    if (role != LegC) {
        return false;
    }
    // The slot's own ids replace the row's ids and are not merged with them. An own list that is
    // set but empty therefore reserves nothing, even if the row lists "7".
    const QVariant ids = Unwrapped(IsSet(ownIds) ? ownIds : rowIds);
    if (!IsSet(ids)) {
        return false;
    }
    if (ids.metaType() == QMetaType::fromType<QStringList>()) {
        return ids.toStringList().contains(accountId, Qt::CaseSensitive);
    }
    // A single text is never taken as a list of ids.
    if (ids.metaType() == QMetaType::fromType<QString>() || !ids.canConvert<QSequentialIterable>()) {
        return false;
    }
    const QSequentialIterable items = ids.value<QSequentialIterable>();
    for (const QVariant& item : items) {
        const QVariant v = Unwrapped(item);
        if (v.metaType() == QMetaType::fromType<QString>() && v.toString() == accountId) {
            return true;
        }
    }
    return false;
}

// All six properties must exist. Code that looks one of them up on a leg row relies on this and
// does not check the index again.
bool LegConfigSlotState::IsLegRow(const QObject* object) {
    if (!object) {
        return false;
    }
    const QMetaObject* meta = object->metaObject();
    for (const char* name : {"Key", "Account", "EligibleAccounts", "DisabledAccountIds", "Lot", "LotText"}) {
        if (meta->indexOfProperty(name) < 0) {
            return false;
        }
    }
    return true;
}

QString LegConfigSlotState::SubtitleOf(const QObject* account) {
    if (!account) {
        return {};
    }
    // Parts "A" and "B" give "A · B". A part that is missing or not a string becomes empty, but
    // the separator stays.
    return TextProperty(account, "AccountPickerDisplay") + QStringLiteral(" \u00B7 ") +
           TextProperty(account, "PlatformLabel");
}

void LegConfigSlotState::SetRow(QObject* row) {
    if (m_row == row) {
        return;
    }
    m_row = row;
    // The new row is followed before rowChanged goes out, so changes that a handler makes to it
    // are already noticed.
    Follow();
    emit rowChanged();
    Refresh();
}

void LegConfigSlotState::SetRole(int role) {
    if (m_role == role) {
        return;
    }
    m_role = role;
    emit roleChanged();
    // A switch to LegC can make the current account reserved, so it is cleared before the marks
    // are announced. The revision rises before its signal so that listeners read the new number.
    Coerce();
    ++m_marksRevision;
    emit marksChanged();
}

void LegConfigSlotState::SetDisabledAccountIds(const QVariant& ids) {
    const QVariant value = Unwrapped(ids);
    // Variants of different types can compare equal, such as an int 1 and a double 1.0, so the
    // type is compared too.
    if (m_ownIds == value && m_ownIds.metaType() == value.metaType()) {
        return;
    }
    m_ownIds = value;
    emit disabledAccountIdsChanged();
    Coerce();
    ++m_marksRevision;
    emit marksChanged();
}

QObject* LegConfigSlotState::LegRow() const { return IsLegRow(m_row) ? m_row.data() : nullptr; }

QObject* LegConfigSlotState::RowAccount() const {
    const QObject* row = LegRow();
    return row ? ObjectOf(row->property("Account")) : nullptr;
}

QVariant LegConfigSlotState::RowIds() const {
    const QObject* row = LegRow();
    return row ? row->property("DisabledAccountIds") : QVariant();
}

// Finds the account by object identity, not by id. Entries that are no objects still count towards
// the position, so the result matches the list as given; -1 means no row, no account or no match.
int LegConfigSlotState::AccountIndex() const {
    const QObject* row = LegRow();
    const QObject* account = RowAccount();
    if (!row || !account) {
        return -1;
    }
    const QVariant eligible = Unwrapped(row->property("EligibleAccounts"));
    if (!eligible.canConvert<QSequentialIterable>()) {
        return -1;
    }
    int index = 0;
    for (const QVariant& item : eligible.value<QSequentialIterable>()) {
        if (ObjectOf(item) == account) {
            return index;
        }
        ++index;
    }
    return -1;
}

QString LegConfigSlotState::AccountSubtitle() const { return SubtitleOf(RowAccount()); }

bool LegConfigSlotState::isReserved(const QVariant& account) const {
    const QObject* object = ObjectOf(account);
    if (!object) {
        return false;
    }
    return IsAccountReserved(m_role, m_ownIds, RowIds(), TextProperty(object, "AccountId"));
}

// Returns false when the choice is refused. A reserved choice also empties the row's current
// account, while a null choice is not reserved and so writes null to the row and returns true.
// Picks that arrive while an account is being cleared are ignored.
bool LegConfigSlotState::pick(const QVariant& account) {
    if (m_clearingAccount) {
        return false;
    }
    QObject* row = LegRow();
    if (isReserved(account)) {
        ClearRowAccount();
        return false;
    }
    if (row) {
        row->setProperty("Account", QVariant::fromValue(ObjectOf(account)));
    }
    return true;
}

void LegConfigSlotState::OnRowChanged() { Refresh(); }

void LegConfigSlotState::OnRowDestroyed() {
    for (const QMetaObject::Connection& c : m_connections) {
        disconnect(c);
    }
    m_connections.clear();
    emit rowChanged();
    Refresh();
}

// Drops all old connections first, so calling it again never doubles a notification. A row that is
// not a leg row is left unfollowed.
void LegConfigSlotState::Follow() {
    for (const QMetaObject::Connection& c : m_connections) {
        disconnect(c);
    }
    m_connections.clear();
    QObject* row = LegRow();
    if (!row) {
        return;
    }
    const QMetaObject* meta = row->metaObject();
    const QMetaMethod onChanged = metaObject()->method(metaObject()->indexOfSlot("OnRowChanged()"));
    for (const char* name : kFollowed) {
        // A followed name the row lacks has index -1, which gives an invalid property that the
        // next check skips.
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        if (property.isValid() && property.hasNotifySignal()) {
            m_connections.push_back(connect(row, property.notifySignal(), this, onChanged));
        }
    }
    m_connections.push_back(connect(row, &QObject::destroyed, this, &LegConfigSlotState::OnRowDestroyed));
}

void LegConfigSlotState::Refresh() {
    emit derivedChanged();
    Coerce();
    ++m_marksRevision;
    emit marksChanged();
}

// With role LegC, reserved ids ["7"] and a row account whose AccountId is "7", the row's Account
// is set to null.
void LegConfigSlotState::Coerce() {
    if (m_clearingAccount) {
        return;
    }
    const QObject* account = RowAccount();
    if (account && isReserved(QVariant::fromValue(const_cast<QObject*>(account)))) {
        ClearRowAccount();
    }
}

void LegConfigSlotState::ClearRowAccount() {
    QObject* row = LegRow();
    if (!row || !RowAccount()) {
        return;
    }
    // The row's own notifications come back here while it clears.
    {
        // Setting Account can notify at once and come back through OnRowChanged, Refresh and
        // Coerce; the flag stops that path from clearing again. It is reset at the end of the
        // block, so handlers of the signal below can pick an account.
        const QScopedValueRollback<bool> guard(m_clearingAccount, true);
        row->setProperty("Account", QVariant::fromValue<QObject*>(nullptr));
    }
    emit derivedChanged();
}

} // namespace Norv::Vorerev::App::Controls
