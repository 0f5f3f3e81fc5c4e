/*
 * Keeps the state of one leg in the strategy wizard: its account, the accounts to choose from, its
 * lot and the text being typed for that lot. SetLotText() keeps the raw text apart from the lot;
 * CheckLotInput() judges it with LotIssueOf() and stores either the parsed lot or the one from
 * before the edit. EndLotInput() closes an edit that has no issue, and SetLot() closes any edit.
 * New broker limits run the same check again on a text still being typed.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardLegSlot.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Controls/TypedNumber.h"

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
    // Null entries and objects of another type are dropped, so the stored list can be shorter than
    // the one passed in.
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
    // Values derived from the account are announced along with it, as bindings to them would
    // otherwise keep the old state.
    OnPropertyChanged(QStringLiteral("AccountId"));
    OnPropertyChanged(QStringLiteral("IsFilled"));
    OnPropertyChanged(QStringLiteral("IsEmpty"));
}

void WizardLegSlot::SetLot(const Decimal& value) {
    // A lot set from outside ends any typing: the box shows the lot again.
    const bool wasTyping = m_lotInput.has_value();
    m_lotInput.reset();
    SetLotInputIssue(QString());
    const Decimal before = m_lot;
    StoreLot(value > LotCap() ? LotCap() : value);
    // StoreLot() is silent when the lot is unchanged, yet the box still shows typed text. With the
    // lot at 0.50 and half an entry in the box, setting 0.50 again has to raise LotText by itself.
    if (wasTyping && before == m_lot) {
        OnPropertyChanged(QStringLiteral("LotText"));
    }
}

void WizardLegSlot::StoreLot(const Decimal& value) {
    // Numeric equality: 0.4 and 0.40 are the same lot.
    if (m_lot == value) {
        return;
    }
    OnPropertyChanging(QStringLiteral("Lot"));
    m_lot = value;
    OnPropertyChanged(QStringLiteral("Lot"));
    OnPropertyChanged(QStringLiteral("LotText"));
    OnPropertyChanged(QStringLiteral("IsLotWithinLimit"));
}

void WizardLegSlot::SetLotValueText(const QString& value) {
    // Text that does not parse is ignored and leaves a running edit as it is.
    if (const auto parsed = Controls::TypedNumber::Parse(value)) {
        SetLot(*parsed);
    }
}

QString WizardLegSlot::FormatLot(const Decimal& lot) {
    // Two decimals at least, and every further one the lot holds: the text is the lot sent.
    return QString::fromStdString(Norv::Base::FormatNumber(lot, "0.00##########################"));
}

bool WizardLegSlot::IsWholeHundredths(const Decimal& lot) {
    // 0.25 rounds to itself and passes; 0.255 rounds to 0.26 and fails.
    return Decimal::Round(lot, 2, Norv::Base::MidpointRounding::AwayFromZero) == lot;
}

QString WizardLegSlot::LotText() const { return FormatLot(m_lot); }

void WizardLegSlot::SetLotText(const QString& value) {
    if (value.isNull()) {
        return;
    }
    // The fallback lot is noted at the first change of an edit, so later keystrokes cannot
    // overwrite it with a half-typed lot.
    if (!m_lotInput) {
        m_lotBeforeEdit = m_lot;
    }
    m_lotInput = value;
    CheckLotInput();
}

void WizardLegSlot::CheckLotInput() {
    if (!m_lotInput) {
        return;
    }
    // With 0.20 before the edit and hundredths as the step, "0.4" within the limits stores 0.4,
    // and going on to "0.415" falls back to 0.20. An empty issue is returned only for a number
    // that passed the checks, which is why the result of Parse is used below without a test.
    const QString issue = LotIssueOf(*m_lotInput);
    // The issue first: the box keeps a text that is no lot when the lot moves under it.
    SetLotInputIssue(issue);
    // A prefix taken on the way ("0.4" of "0.41") is not what was typed.
    StoreLot(issue.isEmpty() ? *Controls::TypedNumber::Parse(*m_lotInput) : m_lotBeforeEdit);
}

void WizardLegSlot::EndLotInput() {
    // A text with an issue stays in the box; a good one is replaced by the formatted lot, so "0.4"
    // turns into "0.40".
    if (!m_lotInput || !m_lotInputIssue.isEmpty()) {
        return;
    }
    m_lotInput.reset();
    OnPropertyChanged(QStringLiteral("LotText"));
}

void WizardLegSlot::SetBrokerLotLimits(const Decimal& volumeMax, const Decimal& volumeStep, const QString& broker,
                                       const QString& symbol) {
    if (volumeMax == m_brokerVolumeMax && volumeStep == m_brokerVolumeStep && broker == m_broker &&
        symbol == m_brokerSymbol) {
        return;
    }
    m_brokerVolumeMax = volumeMax;
    m_brokerVolumeStep = volumeStep;
    m_broker = broker;
    m_brokerSymbol = symbol;
    CheckLotInput();
}

void WizardLegSlot::SetLotInputIssue(const QString& value) { SetProperty(m_lotInputIssue, value, "LotInputIssue"); }

QString WizardLegSlot::Translate(const char* key, std::initializer_list<QString> args) const {
    QString text = m_settings ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromLatin1(key);
    int index = 0;
    for (const QString& arg : args) {
        text.replace(QStringLiteral("{%1}").arg(index++), arg);
    }
    return text;
}

QString WizardLegSlot::LotIssueOf(const QString& text) const {
    // The broker's maximum counts where it is below the strategy's.
    const bool brokerMax = m_brokerVolumeMax > Decimal() && m_brokerVolumeMax < LotCap();
    // A broker maximum of zero, or one not below the cap, leaves the cap in force.
    const Decimal maximum = brokerMax ? m_brokerVolumeMax : LotCap();
    const QString maximumText = FormatLot(maximum);
    const Controls::TypedNumber typed = Controls::TypedNumber::Read(text);
    switch (typed.Kind) {
    case Controls::TypedNumber::Form::Blank:
        return Translate("LegLotBlankFmt", {maximumText});
    case Controls::TypedNumber::Form::NotANumber:
        return Translate("LegLotNotNumberFmt", {maximumText});
    case Controls::TypedNumber::Form::TooLarge:
        break;
    case Controls::TypedNumber::Form::Number:
        // "0" and "-0" get the blank message, "-1" the not-a-number one.
        if (typed.Negative || *typed.Value <= Decimal()) {
            // A lot has no sign: "-0" and "-1" are no lots.
            return typed.Negative && *typed.Value != Decimal() ? Translate("LegLotNotNumberFmt", {maximumText})
                                                               : Translate("LegLotBlankFmt", {maximumText});
        }
        if (*typed.Value <= maximum) {
            // The finest lot is hundredths, or the broker's step where that is coarser.
            const Decimal hundredth = Decimal::FromParts(1, 0, 0, false, 2);
            // The broker's name is required since the step message quotes it.
            const bool brokerStep = m_brokerVolumeStep > hundredth && !m_broker.isEmpty();
            const Decimal step = brokerStep ? m_brokerVolumeStep : hundredth;
            // Counts the decimals the step needs: 0.1 gives 1, so 0.3 passes below, while 0.25
            // rounds to 0.3 and is refused.
            int places = 0;
            while (places < Decimal::MaxScale && Decimal::Round(step, places) != step) {
                ++places;
            }
            if (Decimal::Round(*typed.Value, places, Norv::Base::MidpointRounding::AwayFromZero) != *typed.Value) {
                return brokerStep ? Translate("LegLotBrokerStepFmt", {FormatLot(step), m_brokerSymbol, m_broker})
                                  : Translate("LegLotStepFmt", {FormatLot(step)});
            }
            return {};
        }
        break;
    }
    // Both TooLarge and a number above the maximum end here; the message names whichever limit was
    // in force.
    return brokerMax ? Translate("LegLotAboveBrokerMaxFmt", {maximumText, m_broker, m_brokerSymbol})
                     : Translate("LegLotAboveStrategyMaxFmt", {maximumText});
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
