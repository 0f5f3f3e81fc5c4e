#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One leg of the wizard (A, B or C): the account it trades on, the symbol and the lot per order.
// The lot is at most 0.40 and no finer than hundredths; the broker's symbol may allow less. What
// the user types into the lot box is held as typed: a lot it may take becomes the lot, any
// other text stays with LotInputIssue saying why and the lot stays what it was before the edit.
// Decimals cross to QML as invariant text.
class WizardLegSlot final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Key READ Key CONSTANT)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle NOTIFY TitleChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY SettingsChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ClearCommand READ ClearCommand WRITE SetClearCommand NOTIFY ClearCommandChanged)
    Q_PROPERTY(QList<QObject*> EligibleAccounts READ EligibleAccountsList WRITE SetEligibleAccountsList NOTIFY EligibleAccountsChanged)
    Q_PROPERTY(QStringList DisabledAccountIds READ DisabledAccountIds WRITE SetDisabledAccountIds NOTIFY DisabledAccountIdsChanged)
    Q_PROPERTY(QObject* Account READ AccountObject WRITE SetAccountObject NOTIFY AccountChanged)
    Q_PROPERTY(QString AccountId READ AccountId NOTIFY AccountIdChanged)
    Q_PROPERTY(bool IsFilled READ IsFilled NOTIFY IsFilledChanged)
    Q_PROPERTY(bool IsEmpty READ IsEmpty NOTIFY IsEmptyChanged)
    Q_PROPERTY(QString Symbol READ Symbol WRITE SetSymbol NOTIFY SymbolChanged)
    Q_PROPERTY(QStringList AvailableSymbols READ AvailableSymbols WRITE SetAvailableSymbols NOTIFY AvailableSymbolsChanged)
    Q_PROPERTY(QString Lot READ LotValueText WRITE SetLotValueText NOTIFY LotChanged)
    Q_PROPERTY(QString LotText READ LotText WRITE SetLotText NOTIFY LotTextChanged)
    Q_PROPERTY(bool IsLotWithinLimit READ IsLotWithinLimit NOTIFY IsLotWithinLimitChanged)
    // Why the typed lot is no lot the leg takes; empty while it is one or nothing is typed.
    Q_PROPERTY(QString LotInputIssue READ LotInputIssue NOTIFY LotInputIssueChanged)
public:
    using Decimal = Norv::Base::Decimal;
    using StrategyAccount = Norv::Vorerev::App::Services::StrategyAccount;

    static Decimal LotCap() { return Decimal::FromParts(40, 0, 0, false, 2); }

    explicit WizardLegSlot(QString key = {}, QObject* parent = nullptr);

    // The leg's key ("A", "B" or "C"); a plain store.
    const QString& Key() const { return m_key; }
    void SetKey(const QString& value) { m_key = value; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& value) { SetProperty(m_title, value, "Title"); }
    AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(AppSettingsViewModel* value);
    CommandBase* ClearCommand() const { return m_clearCommand; }
    void SetClearCommand(CommandBase* value);

    const QList<StrategyAccount*>& EligibleAccounts() const { return m_eligibleAccounts; }
    void SetEligibleAccounts(const QList<StrategyAccount*>& value) {
        SetProperty(m_eligibleAccounts, value, "EligibleAccounts");
    }
    QList<QObject*> EligibleAccountsList() const;
    void SetEligibleAccountsList(const QList<QObject*>& value);
    const QStringList& DisabledAccountIds() const { return m_disabledAccountIds; }
    void SetDisabledAccountIds(const QStringList& value) { SetProperty(m_disabledAccountIds, value, "DisabledAccountIds"); }

    StrategyAccount* Account() const { return m_account; }
    // Announces Account, then AccountId, IsFilled and IsEmpty after a change.
    void SetAccount(StrategyAccount* value);
    QObject* AccountObject() const { return m_account; }
    // An object that is no account chip counts as none.
    void SetAccountObject(QObject* value) { SetAccount(qobject_cast<StrategyAccount*>(value)); }
    QString AccountId() const { return m_account ? m_account->AccountId() : QString(); }
    bool IsFilled() const { return m_account != nullptr; }
    bool IsEmpty() const { return m_account == nullptr; }

    const QString& Symbol() const { return m_symbol; }
    void SetSymbol(const QString& value) { SetProperty(m_symbol, value, "Symbol"); }
    const QStringList& AvailableSymbols() const { return m_availableSymbols; }
    void SetAvailableSymbols(const QStringList& value) { SetProperty(m_availableSymbols, value, "AvailableSymbols"); }

    const Decimal& Lot() const { return m_lot; }
    // Above the cap stores the cap; announces Lot, then LotText and IsLotWithinLimit after a change.
    void SetLot(const Decimal& value);
    QString LotValueText() const { return QString::fromStdString(m_lot.ToString()); }
    // Unparsable text is ignored.
    void SetLotValueText(const QString& value);
    // Invariant, two decimals and any further ones the lot holds ("0.10", "0.125"), never rounded.
    QString LotText() const;
    static QString FormatLot(const Decimal& lot);
    // Whether the lot is a whole number of hundredths, the finest lot the box takes.
    static bool IsWholeHundredths(const Decimal& lot);
    // The lot box's text as the user types it. A lot the leg takes becomes the lot at once;
    // any other text sets LotInputIssue and leaves the lot as it was before the edit. A null
    // text changes nothing.
    void SetLotText(const QString& value);
    bool IsLotWithinLimit() const { return m_lot > Decimal() && m_lot <= LotCap(); }
    const QString& LotInputIssue() const { return m_lotInputIssue; }
    // The box was left: a lot it took is shown in its own form again; a text that is no lot
    // stays, with its issue.
    Q_INVOKABLE void EndLotInput();
    // The broker's limits for the leg's symbol (0 where not reported) and who sets them; a
    // typed text is checked again against them.
    void SetBrokerLotLimits(const Decimal& volumeMax, const Decimal& volumeStep, const QString& broker,
                            const QString& symbol);
    // Checks the typed text again (after a language switch, its issue in the new language).
    void RecheckLotInput() { CheckLotInput(); }
    // Why the text is no lot of this leg; empty for one.
    QString LotIssueOf(const QString& text) const;

signals:
    void TitleChanged();
    void SettingsChanged();
    void ClearCommandChanged();
    void EligibleAccountsChanged();
    void DisabledAccountIdsChanged();
    void AccountChanged();
    void AccountIdChanged();
    void IsFilledChanged();
    void IsEmptyChanged();
    void SymbolChanged();
    void AvailableSymbolsChanged();
    void LotChanged();
    void LotTextChanged();
    void IsLotWithinLimitChanged();
    void LotInputIssueChanged();

private:
    QString m_key;
    QString m_title = QStringLiteral("");
    QPointer<AppSettingsViewModel> m_settings;
    QPointer<CommandBase> m_clearCommand;
    QList<StrategyAccount*> m_eligibleAccounts;
    QStringList m_disabledAccountIds;
    QPointer<StrategyAccount> m_account;
    QString m_symbol = QStringLiteral("");
    QStringList m_availableSymbols;
    Decimal m_lot = Decimal::FromParts(10, 0, 0, false, 2);
    // Set while the box holds text the user typed, with the lot from before the edit.
    std::optional<QString> m_lotInput;
    Decimal m_lotBeforeEdit;
    QString m_lotInputIssue;
    Decimal m_brokerVolumeMax;
    Decimal m_brokerVolumeStep;
    QString m_broker;
    QString m_brokerSymbol;

    void StoreLot(const Decimal& value);
    void CheckLotInput();
    void SetLotInputIssue(const QString& value);
    QString Translate(const char* key, std::initializer_list<QString> args) const;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
