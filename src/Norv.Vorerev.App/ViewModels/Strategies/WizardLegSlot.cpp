#include "Norv/Vorerev/App/ViewModels/Strategies/WizardLegSlot.h"

#include "Norv/Base/NumberFormat.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;

WizardLegSlot::WizardLegSlot(QString key, QObject* parent) : ObservableObject(parent), m_key(std::move(key)) {}

void WizardLegSlot::SetSettings(AppSettingsViewModel* value) {
    if (m_settings == value) {
        return;
    }
    OnPropertyChanging(QStringLiteral("Settings"));
    m_settings = value;
    OnPropertyChanged(QStringLiteral("Settings"));
}

void WizardLegSlot::SetClearCommand(CommandBase* value) {
    if (m_clearCommand == value) {
        return;
    }
    OnPropertyChanging(QStringLiteral("ClearCommand"));
    m_clearCommand = value;
    OnPropertyChanged(QStringLiteral("ClearCommand"));
}

QList<QObject*> WizardLegSlot::EligibleAccountsList() const {
    QList<QObject*> list;
    list.reserve(m_eligibleAccounts.size());
    for (StrategyAccount* account : m_eligibleAccounts) {
        list.append(account);
    }
    return list;
}

void WizardLegSlot::SetEligibleAccountsList(const QList<QObject*>& value) {
    QList<StrategyAccount*> accounts;
    for (QObject* object : value) {
        if (auto* account = qobject_cast<StrategyAccount*>(object)) {
            accounts.append(account);
        }
    }
    SetEligibleAccounts(accounts);
}

void WizardLegSlot::SetAccount(StrategyAccount* value) {
    if (m_account == value) {
        return;
    }
    OnPropertyChanging(QStringLiteral("Account"));
    m_account = value;
    OnPropertyChanged(QStringLiteral("Account"));
    OnPropertyChanged(QStringLiteral("AccountId"));
    OnPropertyChanged(QStringLiteral("IsFilled"));
    OnPropertyChanged(QStringLiteral("IsEmpty"));
}

void WizardLegSlot::SetLot(const Decimal& value) {
    const Decimal capped = value > LotCap() ? LotCap() : value;
    // Numeric equality: 0.4 and 0.40 are the same lot.
    if (m_lot == capped) {
        return;
    }
    OnPropertyChanging(QStringLiteral("Lot"));
    m_lot = capped;
    OnPropertyChanged(QStringLiteral("Lot"));
    OnPropertyChanged(QStringLiteral("LotText"));
    OnPropertyChanged(QStringLiteral("IsLotWithinLimit"));
}

void WizardLegSlot::SetLotValueText(const QString& value) {
    if (const auto parsed = Decimal::TryParse(value.toStdString())) {
        SetLot(*parsed);
    }
}

QString WizardLegSlot::FormatLot(const Decimal& lot) {
    // Two decimals at least, and every further one the lot holds: the text is the lot sent.
    return QString::fromStdString(Norv::Base::FormatNumber(lot, "0.00##########################"));
}

bool WizardLegSlot::IsWholeHundredths(const Decimal& lot) {
    return Decimal::Round(lot, 2, Norv::Base::MidpointRounding::AwayFromZero) == lot;
}

QString WizardLegSlot::LotText() const { return FormatLot(m_lot); }

void WizardLegSlot::SetLotText(const QString& value) {
    if (value.isNull()) {
        return;
    }
    const auto parsed = Decimal::TryParseFloat(value.toStdString());
    // The box takes two decimals; a finer lot would be shown rounded and then refused at the broker.
    if (!parsed || !IsWholeHundredths(*parsed)) {
        return;
    }
    const bool wasAtCap = m_lot == LotCap();
    SetLot(*parsed);
    // The lot did not move, so nothing was announced; the box must show the cap again.
    if (wasAtCap && *parsed > LotCap()) {
        OnPropertyChanged(QStringLiteral("LotText"));
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
