#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/Core/AccountId.h"

#include <algorithm>

// The instance screen: the pre-trade checks the engine's entry guards report.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

const std::vector<std::string>& StrategyInstanceViewModel::EngineGuardIds() {
    static const std::vector<std::string> ids{"active-set", "cooldown", "allowed-hours",
                                              "direction", "basis-range", "market-protection"};
    return ids;
}

QString StrategyInstanceViewModel::GuardLabelKey(const std::string& guardId) {
    // "basis-range" → "PcLabelBasisRange"
    QString key = QStringLiteral("PcLabel");
    bool upper = true;
    for (const char c : guardId) {
        if (c == '-' || c == '_') {
            upper = true;
            continue;
        }
        key += upper ? QChar(c).toUpper() : QChar(c);
        upper = false;
    }
    return key;
}

void StrategyInstanceViewModel::TakePendingReport() {
    // Off screen, the report stays pending (and no other is posted) until the view is back.
    if (!m_onScreen) return;
    std::optional<Engine::Deciders::EntryGuardSnapshot> report;
    {
        std::lock_guard lock(m_shared->Mutex);
        report.swap(m_shared->PendingReport);
    }
    if (report) OnGuardReport(*report);
}

// ---- Pre-trade checks

void StrategyInstanceViewModel::BuildRows() {
    // One quote card per leg account, in the instance's order: A, B, then C for any further one.
    QList<QObject*> quotes;
    const auto& accounts = m_row->Accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Services::StrategyAccount* account = accounts[i];
        const LegRole role = i == 0 ? LegRole::LegA : i == 1 ? LegRole::LegB : LegRole::LegC;
        QuoteRow::Account identity{account->AccountId(), account->Login().value_or(QString()), account->Server(),
                                   account->BrokerName(), account->ColorHex()};
        auto* quote = new QuoteRow(role, identity, m_digits, this, m_settings.data());
        quote->SetStaleAfter(m_staleQuoteAge);
        quotes.append(quote);
    }
    m_quotes->Reset(quotes);
    if (accounts.size() == 2) {
        m_manualEntry = new ManualEntryPanel(
            m_settings, [this](Engine::HedgingDirection direction) { return OpenManualAsync(direction); },
            [this] { return CanManualEntryOpen(); }, this);
    }
    // Nothing is known before the engine's first report: every check waits.
    QList<QObject*> checks;
    m_preCheckIds.clear();
    for (const auto& id : EngineGuardIds()) {
        auto* item = new Strategies::PreCheckItem(m_settings, Strategies::PreCheckState::Wait, this);
        item->SetLabel(m_settings->Translate(GuardLabelKey(id)));
        checks.append(item);
        m_preCheckIds.push_back(id);
    }
    m_preChecks->Reset(checks);
}

void StrategyInstanceViewModel::OnGuardReport(const Engine::Deciders::EntryGuardSnapshot& snapshot) {
    if (snapshot.InstanceId != m_instanceId || !snapshot.Evaluations) return;
    m_lastReport = snapshot;
    ApplyGuardReport(snapshot);
}

void StrategyInstanceViewModel::ApplyGuardReport(const Engine::Deciders::EntryGuardSnapshot& snapshot) {
    const int before = m_preChecks->Count();
    const auto& evaluations = *snapshot.Evaluations;
    for (std::size_t place = 0; place < evaluations.size(); ++place) {
        const auto& evaluation = evaluations[place];
        const int index = static_cast<int>(place);
        int found = -1;
        for (int i = index; i < static_cast<int>(m_preCheckIds.size()); ++i) {
            if (m_preCheckIds[static_cast<std::size_t>(i)] == evaluation.GuardId) {
                found = i;
                break;
            }
        }
        Strategies::PreCheckItem* item = nullptr;
        if (found < 0) {
            item = new Strategies::PreCheckItem(m_settings, Strategies::PreCheckState::Wait, this);
            m_preChecks->Insert(index, item);
            m_preCheckIds.insert(m_preCheckIds.begin() + index, evaluation.GuardId);
        } else {
            item = static_cast<Strategies::PreCheckItem*>(m_preChecks->At(found));
            if (found != index) {
                // Moved to the report's place; the row object stays.
                m_preChecks->RemoveAt(found);
                m_preChecks->Insert(index, item);
                m_preCheckIds.erase(m_preCheckIds.begin() + found);
                m_preCheckIds.insert(m_preCheckIds.begin() + index, evaluation.GuardId);
            }
        }
        item->SetLabel(m_settings->Translate(GuardLabelKey(evaluation.GuardId)));
        item->SetState(Strategies::PreCheckItem::StateFromGuardStatus(static_cast<int>(evaluation.State)));
        item->SetCurrentValueText(Utf8(evaluation.CurrentValueText));
        item->SetThresholdText(Utf8(evaluation.ThresholdText));
    }
    // Guards the report no longer names.
    while (m_preChecks->Count() > static_cast<int>(evaluations.size())) {
        const int last = m_preChecks->Count() - 1;
        QObject* gone = m_preChecks->At(last);
        m_preChecks->RemoveAt(last);
        m_preCheckIds.pop_back();
        gone->deleteLater();
    }
    if (m_preChecks->Count() != before) Raise({"PreChecksCountText"});
    ApplyOpenSetCheck();
}

void StrategyInstanceViewModel::OpenLegsChanged() {
    Raise({"OpenLegsText", "HoldsOpenLegs", "ShowStateCols", "ShowPositionsPanel", "PanelTitle"});
    ApplyOpenSetCheck();
    RefreshManualEntryAvailability();
}

void StrategyInstanceViewModel::ApplyOpenSetCheck() {
    static const std::string ActiveSetGuard = "active-set";
    const auto found = std::find(m_preCheckIds.begin(), m_preCheckIds.end(), ActiveSetGuard);
    if (found == m_preCheckIds.end()) return;
    auto* item = static_cast<Strategies::PreCheckItem*>(m_preChecks->At(static_cast<int>(found - m_preCheckIds.begin())));
    if (m_openLegs > 0) {
        // The legs this screen holds open are an active set, whatever the engine last reported
        // (a report from before the set, or none while an account is lost).
        item->SetState(Strategies::PreCheckState::Fail);
        item->SetCurrentValueText(QStringLiteral("active"));
        item->SetThresholdText(QStringLiteral("must be none"));
        return;
    }
    if (m_lastReport && m_lastReport->Evaluations) {
        for (const auto& evaluation : *m_lastReport->Evaluations) {
            if (evaluation.GuardId != ActiveSetGuard) continue;
            item->SetState(Strategies::PreCheckItem::StateFromGuardStatus(static_cast<int>(evaluation.State)));
            item->SetCurrentValueText(Utf8(evaluation.CurrentValueText));
            item->SetThresholdText(Utf8(evaluation.ThresholdText));
            return;
        }
    }
    item->SetState(Strategies::PreCheckState::Wait);
    item->SetCurrentValueText(QString());
    item->SetThresholdText(QString());
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
