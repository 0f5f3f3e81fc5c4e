/*
 * Holds one leg row's values for QML. The plain setters compare, store and then emit, so writing
 * the same value again is silent. SetAccount goes further and derives the id and the filled and
 * empty flags from the object. The lot has two ways in, SetLot for a value and SetLotText for
 * typed text, and both end in StoreLot, which caps and announces it. SetLotText also opens a
 * typing that remembers the earlier lot, and EndLotInput closes it.
 */
#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/App/Controls/TypedNumber.h"
#endif
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/NumberFormat.h"
#endif

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// One leg row of the wizard (A, B or C). Stand-in for `WizardLegSlot`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change. Like the real row,
// a new `Account` also announces `AccountId`, `IsFilled` and `IsEmpty`, and the lot keeps to the
// 0.40 limit: `Lot` stores at most 0.40 and `LotText` is the lot as "F2". Setting `LotText` is
// the box's typing: a lot above 0 and at most 0.40 in hundredths becomes the lot; any other
// text sets `LotInputIssue` (its text here is "no lot") and the lot goes back to the one from
// before the typing; `EndLotInput` ends a typing that was a lot.
class FakeWizardLegSlot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key CONSTANT)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle NOTIFY TitleChanged)
    Q_PROPERTY(QObject* Account READ Account WRITE SetAccount NOTIFY AccountChanged)
    Q_PROPERTY(QString AccountId READ AccountId NOTIFY AccountIdChanged)
    Q_PROPERTY(bool IsFilled READ IsFilled NOTIFY IsFilledChanged)
    Q_PROPERTY(bool IsEmpty READ IsEmpty NOTIFY IsEmptyChanged)
    Q_PROPERTY(QList<QObject*> EligibleAccounts READ EligibleAccounts WRITE SetEligibleAccounts NOTIFY EligibleAccountsChanged)
    Q_PROPERTY(QStringList DisabledAccountIds READ DisabledAccountIds WRITE SetDisabledAccountIds NOTIFY DisabledAccountIdsChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY SettingsChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ClearCommand READ ClearCommand WRITE SetClearCommand NOTIFY ClearCommandChanged)
    Q_PROPERTY(QString Symbol READ Symbol WRITE SetSymbol NOTIFY SymbolChanged)
    Q_PROPERTY(QStringList AvailableSymbols READ AvailableSymbols WRITE SetAvailableSymbols NOTIFY AvailableSymbolsChanged)
    Q_PROPERTY(QString Lot READ Lot WRITE SetLot NOTIFY LotChanged)
    Q_PROPERTY(QString LotText READ LotText WRITE SetLotText NOTIFY LotTextChanged)
    Q_PROPERTY(bool IsLotWithinLimit READ IsLotWithinLimit NOTIFY IsLotWithinLimitChanged)
    Q_PROPERTY(QString LotInputIssue READ LotInputIssue NOTIFY LotInputIssueChanged)
public:
    using QObject::QObject;

    QString Key() const { return m_Key; }
    // Key is a CONSTANT property and this setter emits nothing, so set it before QML binds to the
    // row.
    void SetKey(const QString& value) {
        if (m_Key == value) {
            return;
        }
        m_Key = value;
    }
    QString Title() const { return m_Title; }
    void SetTitle(const QString& value) {
        if (m_Title == value) {
            return;
        }
        m_Title = value;
        emit TitleChanged();
    }
    QObject* Account() const { return m_Account; }
    // The id and both flags are stored before the first signal, so a handler of AccountChanged
    // already reads a matching row. The id is a copy taken now; a later change inside the account
    // object is not followed. All four signals go out even if a derived value stays the same, as
    // when one account replaces another and IsFilled remains true.
    void SetAccount(QObject* value) {
        if (m_Account == value) {
            return;
        }
        m_Account = value;
        // An object without an AccountId property gives an empty id, yet the row still counts as
        // filled.
        m_AccountId = value ? value->property("AccountId").toString() : QString();
        m_IsFilled = value != nullptr;
        m_IsEmpty = value == nullptr;
        emit AccountChanged();
        emit AccountIdChanged();
        emit IsFilledChanged();
        emit IsEmptyChanged();
    }
    QString AccountId() const { return m_AccountId; }
    void SetAccountId(const QString& value) {
        if (m_AccountId == value) {
            return;
        }
        m_AccountId = value;
        emit AccountIdChanged();
    }
    bool IsFilled() const { return m_IsFilled; }
    // Changes this flag alone: after SetIsFilled(true) on a new row, IsEmpty is still true and has
    // to be set separately.
    void SetIsFilled(bool value) {
        if (m_IsFilled == value) {
            return;
        }
        m_IsFilled = value;
        emit IsFilledChanged();
    }
    bool IsEmpty() const { return m_IsEmpty; }
    void SetIsEmpty(bool value) {
        if (m_IsEmpty == value) {
            return;
        }
        m_IsEmpty = value;
        emit IsEmptyChanged();
    }
    QList<QObject*> EligibleAccounts() const { return m_EligibleAccounts; }
    // Lists are compared by pointer and order, so passing the same objects again is silent even if
    // their own properties changed.
    void SetEligibleAccounts(const QList<QObject*>& value) {
        if (m_EligibleAccounts == value) {
            return;
        }
        m_EligibleAccounts = value;
        emit EligibleAccountsChanged();
    }
    QStringList DisabledAccountIds() const { return m_DisabledAccountIds; }
    // Only stored for reading; SetAccount does not check an account against it.
    void SetDisabledAccountIds(const QStringList& value) {
        if (m_DisabledAccountIds == value) {
            return;
        }
        m_DisabledAccountIds = value;
        emit DisabledAccountIdsChanged();
    }
    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_Settings; }
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
        if (m_Settings == value) {
            return;
        }
        m_Settings = value;
        emit SettingsChanged();
    }
    Norv::Vorerev::App::CommandBase* ClearCommand() const { return m_ClearCommand; }
    void SetClearCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_ClearCommand == value) {
            return;
        }
        m_ClearCommand = value;
        emit ClearCommandChanged();
    }
    QString Symbol() const { return m_Symbol; }
    void SetSymbol(const QString& value) {
        if (m_Symbol == value) {
            return;
        }
        m_Symbol = value;
        emit SymbolChanged();
    }
    QStringList AvailableSymbols() const { return m_AvailableSymbols; }
    void SetAvailableSymbols(const QStringList& value) {
        if (m_AvailableSymbols == value) {
            return;
        }
        m_AvailableSymbols = value;
        emit AvailableSymbolsChanged();
    }
    QString Lot() const { return QString::fromStdString(m_lot.ToString()); }
    // Text that does not parse is ignored and the lot kept. "0.50" is cut to 0.40, but zero and
    // negative values are stored as given. A typing in progress and its issue are left alone.
    void SetLot(const QString& value) {
        if (const auto lot = Norv::Base::Decimal::TryParse(value.toStdString())) {
            StoreLot(*lot);
        }
    }
    QString LotText() const { return QString::fromStdString(Norv::Base::FormatNumber(m_lot, "F2")); }
    // Each text is judged on its own, while the fallback stays the lot from before the first one.
    // Starting at 0.10, "0.25" stores 0.25; if "0.255" follows, it rounds to 0.26 and so is no
    // lot, and the row returns to 0.10, not to 0.25.
    void SetLotText(const QString& value) {
        if (value.isNull()) {
            return;
        }
        // Taken on the first text of a typing only; taking it each time would make a half-typed
        // lot the fallback.
        if (!m_typing) {
            m_lotBeforeTyping = m_lot;
        }
        m_typing = true;
        const auto lot = Norv::Vorerev::App::Controls::TypedNumber::Parse(value);
        // A leading minus is refused on the text itself, whatever the parser makes of it. The
        // rounding comparison refuses more than two decimals instead of silently rounding them.
        const bool isLot = lot && !value.startsWith(QLatin1Char('-')) && *lot > Norv::Base::Decimal() &&
                           *lot <= LotLimit() &&
                           Norv::Base::Decimal::Round(*lot, 2, Norv::Base::MidpointRounding::AwayFromZero) == *lot;
        const QString issue = isLot ? QString() : QStringLiteral("no lot");
        // Updated ahead of StoreLot, so a LotChanged handler already sees the issue that goes with
        // the new lot.
        if (issue != m_lotInputIssue) {
            m_lotInputIssue = issue;
            emit LotInputIssueChanged();
        }
        StoreLot(isLot ? *lot : m_lotBeforeTyping);
    }
    QString LotInputIssue() const { return m_lotInputIssue; }
    Q_INVOKABLE void EndLotInput() {
        // While an issue stands the typing stays open, which keeps the remembered lot as the
        // fallback for the next text.
        if (!m_typing || !m_lotInputIssue.isEmpty()) {
            return;
        }
        m_typing = false;
        // Sent although the lot is unchanged, so a bound box reads the text again and a typed
        // "0.3" becomes "0.30".
        emit LotTextChanged();
    }
    // StoreLot caps the lot, so this turns false only after SetLot has stored zero or a negative
    // value.
    bool IsLotWithinLimit() const { return m_lot > Norv::Base::Decimal() && m_lot <= LotLimit(); }

    static Norv::Base::Decimal LotLimit() { return Norv::Base::Decimal::Parse("0.40"); }

signals:
    void TitleChanged();
    void AccountChanged();
    void AccountIdChanged();
    void IsFilledChanged();
    void IsEmptyChanged();
    void EligibleAccountsChanged();
    void DisabledAccountIdsChanged();
    void SettingsChanged();
    void ClearCommandChanged();
    void SymbolChanged();
    void AvailableSymbolsChanged();
    void LotChanged();
    void LotTextChanged();
    void IsLotWithinLimitChanged();
    void LotInputIssueChanged();

private:
    QString m_Key;
    QString m_Title;
    // Not owned: whoever sets the account keeps it alive while the row refers to it.
    QObject* m_Account = nullptr;
    QString m_AccountId;
    bool m_IsFilled = false;
    bool m_IsEmpty = true;
    QList<QObject*> m_EligibleAccounts;
    QStringList m_DisabledAccountIds;
    Norv::Vorerev::App::AppSettingsViewModel* m_Settings = nullptr;
    Norv::Vorerev::App::CommandBase* m_ClearCommand = nullptr;
    QString m_Symbol;
    QStringList m_AvailableSymbols;
    Norv::Base::Decimal m_lot = Norv::Base::Decimal::Parse("0.10");
    bool m_typing = false;
    // Meaningful only while m_typing is true.
    Norv::Base::Decimal m_lotBeforeTyping;
    QString m_lotInputIssue;

    // Stores the lot, at most the limit; whether the stored value changed.
    bool StoreLot(const Norv::Base::Decimal& value) {
        // The comparison below uses the capped value: with 0.40 stored, a request for 0.50 is no
        // change and emits nothing.
        const Norv::Base::Decimal lot = value > LotLimit() ? LotLimit() : value;
        if (lot == m_lot) {
            return false;
        }
        m_lot = lot;
        emit LotChanged();
        emit LotTextChanged();
        emit IsLotWithinLimitChanged();
        return true;
    }
};

} // namespace Norv::Testing::Ui
