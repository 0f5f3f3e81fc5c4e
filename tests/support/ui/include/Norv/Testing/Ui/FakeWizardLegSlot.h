#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// One leg row of the wizard (A, B or C). Stand-in for `WizardLegSlot`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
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
public:
    using QObject::QObject;

    QString Key() const { return m_Key; }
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
    void SetAccount(QObject* value) {
        if (m_Account == value) {
            return;
        }
        m_Account = value;
        emit AccountChanged();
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
    void SetEligibleAccounts(const QList<QObject*>& value) {
        if (m_EligibleAccounts == value) {
            return;
        }
        m_EligibleAccounts = value;
        emit EligibleAccountsChanged();
    }
    QStringList DisabledAccountIds() const { return m_DisabledAccountIds; }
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
    QString Lot() const { return m_Lot; }
    void SetLot(const QString& value) {
        if (m_Lot == value) {
            return;
        }
        m_Lot = value;
        emit LotChanged();
    }
    QString LotText() const { return m_LotText; }
    void SetLotText(const QString& value) {
        if (m_LotText == value) {
            return;
        }
        m_LotText = value;
        emit LotTextChanged();
    }
    bool IsLotWithinLimit() const { return m_IsLotWithinLimit; }
    void SetIsLotWithinLimit(bool value) {
        if (m_IsLotWithinLimit == value) {
            return;
        }
        m_IsLotWithinLimit = value;
        emit IsLotWithinLimitChanged();
    }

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

private:
    QString m_Key;
    QString m_Title;
    QObject* m_Account = nullptr;
    QString m_AccountId;
    bool m_IsFilled = false;
    bool m_IsEmpty = false;
    QList<QObject*> m_EligibleAccounts;
    QStringList m_DisabledAccountIds;
    Norv::Vorerev::App::AppSettingsViewModel* m_Settings = nullptr;
    Norv::Vorerev::App::CommandBase* m_ClearCommand = nullptr;
    QString m_Symbol;
    QStringList m_AvailableSymbols;
    QString m_Lot;
    QString m_LotText;
    bool m_IsLotWithinLimit = false;
};

} // namespace Norv::Testing::Ui
