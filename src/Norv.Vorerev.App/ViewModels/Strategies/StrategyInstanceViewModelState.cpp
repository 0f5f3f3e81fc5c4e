/*
 * Turns the run's state, configuration and figures into the flags and texts of the instance
 * screen. The state comes from the engine host while it runs this instance and otherwise from
 * m_row, and EffectiveStateMapping makes that choice for the state flags and labels. Identity,
 * times and profit figures are read from the row, and each getter has a fallback for when there is
 * no row. The getters work out their answer on every call, so code that changes a field has to
 * raise the names of the texts built on it, as SetProfitCurrency and SetForceCloseArmed do.
 */
#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Vorerev/App/CountTexts.h"
#include "Norv/Vorerev/App/LanguageTable.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"

#include <QHash>

#include <algorithm>

// The instance screen: its state, identity, configuration and figure texts.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

namespace {

// The sub-status texts the engine and the row service write, and the language key of each.
const QHash<QString, QString>& SubLabelKeys() {
    // Built once, on the first call. It holds language keys and no translated text, so it stays
    // right when the user changes the language.
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> map{
            {QStringLiteral("Configuring"), QStringLiteral("InSubInitializing")},
            {QStringLiteral("Ready"), QStringLiteral("InSubInitializing")},
            {QStringLiteral("Initializing"), QStringLiteral("InSubInitializing")},
            {StrategyInstanceStateMapper::StartingLabel, QStringLiteral("InSubInitializing")},
            {QStringLiteral("WaitingEntry"), QStringLiteral("InSubPreTrade")},
            {QStringLiteral("Cooldown"), QStringLiteral("InSubCoolingDown")},
            {QStringLiteral("Paused"), QStringLiteral("InSubPaused")},
            {QStringLiteral("Opening"), QStringLiteral("InSubOpeningLegs")},
            {QStringLiteral("Hedging"), QStringLiteral("InSubOpen")},
            {QStringLiteral("Closing"), QStringLiteral("InSubClosingLegs")},
            {QStringLiteral("Stopping"), QStringLiteral("InSubStoppingWindingDown")},
            {QStringLiteral("Finished"), QStringLiteral("InSubFinished")},
            {QStringLiteral("Failed"), QStringLiteral("InSubFailed")},
            {QStringLiteral("Interrupted"), QStringLiteral("InSubInterrupted")},
            {QStringLiteral("Cancelled"), QStringLiteral("InSubCancelled")},
            {StrategyInstanceStateMapper::ParkedOpenLegsLabel, QStringLiteral("InOpenPositions")},
            {StrategyInstanceStateMapper::NoPositionLabel, QStringLiteral("IxNoPositionOpened")},
        };
        // The English texts of the sub-status and stop-reason keys stand for their keys.
        const LanguageTable& table = LanguageTable::Instance();
        for (int row = 0; row < table.Count(); ++row) {
            const QString& key = table.Key(row);
            if (key.startsWith(QStringLiteral("InSub")) || key.startsWith(QStringLiteral("InStopReason"))) {
                // Entries already in the map win. A table row whose English text were "Paused"
                // would not displace InSubPaused, and of two rows with the same English the
                // earlier one keeps the text.
                if (!map.contains(table.English(row))) map.insert(table.English(row), key);
            }
        }
        return map;
    }();
    return keys;
}

} // namespace

// ---- State

bool StrategyInstanceViewModel::IsHosted() const {
    // False both without a host and when the host is running some other instance.
    const auto host = m_session->StrategyHost();
    if (!host) return false;
    const auto info = host->CurrentInstanceInfo();  // no lock
    return info && info->InstanceId == m_instanceId;
}

// The order of preference is a row that needs attention, then the host's live status, then the
// row's stored state, and Ended when there is no row.
StrategyInstanceStateMapping StrategyInstanceViewModel::EffectiveStateMapping() const {
    // A row that needs the user (open legs no close settled, a refused close) reads so here as on
    // its card and in the console, whatever the engine's own status says.
    const bool rowNeedsAttention = m_row && m_row->State() == StrategyInstanceState::NeedsAttention;
    // For a row that needs attention the host is not even asked. A host that runs another
    // instance, or has no status yet, falls through to the row.
    if (const auto host = rowNeedsAttention ? nullptr : m_session->StrategyHost()) {
        const auto info = host->CurrentInstanceInfo();
        if (info && info->InstanceId == m_instanceId) {
            if (const auto status = host->CurrentStatus()) return StrategyInstanceStateMapper::Map(*status);
        }
    }
    StrategyInstanceStateMapping mapping;
    // Without a row only the state is set; the label and the other flags keep their defaults.
    if (!m_row) {
        mapping.State = StrategyInstanceState::Ended;
        return mapping;
    }
    mapping.State = m_row->State();
    mapping.Label = m_row->SubLabel();
    mapping.IsPaused = m_row->IsPaused();
    mapping.IsParked = m_row->IsParked();
    mapping.NeedsAttention = m_row->NeedsAttention();
    mapping.IsEndedRecoverable = m_row->IsEndedRecoverable();
    return mapping;
}

// Unlike EffectiveStateMapping, this does not let a row that needs attention override the host.
// The two can therefore differ: the mapping may say NeedsAttention while this returns the engine's
// running status.
StrategyInstanceStatus StrategyInstanceViewModel::EffectiveStatus() const {
    if (const auto host = m_session->StrategyHost()) {
        const auto info = host->CurrentInstanceInfo();
        if (info && info->InstanceId == m_instanceId) {
            if (const auto status = host->CurrentStatus()) return *status;
        }
    }
    return m_row ? m_row->DetailedStatus() : StrategyInstanceStatus::Finished;
}

bool StrategyInstanceViewModel::IsWaiting() const { return EffectiveStateMapping().State == StrategyInstanceState::Waiting; }
bool StrategyInstanceViewModel::IsHedging() const { return EffectiveStateMapping().State == StrategyInstanceState::Hedging; }
// NeedsAttention counts as active, though it is neither waiting nor hedging. Code that tests only
// those two misses it.
bool StrategyInstanceViewModel::IsActive() const { return EffectiveStateMapping().State != StrategyInstanceState::Ended; }
bool StrategyInstanceViewModel::IsEnded() const { return EffectiveStateMapping().State == StrategyInstanceState::Ended; }
bool StrategyInstanceViewModel::IsPaused() const { return EffectiveStateMapping().IsPaused; }

// The Ended case breaks out to the last return instead of using a default, so a compiler that
// warns about unhandled enum values can point out a newly added state.
BadgeKind StrategyInstanceViewModel::StateKind() const {
    switch (EffectiveStateMapping().State) {
    case StrategyInstanceState::Waiting: return BadgeKind::Waiting;
    case StrategyInstanceState::Hedging: return BadgeKind::Hedging;
    case StrategyInstanceState::NeedsAttention: return BadgeKind::Failed;
    case StrategyInstanceState::Ended: break;
    }
    return BadgeKind::Ended;
}

QString StrategyInstanceViewModel::LocalizedStatePrefix() const {
    const char* key = StateLabelKey(EffectiveStateMapping().State);
    return *key == '\0' ? QString() : Tr(key);
}

// Takes the untranslated text and returns it in the user's language, so "Hedging" is looked up as
// InSubOpen. A text with no key comes back unchanged, which lets free wording from the engine
// still reach the screen.
QString StrategyInstanceViewModel::LocalizeStatusSubLabel(const QString& subLabel) const {
    // The mapper's text for a set left to the user carries the state word the badge already
    // shows, and it cannot see the legs: "un-hedged" only while exactly one leg is open.
    if (subLabel == StrategyInstanceStateMapper::ManualInterventionLabel) {
        return Tr(m_openLegs == 1 ? "InSubUnhedgedCloseAtBroker" : "InSubLeftOpenCloseAtBroker");
    }
    const auto& keys = SubLabelKeys();
    const auto found = keys.constFind(subLabel.trimmed());
    if (found == keys.constEnd()) return subLabel;
    return m_settings->Translate(*found);
}

// Joins the state word and the sub-status through a translated template, so each language decides
// their order and punctuation. A blank sub-status leaves the state word alone.
QString StrategyInstanceViewModel::StateLabel() const {
    const auto mapping = EffectiveStateMapping();
    const QString prefix = LocalizedStatePrefix();
    if (IsBlank(mapping.Label)) return prefix;
    const QByteArray a = prefix.toUtf8();
    const QByteArray b = LocalizeStatusSubLabel(mapping.Label).toUtf8();
    return FormatKey("InStateLabelFmt", {std::string(a.constData(), a.size()), std::string(b.constData(), b.size())},
                     true);
}

// Any state but Ended shows the columns. An ended run keeps them while legs are open or orphaned,
// or while it can still be recovered.
bool StrategyInstanceViewModel::ShowStateCols() const {
    const auto mapping = EffectiveStateMapping();
    if (mapping.State != StrategyInstanceState::Ended || m_hasOrphanLegs || m_openLegs > 0) return true;
    return mapping.IsEndedRecoverable;
}

// Stricter than ShowStateCols: a run that is waiting with no legs shows the state columns but not
// this panel, unless its mapping is parked with legs or marked recoverable.
bool StrategyInstanceViewModel::ShowPositionsPanel() const {
    const auto mapping = EffectiveStateMapping();
    // Open legs stay in view whatever the run's state says (a pause while an account is lost).
    // A parked row the service found flat has no legs to list.
    const bool parkedWithLegs = mapping.IsParked && mapping.Label != StrategyInstanceStateMapper::NoPositionLabel;
    if (mapping.State == StrategyInstanceState::Hedging || m_hasOrphanLegs || parkedWithLegs || m_openLegs > 0) {
        return true;
    }
    return mapping.IsEndedRecoverable;
}

// Every state other than Waiting takes the hedging title, an ended run included.
QString StrategyInstanceViewModel::PanelTitle() const {
    // Legs still open (paused with the set open) are watched for their exit, not for a signal.
    return Tr(IsWaiting() && m_openLegs == 0 ? "InPanelTitleWaiting" : "InPanelTitleHedging");
}

// ---- Identity and times

QString StrategyInstanceViewModel::StrategyName() const {
    // A type without a translation shows its raw code, so the name is not left blank.
    if (!m_row) return {};
    const QString translated = m_settings->TranslateStrategyTypeName(m_row->TypeCode());
    return translated.isEmpty() ? m_row->TypeCode() : translated;
}
QString StrategyInstanceViewModel::Label() const { return m_row ? m_row->Label() : QString(); }
QString StrategyInstanceViewModel::Id() const { return m_row ? m_row->Id() : QString(); }
QString StrategyInstanceViewModel::BrokerLine() const { return m_row ? m_row->BrokerLine() : QString(); }
bool StrategyInstanceViewModel::HasBrokerLine() const { return m_row && !m_row->BrokerLine().isEmpty(); }
QString StrategyInstanceViewModel::Symbol() const { return m_row ? m_row->Symbol() : QString(); }
QString StrategyInstanceViewModel::CreatedAt() const { return m_row ? m_row->StartedAt() : QString(); }
QString StrategyInstanceViewModel::EndedAt() const {
    return m_row && m_row->EndedAt() ? *m_row->EndedAt() : QString();
}
QList<QObject*> StrategyInstanceViewModel::Accounts() const { return m_row ? m_row->AccountObjects() : QList<QObject*>(); }

// Nothing is put between prefix and time, so any space or colon has to be part of the translated
// prefix.
QString StrategyInstanceViewModel::TimestampLabel() const {
    if (IsEnded()) return Tr("InEndedPrefix") + EndedAt();
    return Tr("InStartedPrefix") + CreatedAt();
}

// Shows the two largest units, the smaller padded to two digits: 3725 seconds give "1h 02m", 125
// give "2m 05s" and 45 give "45s". Hours are not turned into days, so 90000 seconds read "25h
// 00m". A negative span counts as zero.
QString StrategyInstanceViewModel::FormatLiveRuntime(TimeSpan elapsed) {
    const std::int64_t total = std::max<std::int64_t>(0, static_cast<std::int64_t>(elapsed.TotalSeconds()));
    const std::int64_t hours = total / 3600;
    // The whole run in minutes, not the rest after the hours, hence the remainder taken when hours
    // are shown.
    const std::int64_t minutes = total / 60;
    if (hours >= 1) return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    if (minutes >= 1) return QStringLiteral("%1m %2s").arg(minutes).arg(total % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1s").arg(total);
}

// Goes by the row's own state and not the host's: an ended row gives its stored text, any other is
// timed from its start to now. A start time ahead of the clock reads "0s".
QString StrategyInstanceViewModel::Runtime() const {
    if (!m_row) return {};
    if (m_row->State() == StrategyInstanceState::Ended) return m_row->Runtime();
    return FormatLiveRuntime(m_time->GetUtcNow() - m_row->StartedAtUtc());
}

// Reads the row's sub-status without checking that the run has ended, so callers should use it for
// ended runs.
QString StrategyInstanceViewModel::EndReason() const {
    if (!m_row || IsBlank(m_row->SubLabel())) return {};
    return LocalizeStatusSubLabel(m_row->SubLabel());
}

QString StrategyInstanceViewModel::EndedChipText() const {
    const QString reason = EndReason();
    if (IsBlank(reason)) return Tr("IxFilterEnded");
    const QByteArray utf8 = reason.toUtf8();
    return FormatKey("InEndedChipFmt", {std::string(utf8.constData(), utf8.size())}, true);
}

// ---- Configuration texts

QString StrategyInstanceViewModel::ModePill() const { return Tr(m_autoExecute ? "InModePillAuto" : "InModePillManual"); }
QString StrategyInstanceViewModel::ModeText() const { return Tr(m_autoExecute ? "InModeAuto" : "InModeManual"); }

namespace {
// A missing unit falls back to "points". The Chinese unit follows the number directly, as in "3点",
// while others get a space, as in "3 points".
QString WithUnit(const QString& number, const QString& unitText) {
    QString unit = unitText.trimmed();
    if (unit.isEmpty()) unit = QStringLiteral("points");
    if (unit == QStringLiteral("点")) return number + unit;
    return number + QLatin1Char(' ') + unit;
}
} // namespace

// A band from 1.5 to 3 reads "1.5–3" plus the unit; when both ends are equal, the single figure
// stands alone.
QString StrategyInstanceViewModel::EntryBandText() const {
    QString band = Number(m_bandMin, "0.#");
    if (m_bandMin != m_bandMax) band = band + QStringLiteral("–") + Number(m_bandMax, "0.#");
    else band = Number(m_bandMax, "0.#");
    return WithUnit(band, Tr("InPointUnit"));
}

// The holding time and profit amount are copied even when their switches are off, so a reader must
// look at the enabled flags before using them.
Controls::ExitRule StrategyInstanceViewModel::ExitRule() const {
    Controls::ExitRule rule;
    rule.Manual = !m_automaticClose;
    rule.HoldingEnabled = m_holdingEnabled;
    rule.HoldingSeconds = m_holdingSeconds;
    rule.ProfitEnabled = m_profitEnabled;
    rule.ProfitAmount = m_profitTarget;
    rule.Currency = m_profitCurrency;
    return rule;
}

QString StrategyInstanceViewModel::ExitText() const {
    if (!m_automaticClose) return Tr("InExitManual");
    return Controls::ExitRuleSummary(ExitRule(), [this](const QString& key) { return m_settings->Translate(key); });
}

// Manual closing has its own pill text and is answered first; otherwise the whole rule summary
// from ExitText is placed inside the pill's template.
QString StrategyInstanceViewModel::ExitTargetPill() const {
    if (!m_automaticClose) return Tr("InExitManualPill");
    const QByteArray rule = ExitText().toUtf8();
    return FormatKey("InExitRulePillFmt", {std::string(rule.constData(), rule.size())}, false);
}

// The currency reaches both texts through ExitRule, and the pill contains ExitText, so both names
// are raised together.
void StrategyInstanceViewModel::SetProfitCurrency(const QString& code) {
    if (m_profitCurrency == code) return;
    m_profitCurrency = code;
    Raise({"ExitText", "ExitTargetPill"});
}

QString StrategyInstanceViewModel::AutoBannerText() const {
    const QByteArray band = EntryBandText().toUtf8();
    return FormatKey("InAutoBannerFmt", {std::string(band.constData(), band.size())}, false);
}

// Without a row the basis is shown as a zero Decimal, while the band still comes from the
// configuration.
QString StrategyInstanceViewModel::ManualWaitingText() const {
    const QByteArray band = EntryBandText().toUtf8();
    return FormatKey("InManualWaitingFmt",
                     {m_row ? m_row->EffectiveBasis() : Decimal(), std::string(band.constData(), band.size())}, false);
}

QString StrategyInstanceViewModel::LotAText() const { return Number(m_lotA, "F2"); }
QString StrategyInstanceViewModel::LotBText() const { return Number(m_lotB, "F2"); }

// ---- P&L

QString StrategyInstanceViewModel::PnlText() const { return m_row ? m_row->PnlText() : QString(); }
// A figure that is not known counts as zero here, so it is neither positive nor negative, just
// like a true zero.
bool StrategyInstanceViewModel::RealizedPnlIsPositive() const {
    return m_row && m_row->RealizedPnl().ValueOr(Decimal()) > Decimal();
}
bool StrategyInstanceViewModel::RealizedPnlIsNegative() const {
    return m_row && m_row->RealizedPnl().ValueOr(Decimal()).IsNegative();
}
QString StrategyInstanceViewModel::RealizedPnlText() const {
    if (!m_row) return {};
    return FigureFormat::Text(m_row->RealizedPnl(), [](const Decimal& value) {
        return StrategyInstanceItem::FormatPnl(value);
    });
}
// An unknown figure shows the dash, because a zero would read as a real result.
QString StrategyInstanceViewModel::FloatingPnlText() const {
    if (!m_row) return {};
    return m_row->IsFloatingPnlKnown() ? StrategyInstanceItem::FormatPnl(m_row->FloatingPnl()) : UnreadFigure;
}
QString StrategyInstanceViewModel::FloatingPnlSubLine() const {
    const QString line = Tr("InFloatingPnlPrefix") + QLatin1Char(' ') + FloatingPnlText();
    // Worked out from stale quotes: the line says how old the figure is.
    if (m_row && m_row->IsPnlStale() && !m_row->PnlAgeText().isEmpty()) {
        return line + QStringLiteral(" · ") + m_row->PnlAgeText();
    }
    return line;
}
// An unknown figure counts as present, so the view can show its dash; only a known zero, or no row
// at all, gives false.
bool StrategyInstanceViewModel::HasFloatingPnl() const {
    return m_row && (!m_row->IsFloatingPnlKnown() || !m_row->FloatingPnl().IsZero());
}
bool StrategyInstanceViewModel::PnlIsPositive() const { return m_row && m_row->PnlIsPositive(); }
bool StrategyInstanceViewModel::PnlIsNegative() const { return m_row && m_row->PnlIsNegative(); }
QString StrategyInstanceViewModel::FilledText() const { return m_row ? m_row->FilledText() : QString::number(0); }
int StrategyInstanceViewModel::Filled() const { return m_row ? m_row->Filled() : 0; }

QString StrategyInstanceViewModel::OpenLegsText() const {
    // Until the positions have been read, the placeholder takes the place of the number, so the
    // user does not see "0" for legs nobody has counted.
    if (!m_positionsRead.Rows()) return FormatKey("InOpenLegsCountFmt", {FigureFormat::NotRead.toStdString()}, true);
    // The key depends on the count, so wording can differ by number. The temporary from toLatin1
    // lives until the whole expression ends, which keeps the pointer valid during the FormatKey
    // call.
    return FormatKey(CountKey(u"InOpenLegsCountFmt", m_openLegs).toLatin1().constData(), {m_openLegs}, true);
}

QString StrategyInstanceViewModel::PositionsNetText() const {
    return FigureFormat::Money(m_positionsNet, FigureFormat::MoneySign::Signed);
}

namespace {
std::string NotReadText() { return FigureFormat::NotRead.toStdString(); }
} // namespace

QString StrategyInstanceViewModel::InstanceExecutionSetsCountText() const {
    if (!m_setsRead.Rows()) return FormatKey("TerminalSetsPillFmt", {NotReadText()}, true);
    const auto sets = m_executionSets->Count();
    return FormatKey(CountKey(u"TerminalSetsPillFmt", sets).toLatin1().constData(), {sets}, true);
}

// Counts legs over all listed sets: one set with two legs and one with a single leg give 3. The
// cast is unchecked, so the list must hold only ExecSetRow objects.
QString StrategyInstanceViewModel::InstanceExecutionOrdersCountText() const {
    if (!m_setsRead.Rows()) return FormatKey("TerminalOrdersPillFmt", {NotReadText()}, true);
    int legs = 0;
    for (QObject* object : m_executionSets->Rows()) {
        legs += static_cast<int>(static_cast<const Services::ExecSetRow*>(object)->Legs().size());
    }
    return FormatKey(CountKey(u"TerminalOrdersPillFmt", legs).toLatin1().constData(), {legs}, true);
}

QString StrategyInstanceViewModel::PastSetsCountText() const {
    // The callback ignores the read's value and counts m_pastSets; going through m_setsRead ties
    // the count to the state of that read.
    return FigureFormat::Number(m_setsRead.FigureOf([this](const SetsRead&) { return m_pastSets->Count(); }), "F0");
}

// ---- Force close texts

QString StrategyInstanceViewModel::ForceCloseButtonText() const {
    return Tr(m_forceCloseArmed ? "InForceCloseHedgeConfirm" : "InForceCloseHedge");
}

// The armed hint comes before the choice by closing mode, so a pending confirmation reads the same
// for automatic and manual runs.
QString StrategyInstanceViewModel::ForceCloseButtonHint() const {
    if (m_forceCloseArmed) return Tr("InForceCloseHedgeConfirmHint");
    return Tr(m_automaticClose ? "InForceCloseHedgeHint" : "InForceCloseHedgeManualHint");
}

// The button's text and hint both depend on this flag, so their names are raised with it; any
// further text built on the flag has to be added to the list. Setting the same value again raises
// nothing.
void StrategyInstanceViewModel::SetForceCloseArmed(bool value) {
    if (m_forceCloseArmed == value) return;
    m_forceCloseArmed = value;
    Raise({"ForceCloseArmed", "ForceCloseButtonText", "ForceCloseButtonHint"});
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
