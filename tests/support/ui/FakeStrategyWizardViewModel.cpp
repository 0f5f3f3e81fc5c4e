#include "Norv/Testing/Ui/FakeStrategyWizardViewModel.h"

#include "Norv/Testing/Ui/FakeFailureProtectionForm.h"
#include "Norv/Testing/Ui/FakeWizardLegSlot.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"

#include <QHash>

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::RelayCommand;

FakeStrategyWizardViewModel::FakeStrategyWizardViewModel(QObject* parent) : QObject(parent) {
    auto* clear = new RelayCommand(
        [this](const QVariant& parameter) {
            const QString key = parameter.toString();
            QObject* leg = key == u"A" ? m_LegA : key == u"B" ? m_LegB : key == u"C" ? m_LegC : nullptr;
            if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
                row->SetAccount(nullptr);
            }
        },
        {}, this);
    QObject* legs[3] = {};
    const char* keys[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        auto* row = new FakeWizardLegSlot(this);
        row->SetKey(QString::fromLatin1(keys[i]));
        row->SetClearCommand(clear);
        legs[i] = row;
    }
    m_LegA = legs[0];
    m_LegB = legs[1];
    m_LegC = legs[2];
    for (QObject* leg : {m_LegA, m_LegB}) {
        connect(static_cast<FakeWizardLegSlot*>(leg), &FakeWizardLegSlot::AccountChanged, this,
                [this] { RefreshReservedIds(false); });
    }
    m_ToggleLegCCommand = new RelayCommand([this] { SetUseLegC(!m_UseLegC); }, {}, this);
    // Made with the wizard and never replaced, as the real forms and trigger list are.
    m_OpenFailureProtection = new FakeFailureProtectionForm(this);
    m_EntryQualityFailureProtection = new FakeFailureProtectionForm(this);
    m_CloseFailureProtection = new FakeFailureProtectionForm(this);
    m_BackupTriggerEvents = new Norv::Vorerev::App::Controls::KeyList(this);
}

void FakeStrategyWizardViewModel::SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
    disconnect(m_languageConnection);
    m_Settings = value;
    if (value) {
        m_languageConnection =
            connect(value, &Norv::Vorerev::App::AppSettingsViewModel::LanguageChanged, this, [this] {
                emit ExecutionModeTextChanged();
                emit ExecutionCadenceTextChanged();
                emit EntryBandTextChanged();
                emit EntryQualityGuardSummaryTextChanged();
                emit PreviewSummaryChanged();
                emit PreviewRunChanged();
                emit ExitPolicyLabelChanged();
                emit AuditProductLineChanged();
                emit AuditMarginLineChanged();
                emit reviewBlockingLinesChanged();
            });
    }
    for (QObject* leg : {m_LegA, m_LegB, m_LegC}) {
        if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
            row->SetSettings(value);
        }
    }
}

void FakeStrategyWizardViewModel::setTexts(const QVariantMap& texts) {
    using Setter = void (FakeStrategyWizardViewModel::*)(const QString&);
    static const QHash<QString, Setter> setters{
        {QStringLiteral("Product"), &FakeStrategyWizardViewModel::SetProduct},
        {QStringLiteral("LegALotText"), &FakeStrategyWizardViewModel::SetLegALotText},
        {QStringLiteral("LegBLotText"), &FakeStrategyWizardViewModel::SetLegBLotText},
        {QStringLiteral("LegCLotText"), &FakeStrategyWizardViewModel::SetLegCLotText},
        {QStringLiteral("DirectionLabel"), &FakeStrategyWizardViewModel::SetDirectionLabel},
        {QStringLiteral("ExecutionModeText"), &FakeStrategyWizardViewModel::SetExecutionModeText},
        {QStringLiteral("ExecutionCadenceText"), &FakeStrategyWizardViewModel::SetExecutionCadenceText},
        {QStringLiteral("EntryBandText"), &FakeStrategyWizardViewModel::SetEntryBandText},
        {QStringLiteral("ExitPolicyLabel"), &FakeStrategyWizardViewModel::SetExitPolicyLabel},
        {QStringLiteral("EntryQualityGuardSummaryText"), &FakeStrategyWizardViewModel::SetEntryQualityGuardSummaryText},
        {QStringLiteral("AuditProductLine"), &FakeStrategyWizardViewModel::SetAuditProductLine},
        {QStringLiteral("AuditMarginLine"), &FakeStrategyWizardViewModel::SetAuditMarginLine},
        {QStringLiteral("PreviewSummary"), &FakeStrategyWizardViewModel::SetPreviewSummary},
        {QStringLiteral("PreviewRun"), &FakeStrategyWizardViewModel::SetPreviewRun},
    };
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        const auto setter = setters.constFind(it.key());
        if (setter == setters.constEnd()) {
            qWarning("FakeStrategyWizardViewModel: no text %s", qPrintable(it.key()));
            continue;
        }
        (this->**setter)(it.value().toString());
    }
}

int FakeStrategyWizardViewModel::LocalToUtcHour(int hour) const {
    const int utc = (hour - m_utcOffsetHours) % 24;
    return utc < 0 ? utc + 24 : utc;
}

void FakeStrategyWizardViewModel::setCatalogName(const QString& value) {
    if (catalogName() == value) {
        return;
    }
    m_Catalog = QVariantMap{{QStringLiteral("Id"), QStringLiteral("hedging")}, {QStringLiteral("Name"), value}};
    emit catalogNameChanged();
    emit CatalogChanged();
}

void FakeStrategyWizardViewModel::SetEligibleAccounts(const QList<QObject*>& accounts) {
    for (QObject* leg : {m_LegA, m_LegB, m_LegC}) {
        if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
            row->SetEligibleAccounts(accounts);
        }
    }
}

QObject* FakeStrategyWizardViewModel::makeAccount(const QVariantMap& values) {
    auto* account = new Norv::Vorerev::App::Services::StrategyAccount(this);
    account->SetAccountId(values.value(QStringLiteral("accountId")).toString());
    if (values.contains(QStringLiteral("login"))) {
        account->SetLogin(values.value(QStringLiteral("login")).toString());
    }
    account->SetBrokerName(values.value(QStringLiteral("broker")).toString());
    account->SetServer(values.value(QStringLiteral("server")).toString());
    account->SetPlatform(values.value(QStringLiteral("platform"), QStringLiteral("mt4")).toString());
    account->SetColorHex(values.value(QStringLiteral("color"), QStringLiteral("#2563EB")).toString());
    return account;
}

void FakeStrategyWizardViewModel::RefreshReservedIds(bool always) {
    auto* c = qobject_cast<FakeWizardLegSlot*>(m_LegC);
    if (!c) {
        return;
    }
    QStringList ids;
    for (QObject* leg : {m_LegA, m_LegB}) {
        const auto* row = qobject_cast<FakeWizardLegSlot*>(leg);
        const QString id = row ? row->AccountId() : QString();
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
    }
    if (ids != m_LegCDisabledAccountIds) {
        SetLegCDisabledAccountIds(ids);
        c->SetDisabledAccountIds(ids);
    } else if (!always) {
        return;
    }
    if (m_UseLegC && c->Account() && ids.contains(c->AccountId())) {
        c->SetAccount(nullptr);
    }
}

} // namespace Norv::Testing::Ui
