#include "Norv/Testing/Ui/FakeStrategyWizardViewModel.h"

#include "Norv/Testing/Ui/FakeWizardLegSlot.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"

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
}

void FakeStrategyWizardViewModel::SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
    m_Settings = value;
    for (QObject* leg : {m_LegA, m_LegB, m_LegC}) {
        if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
            row->SetSettings(value);
        }
    }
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
