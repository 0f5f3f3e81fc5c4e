/*
 * Builds strategy rows for UI tests from a map of member names and values, and changes single
 * members of them later. Both ways go through Apply, which finds the setter for a name and answers
 * false when the name is unknown or the value does not fit. Fail turns that answer into a script
 * error, or ends the process when no script engine is attached, so a misspelt member cannot pass
 * unnoticed. The announce method only emits a change signal and leaves the row as it is.
 */
#include "Norv/Testing/Ui/InstanceRowBuilder.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSValue>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Norv::Testing::Ui {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyInstanceItem;
using Norv::Vorerev::App::Services::StrategyInstanceState;

namespace {

QVariant Plain(const QVariant& value) {
    // Script arrays and objects can arrive wrapped in a QJSValue; unwrapped, they convert with
    // toList and toMap like any other variant.
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// Covers both undefined, which arrives as an invalid variant, and null.
bool IsNone(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Goes through the value's text, so numbers and numeric strings are both taken; text that is no
// number gives an empty result, which Apply reports as a refusal.
std::optional<Decimal> DecimalOf(const QVariant& value) {
    const QByteArray text = value.toString().toUtf8();
    return Decimal::TryParse(std::string_view(text.constData(), text.size()));
}

std::optional<Instant> InstantOf(const QVariant& value) {
    // A date is converted directly, anything else must read as a number of Unix milliseconds.
    // Fractions are cut off, so 1500.9 counts as 1500.
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        return Instant::FromUnixMilliseconds(value.toDateTime().toMSecsSinceEpoch());
    }
    bool ok = false;
    const double ms = value.toDouble(&ok);
    if (!ok) return std::nullopt;
    return Instant::FromUnixMilliseconds(static_cast<std::int64_t>(ms));
}

StrategyAccount* AccountOf(const QVariantMap& values, QObject* parent) {
    auto* account = new StrategyAccount(parent);
    account->SetAccountId(values.value(QStringLiteral("accountId")).toString());
    const QVariant login = values.value(QStringLiteral("login"));
    // A missing or null login is kept apart from an empty one: the first leaves the account
    // without a login, the second gives it an empty text.
    account->SetLogin(IsNone(login) ? std::nullopt : std::optional<QString>(login.toString()));
    account->SetBrokerName(values.value(QStringLiteral("broker")).toString());
    account->SetServer(values.value(QStringLiteral("server")).toString());
    account->SetPlatform(values.value(QStringLiteral("platform"), QStringLiteral("mt4")).toString());
    account->SetColorHex(values.value(QStringLiteral("color")).toString());
    account->SetLeg(values.value(QStringLiteral("leg"), 1).toInt());
    return account;
}

// False when the name is not one of the row's members or the value does not fit it.
bool Apply(StrategyInstanceItem& row, const QString& name, const QVariant& raw) {
    const QVariant value = Plain(raw);
    using Flag = void (StrategyInstanceItem::*)(bool);
    // The table is built on the first call and then shared by all rows. A further plain flag needs
    // only an entry here.
    static const std::vector<std::pair<QString, Flag>> flags{
        {QStringLiteral("IsPaused"), &StrategyInstanceItem::SetIsPaused},
        {QStringLiteral("IsParked"), &StrategyInstanceItem::SetIsParked},
        {QStringLiteral("NeedsAttention"), &StrategyInstanceItem::SetNeedsAttention},
        {QStringLiteral("CanResume"), &StrategyInstanceItem::SetCanResume},
        {QStringLiteral("IsRuntimeManualIntervention"), &StrategyInstanceItem::SetIsRuntimeManualIntervention},
        {QStringLiteral("IsEndedNoPosition"), &StrategyInstanceItem::SetIsEndedNoPosition},
        {QStringLiteral("IsEndedRecoverable"), &StrategyInstanceItem::SetIsEndedRecoverable},
    };
    for (const auto& [flagName, setter] : flags) {
        if (flagName == name) {
            // No conversion is accepted for flags: 1 or "true" is refused, so a wrongly typed
            // value in a test shows up at once.
            if (value.metaType() != QMetaType::fromType<bool>()) return false;
            (row.*setter)(value.toBool());
            return true;
        }
    }
    // What the ledger booked: an amount is a read one, an empty text one not read.
    if (name == QLatin1String("RealizedPnl")) {
        if (value.metaType() == QMetaType::fromType<QString>() && value.toString().isEmpty()) {
            row.SetRealizedPnl(Norv::Vorerev::App::Figure());
            return true;
        }
        const std::optional<Decimal> amount = DecimalOf(value);
        if (!amount) return false;
        row.SetRealizedPnl(Norv::Vorerev::App::Figure::Known(*amount));
        return true;
    }
    using Amount = void (StrategyInstanceItem::*)(const Decimal&);
    static const std::vector<std::pair<QString, Amount>> amounts{
        {QStringLiteral("FloatingPnl"), &StrategyInstanceItem::SetFloatingPnl},
        {QStringLiteral("BasisALong"), &StrategyInstanceItem::SetBasisALong},
        {QStringLiteral("BasisAShort"), &StrategyInstanceItem::SetBasisAShort},
    };
    for (const auto& [amountName, setter] : amounts) {
        if (amountName == name) {
            // Parsed before the setter runs, so a refused amount leaves the row unchanged.
            const std::optional<Decimal> amount = DecimalOf(value);
            if (!amount) return false;
            (row.*setter)(*amount);
            // A basis given is one quoted: read at the fixtures' start unless a time is given.
            if (name.startsWith(QStringLiteral("Basis")) && !row.BasisFigure().IsKnown()) {
                row.SetBasisReadAt(Norv::Base::Instant::FromUtc(2026, 3, 2, 9, 0, 0));
            }
            return true;
        }
    }
    using Text = void (StrategyInstanceItem::*)(const QString&);
    static const std::vector<std::pair<QString, Text>> texts{
        {QStringLiteral("Id"), &StrategyInstanceItem::SetId},
        {QStringLiteral("TypeCode"), &StrategyInstanceItem::SetTypeCode},
        {QStringLiteral("Name"), &StrategyInstanceItem::SetName},
        {QStringLiteral("Label"), &StrategyInstanceItem::SetLabel},
        {QStringLiteral("BrokerLine"), &StrategyInstanceItem::SetBrokerLine},
        {QStringLiteral("Symbol"), &StrategyInstanceItem::SetSymbol},
        {QStringLiteral("StartedAt"), &StrategyInstanceItem::SetStartedAt},
        {QStringLiteral("Runtime"), &StrategyInstanceItem::SetRuntime},
        {QStringLiteral("SubLabel"), &StrategyInstanceItem::SetSubLabel},
    };
    // Texts are never refused: whatever is given is turned into a string, so 5 is stored as "5".
    for (const auto& [textName, setter] : texts) {
        if (textName == name) {
            (row.*setter)(value.toString());
            return true;
        }
    }
    if (name == u"State") {
        bool ok = false;
        // The check only tells whether the value is a number; it is not compared with the
        // enumeration, so the caller must pass a number that exists there.
        const int state = value.toInt(&ok);
        if (!ok) return false;
        row.SetState(static_cast<StrategyInstanceState>(state));
        return true;
    }
    if (name == u"Filled") {
        bool ok = false;
        const int filled = value.toInt(&ok);
        if (!ok) return false;
        row.SetFilled(filled);
        return true;
    }
    if (name == u"EntryDirection") {
        bool ok = false;
        const int direction = value.toInt(&ok);
        if (!ok) return false;
        row.SetEntryDirection(static_cast<Norv::Vorerev::Engine::EntryDirection>(direction));
        return true;
    }
    if (name == u"EndedAt") {
        // Null or undefined clears the text, while an empty string is stored as a text that is
        // present.
        row.SetEndedAt(IsNone(value) ? std::nullopt : std::optional<QString>(value.toString()));
        return true;
    }
    if (name == u"EndedAtUtc") {
        if (IsNone(value)) {
            row.SetEndedAtUtc(std::nullopt);
            return true;
        }
        const std::optional<Instant> at = InstantOf(value);
        // Reached only by values that are neither null nor undefined, so an empty result means an
        // unreadable time and not a wish to clear it.
        if (!at) return false;
        row.SetEndedAtUtc(at);
        return true;
    }
    if (name == u"StaleSeconds") {
        // The basis and the floating profit read that many seconds before the row's beat.
        bool ok = false;
        const int seconds = value.toInt(&ok);
        if (!ok) return false;
        const Instant now = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
        // Counted back from a fixed instant: 45 seconds gives 08:59:15. Both read times are
        // written before AgeTo, which then works from the new values.
        const Instant readAt = now - Norv::Base::TimeSpan::FromSeconds(seconds);
        row.SetBasisReadAt(readAt);
        row.SetFloatingPnlReadAt(readAt);
        row.AgeTo(now);
        return true;
    }
    if (name == u"HasConfig") {
        // Only the presence of a configuration can be chosen: true attaches one with default
        // contents, false removes it.
        row.SetConfig(value.toBool() ? std::make_shared<const Norv::Vorerev::Engine::HedgingConfig>() : nullptr);
        return true;
    }
    if (name == u"Accounts") {
        std::vector<StrategyAccount*> accounts;
        // Each entry is unwrapped by itself, as list elements may still be script values. The
        // accounts become children of the row and go with it.
        for (const QVariant& entry : value.toList()) accounts.push_back(AccountOf(Plain(entry).toMap(), &row));
        row.SetAccounts(std::move(accounts));
        return true;
    }
    if (name == u"Settings") {
        auto* settings = qobject_cast<Norv::Vorerev::App::AppSettingsViewModel*>(value.value<QObject*>());
        // A null clears the settings. Any other value that is not of the settings type also casts
        // to null, and is refused here instead of clearing them by accident.
        if (!settings && !IsNone(value)) return false;
        row.SetSettings(settings);
        return true;
    }
    return false;
}

void Fail(QObject* owner, const QString& message) {
    // Throwing only marks an error for the script to see once the C++ call has returned; the
    // caller here carries on. In make, the remaining members are therefore still applied and the
    // row is still returned.
    if (QJSEngine* engine = qjsEngine(owner)) {
        engine->throwError(message);
    } else {
        qFatal("%s", qPrintable(message));
    }
}

} // namespace

QObject* InstanceRowBuilder::make(const QVariantMap& values) {
    auto* row = new StrategyInstanceItem(this);
    // Build-time members first, so the observable ones announce against a whole row.
    const QStringList first{QStringLiteral("Id"), QStringLiteral("TypeCode"), QStringLiteral("Label"),
                            QStringLiteral("Symbol"), QStringLiteral("Accounts"), QStringLiteral("StartedAt")};
    // Applied in this listed order whatever the map holds; members the map lacks are skipped and
    // keep the row's own defaults.
    for (const QString& name : first) {
        if (values.contains(name) && !Apply(*row, name, values.value(name))) {
            Fail(this, QStringLiteral("InstanceRowBuilder: cannot set %1").arg(name));
        }
    }
    // The rest follow in key order, so a StaleSeconds value is applied after the basis amounts and
    // settles their read time.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (first.contains(it.key())) continue;
        if (!Apply(*row, it.key(), it.value())) {
            Fail(this, QStringLiteral("InstanceRowBuilder: cannot set %1").arg(it.key()));
        }
    }
    // The builder stays the parent, so rows live as long as it does unless deleted earlier.
    return row;
}

void InstanceRowBuilder::set(QObject* row, const QString& name, const QVariant& value) {
    auto* item = qobject_cast<StrategyInstanceItem*>(row);
    // A null row or an object of another type ends in the same message as a member that cannot be
    // set.
    if (!item || !Apply(*item, name, value)) {
        Fail(this, QStringLiteral("InstanceRowBuilder: cannot set %1").arg(name));
    }
}

void InstanceRowBuilder::announce(QObject* row, const QString& name) {
    if (auto* item = qobject_cast<StrategyInstanceItem*>(row)) {
        // Nothing is stored, so a test can make bindings read a member again without changing its
        // value. The name is not checked against the row's members.
        emit item->PropertyChanged(name);
    } else {
        Fail(this, QStringLiteral("InstanceRowBuilder: not a strategy row"));
    }
}

} // namespace Norv::Testing::Ui
