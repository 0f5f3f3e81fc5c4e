/*
 * Drives a step-by-step form that sets up a two-leg hedge, with an optional third leg, and starts
 * it. Setters store a value and raise the names that depend on it; leg edits arrive in
 * OnLegChanged, which moves the leg's platform subscriptions and refreshes the derived texts.
 * Platform callbacks post to the UI thread and test m_alive before touching the wizard. Review and
 * start both read the fields through SnapshotForm; StartAsync gives a copy to RunStart on a worker
 * and turns its outcome into texts. LoadConfiguration goes the other way, from a stored
 * configuration into the setters.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/RunRuleText.h"
#include "Norv/Vorerev/App/Controls/TypedNumber.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/Engine/Deciders/AccountEligibilityValidator.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidator.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"
#include "Norv/Vorerev/App/Services/Symbols/SymbolProductNormalizer.h"
#include "Norv/Vorerev/App/Controls/TimeRangePickerZone.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StepRailItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyCatalogDefaults.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/SymbolSpecCompareViewModel.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <stop_token>
#include <tuple>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::SymbolProductNormalizer;
using Norv::Vorerev::Platforms::Abstractions::PlatformConnectionState;
using Norv::Vorerev::Platforms::Abstractions::PlatformSymbolInfo;

namespace {

// Both bounds of the entry band are kept within minus 5000 to 5000, so a typed 6000 is stored as
// 5000. The negative value is also the lowest quality floor that CanLeave accepts while the guard
// is on.
const Decimal BandLimit{5000};
const Decimal ProfitLimit{100000};

// Expects low not to be above high. The lower test runs first, so with crossed limits a value
// under low would come back as low, although that is above high.
Decimal Clamp(const Decimal& value, const Decimal& low, const Decimal& high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Fixed(const Decimal& value, const char* format) { return FromUtf8(Norv::Base::FormatNumber(value, format)); }

// The fields write their value as invariant text; whatever reaches a setter is read as typed
// text is, so no text becomes another number here.
std::optional<Decimal> ParseDecimal(const QString& text) { return Controls::TypedNumber::Parse(text); }

// Holds text keys instead of texts, so that RebuildSteps can look them up again when the language
// changes.
struct StepEntry {
    WizardStepKind Kind;
    const char* LabelKey;
    const char* DescriptionKey;
};

// The order here is the order of the rail. RebuildSteps leaves out BackupLegC while leg C is off,
// so a step index is a position in the filtered list and not in this array: Review is 5 with leg C
// and 4 without. Review has to stay last, because Next starts the strategy on the last step.
constexpr std::array<StepEntry, 6> AllSteps{{
    {WizardStepKind::TradingAccounts, "WzRailVorerevAccountsLabel", "WzRailVorerevAccountsDesc"},
    {WizardStepKind::Entry, "WzRailEntryLabel", "WzRailEntryDesc"},
    {WizardStepKind::ExitSurvivor, "WzRailExitSurvivorLabel", "WzRailExitSurvivorDesc"},
    {WizardStepKind::RiskGuards, "WzRailRiskGuardsLabel", "WzRailRiskGuardsDesc"},
    {WizardStepKind::BackupLegC, "WzRailBackupCLabel", "WzRailBackupCDesc"},
    {WizardStepKind::Review, "WzRailReviewLabel", "WzRailReviewDesc"},
}};

// The deposit currency (empty while the broker has not said) and the free margin.
std::pair<QString, Decimal> CurrencyAndFreeMargin(const Platforms::Abstractions::BrokerAccountInfo& info) {
    return {info.BaseCurrencyKnown ? FromUtf8(info.FreeMargin.Ccy) : QString(), info.FreeMargin.Amount};
}

ConnState ConnOf(PlatformConnectionState state) {
    switch (state) {
    case PlatformConnectionState::Connected: return ConnState::Online;
    case PlatformConnectionState::Connecting:
    case PlatformConnectionState::Reconnecting: return ConnState::Connecting;
    // Any state not listed above shows as offline, which includes one added to the enum later.
    default: return ConnState::Offline;
    }
}

} // namespace

// The platform streams of one leg's account; dropped when the leg takes another account.
struct StrategyWizardViewModel::LegWatch {
    // Identifies the watch: it is found and erased by comparing this pointer. The slot belongs to
    // the wizard, not to the watch.
    WizardLegSlot* Leg = nullptr;
    std::vector<Norv::Base::Subscription> Subscriptions;
    // Stopped when the watch goes: a read still running then answers for an account the leg left.
    std::stop_source Reads;
    // True from the start of a figures read until its answer, so that a reconnect in between does
    // not begin a second read for the same watch.
    bool Reading = false;

    LegWatch() = default;
    // Not copyable, because copies of a stop source share one state: destroying a copy would stop
    // the reads of the watch it was copied from.
    LegWatch(const LegWatch&) = delete;
    LegWatch& operator=(const LegWatch&) = delete;
    ~LegWatch() { Reads.request_stop(); }
};

StrategyWizardViewModel::StrategyWizardViewModel(AppSettingsViewModel* settings, StrategyCatalogItem catalog,
                                                 std::shared_ptr<Services::IGlobalSession> session,
                                                 std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                                                 std::shared_ptr<IUiPost> uiPost, std::function<void()> cancelAction,
                                                 QTimeZone zone, QObject* parent)
    : ViewModelBase(parent), m_settings(settings), m_catalog(std::move(catalog)), m_session(std::move(session)),
      m_timeProvider(std::move(timeProvider)), m_uiPost(std::move(uiPost)), m_cancelAction(std::move(cancelAction)),
      m_zone(std::move(zone)) {
    // These four are required, as the code below translates through the settings and reads
    // accounts from the session. The cancel action may be empty; the cancel command tests it
    // before calling.
    if (m_settings == nullptr) throw Norv::Base::ArgumentNullException("settings");
    if (!m_session) throw Norv::Base::ArgumentNullException("session");
    if (!m_timeProvider) throw Norv::Base::ArgumentNullException("timeProvider");
    if (!m_uiPost) throw Norv::Base::ArgumentNullException("uiPost");

    m_steps = new RowListModel(StepRailItem::staticMetaObject, this);
    // The step index comes from the view as a variant. One that does not convert to a number
    // disables the command here and is ignored again in JumpTo.
    m_jumpToCommand = new RelayCommand([this](const QVariant& index) { JumpTo(index); },
                                       [this](const QVariant& index) {
                                           bool ok = false;
                                           const int value = index.toInt(&ok);
                                           return ok && !m_isStarting && CanJumpTo(value);
                                       },
                                       this);
    m_cancelCommand = new RelayCommand(
        std::function<void()>([this] {
            if (m_cancelAction && !m_isStarting) m_cancelAction();
        }),
        std::function<bool()>([this] { return !m_isStarting; }), this);
    m_backCommand = new RelayCommand(std::function<void()>([this] { Back(); }),
                                     std::function<bool()>([this] { return m_stepIndex > 0 && !m_isStarting; }), this);
    // Next stays enabled on the last step until a start has succeeded. A failed start leaves
    // m_hasStarted false, so the user can correct the form and press again.
    m_nextCommand = new RelayCommand(
        std::function<void()>([this] { Next(); }),
        std::function<bool()>([this] { return CanAdvance() && !m_isStarting && !(IsLastStep() && m_hasStarted); }),
        this);
    m_toggleLegCCommand = new RelayCommand(std::function<void()>([this] { SetUseLegC(!m_useLegC); }), {}, this);
    m_clearCommand = new RelayCommand([this](const QVariant& key) { Clear(key); }, {}, this);

    m_legA = new WizardLegSlot(QStringLiteral("A"), this);
    m_legB = new WizardLegSlot(QStringLiteral("B"), this);
    m_legC = new WizardLegSlot(QStringLiteral("C"), this);
    m_specCompare = new SymbolSpecCompareViewModel(m_settings, this);
    m_openFailure = new FailureProtectionFormViewModel(this);
    m_entryQualityFailure = new FailureProtectionFormViewModel(this);
    m_closeFailure = new FailureProtectionFormViewModel(this);
    m_triggerEvents = new Controls::KeyList(this);

    // The slots get their accounts before their PropertyChanged signals are connected below, so
    // this first fill does not run OnLegChanged on a half-built wizard.
    BuildEligibleAccounts();
    m_legA->SetTitle(Text("WzLegATitle"));
    m_legB->SetTitle(Text("WzLegBTitle"));
    m_legC->SetTitle(Text("WzLegCTitle"));
    for (WizardLegSlot* leg : {m_legA, m_legB, m_legC}) {
        leg->SetSettings(m_settings);
        leg->SetClearCommand(m_clearCommand);
        connect(leg, &ObservableObject::PropertyChanged, this, [this, leg](const QString& name) { OnLegChanged(leg, name); });
    }
    // Passes false because no leg has been given an account yet and there is nothing to clear.
    RefreshLegCDisabledAccountIds(false);
    BuildTriggerOptions();
    connect(m_triggerEvents, &Controls::KeyList::changed, this, [this] {
        // An empty choice blocks the start while leg C is on.
        if (m_useLegC) RefreshReviewChecks();
    });

    // The rebuilt rows carry an index, a kind and texts but no current, done or unlocked marks, so
    // RefreshStepStates has to follow.
    RebuildSteps();
    RefreshStepStates();
    ApplySpecCompare();

    connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, [this] { OnLanguageChanged(); });
}

StrategyWizardViewModel::~StrategyWizardViewModel() {
    *m_alive = false;
    // Dropping the watches here asks running reads to stop and releases the subscriptions while
    // the legs and the other members still exist. Posts already queued for the UI thread find
    // m_alive false and return.
    m_legWatches.clear();
}

// ---- References and commands

QVariant StrategyWizardViewModel::CatalogValue() const {
    QVariantMap map;
    map.insert(QStringLiteral("Id"), m_catalog.Id);
    map.insert(QStringLiteral("Name"), m_catalog.Name);
    map.insert(QStringLiteral("Tagline"), m_catalog.Tagline);
    map.insert(QStringLiteral("Description"), m_catalog.Description);
    map.insert(QStringLiteral("IconKey"), m_catalog.IconKey);
    map.insert(QStringLiteral("Horizon"), m_catalog.Horizon);
    map.insert(QStringLiteral("RiskTier"), m_catalog.RiskTier);
    map.insert(QStringLiteral("Legs"), m_catalog.Legs);
    map.insert(QStringLiteral("MinAccounts"), m_catalog.MinAccounts);
    map.insert(QStringLiteral("Available"), m_catalog.Available);
    return map;
}

CommandBase* StrategyWizardViewModel::JumpToCommand() const { return m_jumpToCommand; }
CommandBase* StrategyWizardViewModel::CancelCommand() const { return m_cancelCommand; }
CommandBase* StrategyWizardViewModel::BackCommand() const { return m_backCommand; }
CommandBase* StrategyWizardViewModel::NextCommand() const { return m_nextCommand; }
CommandBase* StrategyWizardViewModel::ToggleLegCCommand() const { return m_toggleLegCCommand; }

// ---- Texts

QString StrategyWizardViewModel::Text(const char* key) const { return m_settings->Translate(QString::fromLatin1(key)); }

// Fills a translated template in the user's culture. A template that does not fit its arguments is
// returned unfilled instead of throwing, so a faulty translation cannot break the reading of a
// property.
QString StrategyWizardViewModel::Format(const char* key, std::initializer_list<Norv::Base::FormatArg> args) const {
    const QString text = Text(key);
    // Kept in a named variable because the string_view passed below only points into it.
    const QByteArray format = text.toUtf8();
    try {
        return FromUtf8(Norv::Base::FormatComposite(
            std::string_view(format.constData(), static_cast<std::size_t>(format.size())),
            std::span<const Norv::Base::FormatArg>(args.begin(), args.size()), m_settings->Culture()));
    } catch (const Norv::Base::FormatException&) {
        return text;
    }
}

// Writes the unit after a number: "12.5" becomes "12.5 points", or "12.5点" without a space when
// the translated unit is that character. A blank translation falls back to "points".
QString StrategyWizardViewModel::AppendPointUnit(const QString& text) const {
    QString unit = Text("InPointUnit").trimmed();
    if (unit.isEmpty()) unit = QStringLiteral("points");
    if (unit == QStringLiteral("点")) return text + unit;
    return text + QLatin1Char(' ') + unit;
}

// ---- Steps and navigation

std::optional<WizardStepKind> StrategyWizardViewModel::CurrentStepKind() const {
    // An index outside the list gives no kind. IsStep then answers false, and CanAdvance finds no
    // step rule to apply.
    if (m_stepIndex < 0 || m_stepIndex >= m_stepRows.size()) return std::nullopt;
    return m_stepRows.at(m_stepIndex)->Kind();
}

bool StrategyWizardViewModel::IsStep(WizardStepKind kind) const {
    const auto current = CurrentStepKind();
    return current && *current == kind;
}

bool StrategyWizardViewModel::IsLastStep() const { return m_stepRows.size() == m_stepIndex + 1; }

QString StrategyWizardViewModel::NextLabel() const {
    if (IsLastStep()) return Text("WzSignAndStart");
    const int next = m_stepIndex + 1;
    const QString label = next >= 0 && next < m_stepRows.size() ? m_stepRows.at(next)->Label() : QString();
    return Text("WzNextPrefix") + label;
}

QString StrategyWizardViewModel::ProgressLabel() const {
    const bool inList = m_stepIndex >= 0 && m_stepIndex < m_stepRows.size();
    const QString label = inList ? m_stepRows.at(m_stepIndex)->Label() : QString();
    // The position is passed counted from one: index 2 in a list of six goes into the template as
    // 3 and 6.
    return Format("WzStepProgressTemplate", {m_stepIndex + 1, static_cast<int>(m_stepRows.size()), label.toStdString()});
}

// Tells whether a step's own values allow moving on. CanAdvance asks it for the step shown and
// CanJumpTo for the steps before a target, so the answer must depend on the kind passed in and not
// on the current index. Kinds without a case here can be left at any time.
bool StrategyWizardViewModel::CanLeave(WizardStepKind kind) const {
    switch (kind) {
    case WizardStepKind::TradingAccounts: {
        const auto legReady = [](const WizardLegSlot& leg) {
            return leg.IsFilled() && !leg.Symbol().isEmpty() && leg.IsLotWithinLimit();
        };
        if (!legReady(*m_legA) || !legReady(*m_legB)) return false;
        if (m_legA->AccountId() == m_legB->AccountId()) return false;
        if (m_useLegC) {
            if (!legReady(*m_legC)) return false;
            if (m_legC->AccountId() == m_legA->AccountId() || m_legC->AccountId() == m_legB->AccountId()) return false;
        }
        // A lot the broker would refuse is refused here, where it is set, not at the start.
        if (!LotBrokerIssues().isEmpty()) return false;
        return SameProduct();
    }
    case WizardStepKind::Entry:
        // Checked again although the accounts step already asks it: a platform update can clear a
        // leg's symbol after that step was passed.
        if (!SameProduct()) return false;
        // The limits are inclusive, so -5000 to 5000 passes, but the maximum must be strictly
        // greater: 10 to 10 is refused and 10 to 10.1 passes.
        if (m_entryMin < -BandLimit || m_entryMax > BandLimit || !(m_entryMax > m_entryMin)) return false;
        // The floor counts only while the guard is on. With an entry minimum of 30, a floor of 40
        // then blocks the step and a floor of 30 does not.
        if (m_guardEnabled && (m_minEdge < -BandLimit || m_minEdge > m_entryMin)) return false;
        if (m_executions <= 0) return false;
        // The single mode is excused from the ten-second minimum; SetExecutionModeKey raises a
        // shorter interval when a repeating mode is chosen.
        if (m_executionModeKey != QLatin1String("single") && m_intervalSeconds < 10) return false;
        return true;
    default:
        return true;
    }
}

// An open field issue blocks whatever the step is. On Review the full list of blocking lines
// decides, and on the other steps CanLeave does.
bool StrategyWizardViewModel::CanAdvance() const {
    if (HasFieldIssues()) return false;
    const auto kind = CurrentStepKind();
    if (!kind) return true;
    if (*kind == WizardStepKind::Review) return !HasReviewBlockingIssues();
    return CanLeave(*kind);
}

// Going back, or staying, is allowed even when values are invalid. Going forward needs a step that
// was reached before and a pass from CanLeave for the steps ahead of the target, counted from the
// first: a jump from 1 to 4 tests steps 0 to 3.
bool StrategyWizardViewModel::CanJumpTo(int index) const {
    if (index < 0 || index >= m_stepRows.size() || index > m_furthestStep) return false;
    if (index <= m_stepIndex) return true;
    if (HasFieldIssues()) return false;
    for (int i = 0; i < index; ++i) {
        if (!CanLeave(m_stepRows.at(i)->Kind())) return false;
    }
    return true;
}

// Shows the issue that heads the list and a count of the rest, so with three open issues the text
// names the first and adds the number 2.
QString StrategyWizardViewModel::FieldIssueText() const {
    if (m_fieldIssues.empty()) return {};
    const FieldIssue& first = m_fieldIssues.front();
    QString text = Format("WzFieldIssueFmt", {first.Label.toStdString(), first.Message.toStdString()});
    if (m_fieldIssues.size() > 1) {
        text += QLatin1Char(' ') + Format("WzFieldIssueMoreFmt", {static_cast<int>(m_fieldIssues.size() - 1)});
    }
    return text;
}

// Keeps at most one issue for a field. An empty message removes the field's issue; a new message
// for a known field replaces the text in place, so the field keeps its position and the issue
// shown first does not jump.
void StrategyWizardViewModel::SetFieldIssue(const QString& field, const QString& label, const QString& message) {
    const auto found = std::find_if(m_fieldIssues.begin(), m_fieldIssues.end(),
                                    [&field](const FieldIssue& issue) { return issue.Field == field; });
    // Both are taken before the list changes, so that the notices below go out only when the
    // presence of issues or the visible text really differs.
    const bool had = HasFieldIssues();
    const QString before = FieldIssueText();
    if (message.isEmpty()) {
        if (found == m_fieldIssues.end()) return;
        m_fieldIssues.erase(found);
    } else if (found == m_fieldIssues.end()) {
        m_fieldIssues.push_back({field, label, message});
    } else {
        found->Label = label;
        found->Message = message;
    }
    if (had != HasFieldIssues()) {
        OnPropertyChanged(QStringLiteral("HasFieldIssues"));
        OnPropertyChanged(QStringLiteral("CanAdvance"));
        RefreshNavigationCommands();
    }
    if (before != FieldIssueText()) OnPropertyChanged(QStringLiteral("FieldIssueText"));
}

// An unchanged index still refreshes the row marks, the labels and the commands; only the
// StepIndex notice itself is held back.
void StrategyWizardViewModel::SetStepIndex(int value) {
    const bool changed = m_stepIndex != value;
    m_stepIndex = value;
    AnnounceStepChange(changed);
}

void StrategyWizardViewModel::AnnounceStepChange(bool indexChanged) {
    if (indexChanged) OnPropertyChanged(QStringLiteral("StepIndex"));
    RefreshStepStates();
    for (const char* name : {"IsStepVorerevAccounts", "IsStepEntry", "IsStepExitSurvivor", "IsStepRiskGuards",
                             "IsStepBackupC", "IsStepReview", "IsLastStep", "NextLabel", "ProgressLabel", "CanAdvance"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
    // The offset of the moment, read again as the user reaches the hours.
    RefreshAllowedHoursZone();
    RefreshNavigationCommands();
}

// Done means no more than lying before the current step. Going back from step 3 to step 1 takes
// the mark off steps 1 and 2, while both stay unlocked through m_furthestStep.
void StrategyWizardViewModel::RefreshStepStates() {
    for (StepRailItem* row : m_stepRows) {
        row->SetIsCurrent(row->Index() == m_stepIndex);
        row->SetIsDone(row->Index() < m_stepIndex);
        row->SetIsUnlocked(row->Index() <= m_furthestStep);
    }
}

void StrategyWizardViewModel::RebuildSteps() {
    QList<StepRailItem*> rows;
    for (const StepEntry& step : AllSteps) {
        if (step.Kind == WizardStepKind::BackupLegC && !m_useLegC) continue;
        auto* row = new StepRailItem(this);
        row->SetIndex(static_cast<int>(rows.size()));
        row->SetKind(step.Kind);
        row->SetLabel(Text(step.LabelKey));
        row->SetDescription(Text(step.DescriptionKey));
        rows.append(row);
    }
    // The order protects readers of the rows: the member list is swapped first, then the model is
    // reset to the new rows, and the old ones are deleted only when neither refers to them any
    // more.
    const QList<StepRailItem*> old = std::exchange(m_stepRows, rows);
    QList<QObject*> objects;
    for (StepRailItem* row : rows) objects.append(row);
    m_steps->Reset(objects);
    qDeleteAll(old);
    // With leg C switched off the list shrinks from six rows to five, and a furthest step of 5
    // becomes 4 so that it stays a valid index.
    m_furthestStep = std::min(m_furthestStep, static_cast<int>(m_stepRows.size()) - 1);
}

// Rebuilds the rail after the leg C switch and keeps the user on the same kind of step. The kind
// is read before the rebuild, because afterwards the old index can mean another step: Review at 4
// moves to 5 when leg C comes on, and back to 4 when it goes off.
void StrategyWizardViewModel::EnsureBackupCStepPresent() {
    const auto before = CurrentStepKind();
    RebuildSteps();
    const auto find = [this](WizardStepKind kind) {
        for (StepRailItem* row : m_stepRows) {
            if (row->Kind() == kind) return row->Index();
        }
        return -1;
    };
    int index = before ? find(*before) : -1;
    // The step shown is gone, which happens when leg C is switched off on its own step;
    // RiskGuards, the step just before it, takes over.
    if (index < 0) index = find(WizardStepKind::RiskGuards);
    // The step shown stays reached when a step before it came or went.
    m_furthestStep = std::max(m_furthestStep, index);
    const bool changed = m_stepIndex != index;
    m_stepIndex = index;
    AnnounceStepChange(changed);
}

void StrategyWizardViewModel::RefreshNavigationCommands() {
    m_cancelCommand->NotifyCanExecuteChanged();
    m_nextCommand->NotifyCanExecuteChanged();
    m_backCommand->NotifyCanExecuteChanged();
    m_jumpToCommand->NotifyCanExecuteChanged();
}

void StrategyWizardViewModel::Next() {
    if (m_isStarting || !CanAdvance()) return;
    if (!IsLastStep()) {
        const int next = m_stepIndex + 1;
        // Raised before the index is set, because SetStepIndex refreshes the rows and these read
        // m_furthestStep for their unlocked mark.
        m_furthestStep = std::max(m_furthestStep, next);
        SetStepIndex(next);
        return;
    }
    // After a successful start a further press does nothing, even if it gets past the command's
    // own check.
    if (m_hasStarted) return;
    // Not awaited: the frame lives until the start ends; a gone wizard is seen through m_alive.
    [[maybe_unused]] auto task = StartAsync();
}

void StrategyWizardViewModel::Back() {
    if (m_isStarting || m_stepIndex <= 0) return;
    SetStepIndex(m_stepIndex - 1);
}

// Leaves m_furthestStep alone, since CanJumpTo refuses targets beyond it. The checks are repeated
// here because the method does not rely on the command having been asked first.
void StrategyWizardViewModel::JumpTo(const QVariant& value) {
    bool ok = false;
    const int index = value.toInt(&ok);
    if (!ok || m_isStarting || !CanJumpTo(index)) return;
    SetStepIndex(index);
}

// ---- Trading accounts

void StrategyWizardViewModel::BuildEligibleAccounts() {
    QList<StrategyAccount*> accounts;
    // Makes one account object for each session record, with the wizard as its owner. Legs hold
    // pointers to these objects and not copies.
    for (const auto& record : m_session->AccountRecords()) {
        auto* account = new StrategyAccount(this);
        account->SetAccountId(FromUtf8(record.Id));
        account->SetLogin(FromUtf8(record.Login));
        account->SetBrokerName(FromUtf8(record.CompanyName));
        account->SetPlatform(FromUtf8(record.Platform));
        account->SetServer(FromUtf8(record.Server));
        account->SetColorHex(FromUtf8(Services::ColorHash::DeriveHex(record.CompanyName, 0.65, 0.5)));
        account->SetLeg(0);
        const auto platform = m_session->GetAccountApi(Core::AccountId(record.Id));
        // A reading taken at this moment; an account for which the session has no API is shown as
        // offline.
        account->SetConn(platform ? ConnOf(platform->State()) : ConnState::Offline);
        accounts.append(account);
    }
    // The three legs share one list. The review and LoadConfiguration rely on this when they look
    // accounts up through leg A alone.
    for (WizardLegSlot* leg : {m_legA, m_legB, m_legC}) leg->SetEligibleAccounts(accounts);
}

// The order matters. The flag is stored first because clearing a leg C account needs it set; the
// derived texts follow; the rail is rebuilt last, since its length depends on the flag.
void StrategyWizardViewModel::SetUseLegC(bool value) {
    if (!SetProperty(m_useLegC, value, "UseLegC")) return;
    RefreshLegCDisabledAccountIds(true);
    RefreshDerived();
    EnsureBackupCStepPresent();
}

// Keeps leg C away from the accounts of legs A and B. An account used by both of them is listed
// once, and the slot is told only when the list really changed.
void StrategyWizardViewModel::RefreshLegCDisabledAccountIds(bool clear) {
    QStringList ids;
    for (const WizardLegSlot* leg : {m_legA, m_legB}) {
        const QString id = leg->AccountId();
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    }
    if (ids != m_legCDisabledIds) {
        m_legCDisabledIds = ids;
        m_legC->SetDisabledAccountIds(ids);
        OnPropertyChanged(QStringLiteral("LegCDisabledAccountIds"));
    }
    // A leg C that is off keeps its account even when leg A or B takes the same one; the conflict
    // is settled when leg C is switched on, as SetUseLegC passes true.
    if (clear && m_useLegC && m_legC->IsFilled() && ids.contains(m_legC->AccountId())) {
        m_legC->SetAccount(nullptr);
    }
}

// Empties the leg named by its letter, and a key that is none of the three does nothing. The
// streams and texts of the leg follow through OnLegChanged.
void StrategyWizardViewModel::Clear(const QVariant& key) {
    const QString text = key.toString();
    WizardLegSlot* leg = text == QLatin1String("A")   ? m_legA
                         : text == QLatin1String("B") ? m_legB
                         : text == QLatin1String("C") ? m_legC
                                                      : nullptr;
    if (leg != nullptr) leg->SetAccount(nullptr);
}

// Compares the broker names exactly as reported. CanLeave does not look at this, so the warning
// does not stop the user.
bool StrategyWizardViewModel::ShowSameBrokerWarn() const {
    const StrategyAccount* a = m_legA->Account();
    const StrategyAccount* b = m_legB->Account();
    return a != nullptr && b != nullptr && a->BrokerName() == b->BrokerName();
}

// False while either symbol is missing. That is why ShowProductMismatchWarn tests for empty
// symbols itself: without those tests it would warn before both symbols had been picked.
bool StrategyWizardViewModel::SameProduct() const {
    if (m_legA->Symbol().isEmpty() || m_legB->Symbol().isEmpty()) return false;
    return SymbolProductNormalizer::Normalize(m_legA->Symbol()) == SymbolProductNormalizer::Normalize(m_legB->Symbol());
}

bool StrategyWizardViewModel::ShowProductMismatchWarn() const {
    return !m_legA->Symbol().isEmpty() && !m_legB->Symbol().isEmpty() && !SameProduct();
}

// Leg A's symbol names the product, leg B's stands in while A has none, and a dash is shown when
// neither gives a name.
QString StrategyWizardViewModel::Product() const {
    const QString a = SymbolProductNormalizer::Normalize(m_legA->Symbol());
    if (!a.isEmpty()) return a;
    const QString b = SymbolProductNormalizer::Normalize(m_legB->Symbol());
    if (!b.isEmpty()) return b;
    return QStringLiteral("—");
}

// The one place where a slot's changes reach the wizard. It can run nested: an account change
// refreshes the symbol list, which may clear the symbol and so come back here before the outer
// call has ended.
void StrategyWizardViewModel::OnLegChanged(WizardLegSlot* leg, const QString& name) {
    // Leg C takes no part in the symbol comparison or in building the list of accounts it may not
    // use.
    const bool specLeg = leg != m_legC;
    const bool legEdited =
        name == QLatin1String("Account") || name == QLatin1String("Symbol") || name == QLatin1String("Lot");
    // A refusal names the legs as they were; once one changes it no longer holds.
    if (legEdited && !m_isStarting && HasError()) SetErrorMessage(QStringLiteral(""));
    // Only a newly chosen symbol removes the notice. The clearing done by RefreshAvailableSymbols
    // arrives here as well, but with an empty symbol, and must leave the notices alone.
    if (name == QLatin1String("Symbol") && !leg->Symbol().isEmpty()) SetSymbolNotice(leg, QString());
    if (name == QLatin1String("Account") && !leg->IsFilled()) SetSymbolNotice(leg, QString());
    if (name == QLatin1String("Account")) {
        if (specLeg) RefreshLegCDisabledAccountIds(true);
        WatchLegAccount(leg);
        if (specLeg) ApplySpecCompare();
        RefreshDerived();
    } else if (name == QLatin1String("Symbol")) {
        if (specLeg) ApplySpecCompare();
        RefreshDerived();
    } else if (name == QLatin1String("Lot")) {
        RefreshDerived();
    } else if (name == QLatin1String("LotInputIssue")) {
        ReportLotInputIssue(*leg);
    }
}

// Moves a leg's watch to the account it holds now. The old watch goes first, which stops its
// running read, and the old account's figures are forgotten so that the margin and currency texts
// no longer describe it. An empty leg, or an account without an API, ends up without a watch.
void StrategyWizardViewModel::WatchLegAccount(WizardLegSlot* leg) {
    std::erase_if(m_legWatches, [leg](const auto& watch) { return watch->Leg == leg; });
    if (m_legFigures.erase(leg) > 0) {
        RefreshClosePolicyText();
        OnPropertyChanged(QStringLiteral("AuditMarginLine"));
    }
    // Placed before the early returns, so that a leg just emptied also loses the symbol list of
    // its former account.
    RefreshAvailableSymbols(leg);
    if (!leg->IsFilled()) return;
    const auto platform = m_session->GetAccountApi(Core::AccountId(leg->AccountId().toStdString()));
    if (!platform) return;
    auto watch = std::make_unique<LegWatch>();
    watch->Leg = leg;
    // Platform streams call on their own threads; the wizard reads the platform again on its own.
    const auto update = [this, alive = m_alive, leg, ui = m_uiPost] {
        // The platform's thread only queues work and reads nothing from the wizard. The flag is
        // tested inside the post because the wizard may go between queueing and running.
        ui->Post([this, alive, leg] {
            if (!*alive) return;
            RefreshAvailableSymbols(leg);
            if (leg != m_legC) {
                ApplySpecCompare();
                OnPropertyChanged(QStringLiteral("EntrySpreadEffectivePointHint"));
            }
            // The broker's lot limits arrive with its symbols.
            RefreshLegLotLimits();
            OnPropertyChanged(QStringLiteral("LotBrokerIssues"));
            OnPropertyChanged(QStringLiteral("LotBrokerIssueText"));
            RefreshReviewChecks();
        });
    };
    // The handler holds the platform weakly, so that a subscription on the platform does not keep
    // that same platform alive.
    watch->Subscriptions.push_back(platform->ConnectionStates().Subscribe(
        [update, this, alive = m_alive, leg, ui = m_uiPost, weak = std::weak_ptr(platform),
         token = watch->Reads.get_token()](const PlatformConnectionState& state) {
            update();
            if (state != PlatformConnectionState::Connected) return;
            // An account that was not connected when the leg took it is read once it is.
            ui->Post([this, alive, leg, weak, token] {
                const auto connected = weak.lock();
                // The token tells this watch from a later one on the same leg: the leg pointer
                // would be equal, but a stop was requested when the old watch went. Figures that
                // are already known, for instance from an account update, make the read needless.
                if (!*alive || !connected || token.stop_requested() || m_legFigures.contains(leg)) return;
                const auto found = std::find_if(m_legWatches.begin(), m_legWatches.end(),
                                                [leg](const auto& each) { return each->Leg == leg; });
                if (found != m_legWatches.end()) StartLegFiguresRead(**found, connected);
            });
        }));
    watch->Subscriptions.push_back(platform->SymbolsRefreshed().Subscribe(
        [update](const Platforms::Abstractions::Unit&) { update(); }));
    // The deposit currency names the profit amount and the free margin is checked on the
    // review. Account updates come often: the newest waits in the box and one post takes it.
    struct FiguresBox {
        // Guards both values below, which are written on the platform's thread while the waiting
        // one is taken out on the UI thread.
        std::mutex Mutex;
        std::optional<LegFigures> Latest;
        // The last figures put into the box. Unlike the waiting value it stays after the UI thread
        // has taken them, so a repeated update with the same currency and free margin is dropped.
        LegFigures Posted;
    };
    auto box = std::make_shared<FiguresBox>();
    watch->Subscriptions.push_back(platform->Events().Subscribe(
        [this, alive = m_alive, leg, ui = m_uiPost, box,
         accountId = leg->AccountId()](const Platforms::Abstractions::PlatformEvent& event) {
            const auto* account = event.As<Platforms::Abstractions::PlatformEvent::AccountUpdate>();
            if (account == nullptr) return;
            LegFigures figures;
            std::tie(figures.Currency, figures.FreeMargin) = CurrencyAndFreeMargin(account->Info);
            {
                std::lock_guard lock(box->Mutex);
                if (figures == box->Posted) return;
                // A value still waiting means that a post is already on its way. With free margins
                // of 100, 101 and 102 arriving before the UI thread runs, the first one posts, the
                // other two only replace the value, and the single post applies 102.
                const bool queued = box->Latest.has_value();
                box->Latest = figures;
                box->Posted = figures;
                if (queued) return;
            }
            ui->Post([this, alive, leg, box, accountId] {
                std::optional<LegFigures> latest;
                {
                    std::lock_guard lock(box->Mutex);
                    latest.swap(box->Latest);
                }
                // A leg that took another account meanwhile keeps what that one reports.
                if (!*alive || !latest || leg->AccountId() != accountId) return;
                ApplyLegFigures(leg, *latest);
            });
        }));
    // An account that sends no update would leave the figures unread: read them once now.
    StartLegFiguresRead(*watch, platform);
    m_legWatches.push_back(std::move(watch));
}

void StrategyWizardViewModel::StartLegFiguresRead(LegWatch& watch, Services::IGlobalSession::PlatformPtr platform) {
    // One read at a time for a watch; ReadLegFiguresAsync resets the flag when it is done.
    if (watch.Reading) return;
    watch.Reading = true;
    // Not awaited: the frame lives until the read answers; a gone wizard is seen through m_alive.
    [[maybe_unused]] auto task = ReadLegFiguresAsync(watch.Leg, std::move(platform), watch.Reads.get_token());
}

QCoro::Task<void> StrategyWizardViewModel::ReadLegFiguresAsync(WizardLegSlot* leg,
                                                               Services::IGlobalSession::PlatformPtr platform,
                                                               std::stop_token token) {
    // Copied into the coroutine's own frame. After the co_await the wizard may no longer exist,
    // and until this flag has been tested only locals and parameters may be used.
    const auto alive = m_alive;
    std::optional<LegFigures> figures;
    try {
        // The lambda holds its own pointer to the platform, which keeps it in existence while the
        // query runs on the worker, even if the leg has moved on meanwhile.
        auto query = RunOffUiThread(
            [platform](std::stop_token stop) { return CurrencyAndFreeMargin(platform->QueryAccount(stop)); }, token);
        const auto read = co_await std::move(query);
        figures = LegFigures{read.first, read.second};
    } catch (...) {
        // Not connected, or the broker did not answer: the figures stay unread until an update.
    }
    // The leg took another account meanwhile (its watch went), or the wizard is gone.
    if (!*alive || token.stop_requested()) co_return;
    // Reset after a failed read too, so that the next Connected state can try again. The watch is
    // searched for by its leg because the coroutine holds no reference to it.
    for (const auto& watch : m_legWatches) {
        if (watch->Leg == leg) watch->Reading = false;
    }
    // An update that came meanwhile is newer than the read.
    if (figures && !m_legFigures.contains(leg)) ApplyLegFigures(leg, *figures);
}

// Gives the leg the symbols of its account and drops a chosen symbol the account does not offer.
// Without a connection the list becomes empty but the symbol stays, as LegOffers then answers that
// it does not know.
void StrategyWizardViewModel::RefreshAvailableSymbols(WizardLegSlot* leg) {
    QStringList symbols;
    if (leg->IsFilled()) {
        const auto platform = m_session->GetAccountApi(Core::AccountId(leg->AccountId().toStdString()));
        if (platform && platform->State() == PlatformConnectionState::Connected) {
            for (const auto& entry : *platform->Symbols()) symbols.append(FromUtf8(entry.first));
            // The map orders ignoring case; the list is ordinal.
            std::sort(symbols.begin(), symbols.end());
        }
    }
    leg->SetAvailableSymbols(symbols);
    // A symbol the leg's account does not offer cannot be traded there: it is cleared, and
    // the leg says why, once the account's list is known.
    const QString symbol = leg->Symbol();
    // An optional without a value does not compare equal to false, so an unknown answer leaves the
    // symbol in place and only a definite no clears it.
    if (!symbol.isEmpty() && LegOffers(*leg, symbol) == false) {
        const QString notice = Format("WzLegSymbolClearedFmt", {leg->Key().toStdString(), symbol.toStdString(),
                                                                 AccountLabel(*leg).toStdString()});
        leg->SetSymbol(QString());
        SetSymbolNotice(leg, notice);
    }
}

std::optional<bool> StrategyWizardViewModel::LegOffers(const WizardLegSlot& leg, const QString& symbol) const {
    // Known only while the account is connected and has listed its symbols.
    if (!leg.IsFilled()) return std::nullopt;
    const auto platform = m_session->GetAccountApi(Core::AccountId(leg.AccountId().toStdString()));
    if (!platform || platform->State() != PlatformConnectionState::Connected) return std::nullopt;
    const auto symbols = platform->Symbols();
    // An empty list counts as not loaded yet, not as an account that offers nothing; otherwise a
    // refresh just after connecting would clear the leg's symbol.
    if (!symbols || symbols->empty()) return std::nullopt;
    return symbols->find(symbol.toStdString()) != symbols->end();
}

// Reads as "server #login", for example "Srv #1001", or "#1001" when no server is given. An
// account without a login shows its id in that place.
QString StrategyWizardViewModel::AccountLabel(const WizardLegSlot& leg) const {
    const StrategyAccount* account = leg.Account();
    if (account == nullptr) return leg.AccountId();
    const QString login = account->Login() ? *account->Login() : account->AccountId();
    const QString server = account->Server().trimmed();
    return server.isEmpty() ? QStringLiteral("#") + login : server + QStringLiteral(" #") + login;
}

void StrategyWizardViewModel::SetSymbolNotice(const WizardLegSlot* leg, const QString& notice) {
    const QString before = SymbolNoticeText();
    if (notice.isEmpty()) m_symbolNotices.erase(leg);
    else m_symbolNotices[leg] = notice;
    if (SymbolNoticeText() != before) OnPropertyChanged(QStringLiteral("SymbolNoticeText"));
}

QString StrategyWizardViewModel::SymbolNoticeText() const {
    QStringList lines;
    // Goes through the legs and not through the map, so the lines come in the order A, B, C
    // whatever order the map has.
    for (const WizardLegSlot* leg : {m_legA, m_legB, m_legC}) {
        const auto found = m_symbolNotices.find(leg);
        if (found != m_symbolNotices.end()) lines.append(found->second);
    }
    return lines.join(QLatin1Char('\n'));
}

void StrategyWizardViewModel::ApplyLegFigures(const WizardLegSlot* leg, const LegFigures& figures) {
    const auto found = m_legFigures.find(leg);
    if (found != m_legFigures.end() && found->second == figures) return;
    // Worked out before the assignment below, because found refers to the stored entry that the
    // assignment overwrites. A leg without earlier figures counts as a change of currency.
    const bool currencyChanged = found == m_legFigures.end() || found->second.Currency != figures.Currency;
    m_legFigures[leg] = figures;
    if (currencyChanged) RefreshClosePolicyText();
    OnPropertyChanged(QStringLiteral("AuditMarginLine"));
    RefreshReviewChecks();
}

// The margin for one lot times the leg's lot: 1200 for one lot and a lot of 0.25 make 300. When
// the broker gave no margin the answer is empty, and callers then make no statement about it
// instead of taking it for zero.
std::optional<Decimal> StrategyWizardViewModel::LegMarginNeeded(const WizardLegSlot& leg) const {
    const auto info = LegSymbolInfo(leg);
    if (!info || !info->MarginRequired) return std::nullopt;
    return *info->MarginRequired * leg.Lot();
}

std::optional<Decimal> StrategyWizardViewModel::LegFreeMargin(const WizardLegSlot& leg) const {
    const auto found = m_legFigures.find(&leg);
    if (found == m_legFigures.end() || !leg.IsFilled()) return std::nullopt;
    return found->second.FreeMargin;
}

// The broker's data for the leg's symbol, available only while the account is connected and lists
// exactly that name. It is returned as a copy, so a caller does not depend on the platform's list
// staying the same.
std::optional<PlatformSymbolInfo> StrategyWizardViewModel::LegSymbolInfo(const WizardLegSlot& leg) const {
    if (!leg.IsFilled() || leg.Symbol().isEmpty()) return std::nullopt;
    const auto platform = m_session->GetAccountApi(Core::AccountId(leg.AccountId().toStdString()));
    if (!platform || platform->State() != PlatformConnectionState::Connected) return std::nullopt;
    const auto symbols = platform->Symbols();
    if (!symbols) return std::nullopt;
    const auto found = symbols->find(leg.Symbol().toStdString());
    if (found == symbols->end()) return std::nullopt;
    return found->second;
}

// The text key is put together from the issue's code: a code Abc is looked up as WzIssueAbcFmt. If
// that template does not fit the arguments, the message that came with the issue is shown instead.
QString StrategyWizardViewModel::IssueLine(const Engine::Deciders::ConfigValidationIssue& issue) const {
    const std::string key = "WzIssue" + issue.Code + "Fmt";
    std::vector<Norv::Base::FormatArg> args;
    if (issue.Args) {
        for (const auto& arg : *issue.Args) args.emplace_back(arg);
    }
    const QString format = Text(key.c_str());
    try {
        const QByteArray utf8 = format.toUtf8();
        return FromUtf8(Norv::Base::FormatComposite(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
            std::span<const Norv::Base::FormatArg>(args.data(), args.size()), m_settings->Culture()));
    } catch (const Norv::Base::FormatException&) {
        return FromUtf8(issue.Message);
    }
}

// Runs the lot check of the validator class that the start uses too. While the broker's data for
// the symbol is unknown there are no lines, so not knowing does not block the user.
QStringList StrategyWizardViewModel::LegLotBrokerIssues(const WizardLegSlot& leg) const {
    const auto info = LegSymbolInfo(leg);
    if (!info) return {};
    std::vector<Engine::Deciders::ConfigValidationIssue> issues;
    Engine::Deciders::AccountEligibilityValidator::ValidateLotSize("Leg " + leg.Key().toStdString(), *info, leg.Lot(),
                                                                   issues);
    QStringList lines;
    for (const auto& issue : issues) lines.append(IssueLine(issue));
    return lines;
}

// Leg C's lot counts only while the leg is in use, so a bad lot left in a leg that is switched off
// does not hold the wizard back.
QStringList StrategyWizardViewModel::LotBrokerIssues() const {
    QStringList lines = LegLotBrokerIssues(*m_legA) + LegLotBrokerIssues(*m_legB);
    if (m_useLegC) lines += LegLotBrokerIssues(*m_legC);
    return lines;
}

QString StrategyWizardViewModel::LotBrokerIssueText() const { return LotBrokerIssues().join(QLatin1Char('\n')); }

// Compares the symbol data of legs A and B, and must run again whenever the account, symbol or
// symbol list of either changes.
void StrategyWizardViewModel::ApplySpecCompare() {
    // Fills exactly one part of the pair: the symbol's data, or the reason why there is none. The
    // first obstacle gives the reason, in the order account, connection, symbol, list entry.
    const auto specOf = [this](const WizardLegSlot& leg)
        -> std::pair<std::optional<PlatformSymbolInfo>, std::optional<QString>> {
        if (!leg.IsFilled()) return {std::nullopt, Text("WzSpecStatusNoAccount")};
        const auto platform = m_session->GetAccountApi(Core::AccountId(leg.AccountId().toStdString()));
        if (!platform || platform->State() != PlatformConnectionState::Connected) {
            return {std::nullopt, Text("WzSpecStatusNotBound")};
        }
        if (leg.Symbol().trimmed().isEmpty()) return {std::nullopt, Text("WzSpecStatusNoSymbol")};
        const auto symbols = platform->Symbols();
        const auto found = symbols->find(leg.Symbol().toStdString());
        if (found == symbols->end()) return {std::nullopt, Text("WzSpecStatusLoading")};
        return {found->second, std::nullopt};
    };
    const auto [specA, statusA] = specOf(*m_legA);
    const auto [specB, statusB] = specOf(*m_legB);
    m_specCompare->Apply(specA, statusA, specB, statusB);
}

// ---- Entry

void StrategyWizardViewModel::SetDirection(const QString& value) {
    if (!SetProperty(m_direction, value, "Direction")) return;
    // The radios bind the key itself; nothing to re-mark.
    OnPropertyChanged(QStringLiteral("DirectionLabel"));
    OnPropertyChanged(QStringLiteral("PreviewSummary"));
}

QString StrategyWizardViewModel::DirectionLabel() const { return DirectionLabelOf(m_direction); }

// Shared by the form and the review, so both show a direction in the same words. A key it does not
// know is returned as it is.
QString StrategyWizardViewModel::DirectionLabelOf(const QString& key) {
    if (key == QLatin1String("auto")) return QStringLiteral("Auto · pick by spread sign");
    if (key == QLatin1String("a-long-b-short")) return QStringLiteral("A long · B short");
    if (key == QLatin1String("a-short-b-long")) return QStringLiteral("A short · B long");
    return key;
}

// Tells the caller whether the value changed, so that dependent names are raised only then. The
// first notice goes out while the field still holds the old value and the second when it holds the
// new one.
bool StrategyWizardViewModel::SetDecimal(Decimal& field, const Decimal& value, const char* name) {
    // Numeric comparison: "30" and "30.0" are one value.
    if (field == value) return false;
    OnPropertyChanging(QString::fromLatin1(name));
    field = value;
    OnPropertyChanged(QString::fromLatin1(name));
    return true;
}

// Equal bounds are reported like inverted ones, which agrees with the strict comparison in
// CanLeave.
QString StrategyWizardViewModel::EntryBandIssue() const {
    if (m_entryMax > m_entryMin) return QStringLiteral("");
    return Format("WzEntryBandInvertedFmt", {Fixed(m_entryMin, "0.##").toStdString(), Fixed(m_entryMax, "0.##").toStdString()});
}

void StrategyWizardViewModel::SetEntryMin(const Decimal& value) {
    if (!SetDecimal(m_entryMin, Clamp(value, -BandLimit, BandLimit), "EntryMin")) return;
    OnPropertyChanged(QStringLiteral("EntryBandIssue"));
    OnPropertyChanged(QStringLiteral("EntryQualityMinEffectiveEdgePointsMax"));
    // Must run after the new minimum is stored, since that is the floor's upper limit. With a
    // floor of 10 and the guard on, lowering the minimum to 5 pulls the floor down to 5; raising
    // the minimum leaves the floor where it is.
    ClampEntryQualityFloorIfEnabled();
    RefreshDerived();
}

// Not held against the minimum: a maximum below it is stored and reported through EntryBandIssue,
// so the user can change the two bounds in either order.
void StrategyWizardViewModel::SetEntryMax(const Decimal& value) {
    if (!SetDecimal(m_entryMax, Clamp(value, -BandLimit, BandLimit), "EntryMax")) return;
    OnPropertyChanged(QStringLiteral("EntryBandIssue"));
    RefreshDerived();
}

// Text that cannot be read as a number leaves the stored value untouched. The other text setters
// in this class work the same way.
void StrategyWizardViewModel::SetEntryMinText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetEntryMin(*parsed);
}

void StrategyWizardViewModel::SetEntryMaxText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetEntryMax(*parsed);
}

QString StrategyWizardViewModel::EntryBandText() const { return BandText(m_entryMin, m_entryMax); }

// The band's bounds as they are held, to their one decimal: 12.5 is never shown as 13.
QString StrategyWizardViewModel::BandText(const Decimal& min, const Decimal& max) const {
    return AppendPointUnit(FromUtf8(Norv::Base::Format("{0:0.#}–{1:0.#}", min, max)));
}

// Stays empty until the comparison of the two symbols has a point size to show, so it has to be
// raised again after ApplySpecCompare.
QString StrategyWizardViewModel::EntrySpreadEffectivePointHint() const {
    const QString display = m_specCompare->EffectivePointDisplay();
    if (display.isEmpty()) return QStringLiteral("");
    return Format("WzEntryPointSemanticFmt", {display.toStdString()});
}

void StrategyWizardViewModel::SetEntryQualityGuardEnabled(bool value) {
    if (!SetProperty(m_guardEnabled, value, "EntryQualityGuardEnabled")) return;
    // Done before the notices below, so that a reader they wake finds the floor already within its
    // limits.
    ClampEntryQualityFloorIfEnabled();
    for (const char* name : {"EntryQualityGuardSummaryText", "PreviewSummary", "PreviewRun", "ReviewBlockingIssues",
                             "HasReviewBlockingIssues", "CanAdvance"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
    RefreshNavigationCommands();
}

void StrategyWizardViewModel::SetMinEffectiveEdgePoints(const Decimal& value) {
    if (!SetDecimal(m_minEdge, value, "MinEffectiveEdgePoints")) return;
    OnPropertyChanged(QStringLiteral("EntryQualityGuardSummaryText"));
    OnPropertyChanged(QStringLiteral("PreviewSummary"));
    OnPropertyChanged(QStringLiteral("PreviewRun"));
    // With the guard on, a floor above the band's minimum keeps the entry step from being left.
    OnPropertyChanged(QStringLiteral("CanAdvance"));
    RefreshNavigationCommands();
}

void StrategyWizardViewModel::SetMinEffectiveEdgePointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetMinEffectiveEdgePoints(*parsed);
}

// Brings the floor into the range from -5000 to the entry minimum, but only with the guard on;
// while it is off the typed value is kept as it is. The setter called here does not clamp, so the
// two do not call each other in circles.
void StrategyWizardViewModel::ClampEntryQualityFloorIfEnabled() {
    if (!m_guardEnabled) return;
    const Decimal clamped = Clamp(m_minEdge, -BandLimit, m_entryMin);
    if (clamped != m_minEdge) SetMinEffectiveEdgePoints(clamped);
}

QString StrategyWizardViewModel::EntryQualityGuardSummaryText() const {
    if (!m_guardEnabled) return Text("RvDisabled");
    // The floor is in points, as the band is; "pips" would read ten times too large on 5-digit symbols.
    return AppendPointUnit(Fixed(m_minEdge, "0.###########################"));
}

void StrategyWizardViewModel::SetAutoExecute(bool value) {
    if (!SetProperty(m_autoExecute, value, "AutoExecute")) return;
    for (const char* name : {"ManualExecute", "ExecutionModeHint", "ExecutionModeText", "AutoExecuteKey"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

// A key other than "auto" means manual execution.
void StrategyWizardViewModel::SetAutoExecuteKey(const QString& value) { SetAutoExecute(value == QLatin1String("auto")); }

QString StrategyWizardViewModel::ExecutionModeText() const {
    return Text(m_autoExecute ? "WzExecutionModeAuto" : "WzExecutionModeManual");
}

void StrategyWizardViewModel::SetExecutionModeKey(const QString& value) {
    if (!SetProperty(m_executionModeKey, value, "ExecutionModeKey")) return;
    // The single mode tolerates an interval under ten seconds and the repeating modes do not, so a
    // short one is raised at the moment of switching.
    if (m_executionModeKey != QLatin1String("single") && m_intervalSeconds < 10) SetExecutionIntervalSeconds(10);
    OnPropertyChanged(QStringLiteral("IsExecutionModeFixed"));
    OnPropertyChanged(QStringLiteral("IsExecutionModeFinite"));
    OnPropertyChanged(QStringLiteral("PreviewSummary"));
    OnPropertyChanged(QStringLiteral("PreviewRun"));
    OnPropertyChanged(QStringLiteral("ExecutionCadenceText"));
}

// The count is stored as given, zero and negative numbers included; CanLeave then refuses to leave
// the entry step instead of the value being corrected here.
void StrategyWizardViewModel::SetExecutions(int value) {
    if (!SetProperty(m_executions, value, "Executions")) return;
    for (const char* name : {"ExecutionHint", "PreviewSummary", "PreviewRun", "ExecutionCadenceText", "CanAdvance"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
    RefreshNavigationCommands();
}

void StrategyWizardViewModel::SetExecutionIntervalSeconds(int value) {
    // The comparison is with the raised value: entering 3 while 10 is stored gives 10 again,
    // counts as no change and raises nothing.
    if (!SetProperty(m_intervalSeconds, std::max(value, 10), "ExecutionIntervalSeconds")) return;
    OnPropertyChanged(QStringLiteral("PreviewSummary"));
    OnPropertyChanged(QStringLiteral("PreviewRun"));
    OnPropertyChanged(QStringLiteral("ExecutionCadenceText"));
}

// The full text and the short phrase in the preview are both made from this, so they cannot
// disagree about mode, count or interval.
Controls::Cadence StrategyWizardViewModel::CurrentCadence() const {
    return Controls::Cadence{m_executionModeKey, m_executions, m_intervalSeconds};
}

QString StrategyWizardViewModel::ExecutionCadenceText() const {
    return Controls::CadenceText(CurrentCadence(), [this](const QString& key) { return m_settings->Translate(key); });
}

QString StrategyWizardViewModel::PreviewSummary() const {
    return Format("WzPreviewSummaryFmt", {Product().toStdString(), EntryBandText().toStdString(),
                                          DirectionLabel().toStdString(), LegALotText().toStdString(),
                                          LegBLotText().toStdString()});
}

QString StrategyWizardViewModel::PreviewRun() const {
    const QString cadence =
        Controls::CadencePhrase(CurrentCadence(), [this](const QString& key) { return m_settings->Translate(key); });
    return Format("WzPreviewRunCadenceFmt", {cadence.toStdString(), PreviewExit().toStdString(),
                                              EntryQualityGuardSummaryText().toStdString()});
}

// ---- Exit and survivor

void StrategyWizardViewModel::SetCloseModeKey(const QString& value) {
    if (!SetProperty(m_closeModeKey, value, "CloseModeKey")) return;
    OnPropertyChanged(QStringLiteral("IsCloseModeAutomatic"));
    OnPropertyChanged(QStringLiteral("ExecutionHint"));
    RefreshClosePolicyText();
}

void StrategyWizardViewModel::SetMinHoldingEnabled(bool value) {
    if (SetProperty(m_minHoldingEnabled, value, "MinHoldingEnabled")) RefreshClosePolicyText();
}

void StrategyWizardViewModel::SetMinHoldingMinutes(int value) {
    // A negative holding time becomes 0.
    if (SetProperty(m_minHoldingMinutes, std::max(value, 0), "MinHoldingMinutes")) RefreshClosePolicyText();
}

void StrategyWizardViewModel::SetMinProfitEnabled(bool value) {
    if (SetProperty(m_minProfitEnabled, value, "MinProfitEnabled")) RefreshClosePolicyText();
}

void StrategyWizardViewModel::SetMinProfitAmount(const Decimal& value) {
    // The amount may be negative, down to -100000, so the rule can be set to close below
    // break-even.
    if (SetDecimal(m_minProfit, Clamp(value, -ProfitLimit, ProfitLimit), "MinProfitAmount")) RefreshClosePolicyText();
}

void StrategyWizardViewModel::SetMinProfitAmountText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetMinProfitAmount(*parsed);
}

// The three texts are built from CurrentExitRule. Whatever feeds that rule has to end up here, and
// this includes the deposit currency, which arrives from the platform and not from the user.
void StrategyWizardViewModel::RefreshClosePolicyText() {
    OnPropertyChanged(QStringLiteral("PreviewExit"));
    OnPropertyChanged(QStringLiteral("PreviewRun"));
    OnPropertyChanged(QStringLiteral("ExitPolicyLabel"));
}

Controls::ExitRule StrategyWizardViewModel::CurrentExitRule() const {
    Controls::ExitRule rule;
    rule.Manual = m_closeModeKey == QLatin1String("manual");
    rule.HoldingEnabled = m_minHoldingEnabled;
    // The form holds whole minutes and the rule holds seconds: 5 becomes 300. LoadConfiguration
    // goes the other way and rounds up.
    rule.HoldingSeconds = m_minHoldingMinutes * 60;
    rule.ProfitEnabled = m_minProfitEnabled;
    rule.ProfitAmount = m_minProfit;
    rule.Currency = ProfitCurrency();
    return rule;
}

QString StrategyWizardViewModel::ProfitCurrency() const {
    // The engine sums both legs' profits and requires one deposit currency for the profit rule.
    const auto currencyOf = [this](const WizardLegSlot* leg) {
        const auto found = m_legFigures.find(leg);
        return found == m_legFigures.end() || !leg->IsFilled() ? QString() : found->second.Currency;
    };
    // Leg B answers only while leg A's currency is unknown. An empty result means that neither
    // account has reported one.
    const QString a = currencyOf(m_legA);
    return a.isEmpty() ? currencyOf(m_legB) : a;
}

QString StrategyWizardViewModel::PreviewExit() const {
    return Controls::ExitRuleSummary(CurrentExitRule(), [this](const QString& key) { return m_settings->Translate(key); });
}

QString StrategyWizardViewModel::ExitPolicyLabel() const {
    return Controls::ExitRuleSentence(CurrentExitRule(), [this](const QString& key) { return m_settings->Translate(key); });
}

void StrategyWizardViewModel::SetSurvivorModeKey(const QString& value) {
    if (SetProperty(m_survivorModeKey, value, "SurvivorModeKey")) OnPropertyChanged(QStringLiteral("IsSurvivorModifyTpSl"));
}

void StrategyWizardViewModel::SetSurvivorTpPointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetSurvivorTpPoints(*parsed);
}

void StrategyWizardViewModel::SetSurvivorSlPointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetSurvivorSlPoints(*parsed);
}

// ---- Risk guards

void StrategyWizardViewModel::SetMarketMaxSpreadPointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetMarketMaxSpreadPoints(*parsed);
}

void StrategyWizardViewModel::SetMarketMaxBasisJumpPointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetMarketMaxBasisJumpPoints(*parsed);
}

// ---- Backup leg C

void StrategyWizardViewModel::BuildTriggerOptions() {
    // The option is recognised by its key, and RetextTriggerOptions depends on it. A further
    // trigger needs an entry in both methods, or its text would stay in the old language after a
    // switch.
    m_triggerOptions.append(new Controls::CheckboxOption(TriggerExecutionSetClosed, Text("WzTriggerExecSetClosed"),
                                                         Text("WzTriggerExecSetClosedDesc"), this));
    m_triggerOptions.append(new Controls::CheckboxOption(TriggerAccountStopOut, Text("WzTriggerStopOut"),
                                                         Text("WzTriggerStopOutDesc"), this));
}

QList<QObject*> StrategyWizardViewModel::BackupTriggerOptionsList() const {
    QList<QObject*> list;
    for (Controls::CheckboxOption* option : m_triggerOptions) list.append(option);
    return list;
}

// Puts new texts on the existing objects instead of making new ones, so pointers handed out by
// BackupTriggerOptionsList remain valid.
void StrategyWizardViewModel::RetextTriggerOptions() {
    for (Controls::CheckboxOption* option : m_triggerOptions) {
        if (option->Key() == TriggerExecutionSetClosed) {
            option->SetLabel(Text("WzTriggerExecSetClosed"));
            option->SetDescription(Text("WzTriggerExecSetClosedDesc"));
        } else if (option->Key() == TriggerAccountStopOut) {
            option->SetLabel(Text("WzTriggerStopOut"));
            option->SetDescription(Text("WzTriggerStopOutDesc"));
        }
    }
}

void StrategyWizardViewModel::SetBackupDirectionModeKey(const QString& value) {
    if (SetProperty(m_backupDirectionModeKey, value, "BackupDirectionModeKey")) {
        OnPropertyChanged(QStringLiteral("IsBackupDirectionFixed"));
    }
}

void StrategyWizardViewModel::SetBackupTakeProfitPointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetBackupTakeProfitPoints(*parsed);
}

void StrategyWizardViewModel::SetBackupStopLossPointsText(const QString& value) {
    if (const auto parsed = ParseDecimal(value)) SetBackupStopLossPoints(*parsed);
}

// ---- Review

QString StrategyWizardViewModel::LegIssue(const WizardLegSlot& leg) const {
    const std::string letter = leg.Key().toStdString();
    // The order decides which single line the user sees: a missing account or symbol comes before
    // any remark on the lot. A filled leg with a lot of 0 goes past the limit test to the line
    // about positive lots, and one above the cap gets the limit line.
    if (!leg.IsFilled() || leg.Symbol().isEmpty()) return Format("RvValidationLegRequiredFmt", {letter});
    if (leg.IsLotWithinLimit()) return {};
    // A lot of zero or below is not "too high".
    if (!(leg.Lot() > Decimal())) return Format("RvValidationLotPositiveFmt", {letter});
    return Format("RvValidationLotLimitFmt", {letter, WizardLegSlot::LotCap()});
}

// Collects the lines that keep the strategy from starting; an empty list lets it start. StartAsync
// builds the list again and shows its first line only, so the order counts: legs A and B, then
// what concerns the pair, then leg C.
QStringList StrategyWizardViewModel::BuildReviewBlockingIssues() const {
    QStringList issues;
    const auto add = [&issues](const QString& line) {
        if (!line.isEmpty()) issues.append(line);
    };
    // Stops at the first finding that leaves the later checks without a basis: without a symbol,
    // or with one the account does not offer, there are no lot limits and no margin to compare.
    const auto addLeg = [&](const WizardLegSlot& leg) {
        const QString line = LegIssue(leg);
        if (!line.isEmpty()) {
            add(line);
            return;
        }
        const std::string letter = leg.Key().toStdString();
        const std::string account = AccountLabel(leg).toStdString();
        // Each leg against its own account: while the account's list is known, it must
        // offer the leg's symbol.
        if (LegOffers(leg, leg.Symbol()) == false) {
            add(Format("RvValidationSymbolNotOfferedFmt", {letter, account, leg.Symbol().toStdString()}));
            return;
        }
        for (const QString& brokerLine : LegLotBrokerIssues(leg)) add(brokerLine);
        const auto needed = LegMarginNeeded(leg);
        const auto free = LegFreeMargin(leg);
        // Compared only when both amounts are known, and an exact match is enough: 500 free
        // against 500 needed adds no line.
        if (needed && free && *free < *needed) {
            // The lookup finds its entry, because LegFreeMargin returned a value and takes it from
            // this same map.
            const QString currency = m_legFigures.at(&leg).Currency;
            add(Format("RvValidationMarginShortFmt",
                       {letter, account, Controls::ProfitAmountText(*free, currency).toStdString(),
                        Controls::ProfitAmountText(*needed, currency).toStdString(), leg.LotText().toStdString()}));
        }
    };
    addLeg(*m_legA);
    addLeg(*m_legB);
    if (m_legA->IsFilled() && m_legB->IsFilled() && m_legA->AccountId() == m_legB->AccountId()) {
        add(Text("RvValidationAccountDuplicateAB"));
    }
    // Missing symbols are excluded here because the lines for the single legs already name them;
    // SameProduct is false for them as well.
    if (!m_legA->Symbol().isEmpty() && !m_legB->Symbol().isEmpty() && !SameProduct()) {
        add(Text("RvValidationProductMismatch"));
    }
    if (m_useLegC) {
        addLeg(*m_legC);
        if (m_legC->IsFilled()) {
            if (m_legA->IsFilled() && m_legC->AccountId() == m_legA->AccountId()) add(Text("RvValidationCAccountEqualsA"));
            if (m_legB->IsFilled() && m_legC->AccountId() == m_legB->AccountId()) add(Text("RvValidationCAccountEqualsB"));
        }
        // Without a trigger leg C would silently fall back to stop-outs only.
        if (m_triggerEvents->Count() == 0) add(Text("RvValidationLegCTriggersRequired"));
    }
    return issues;
}

std::optional<Engine::HedgingConfig> StrategyWizardViewModel::BuildConfig() const {
    // The same form and the same builder as the start's, so the review is what would run.
    const auto defaults = m_session->HedgingDefaultsProvider();
    try {
        return WizardConfigBuilder::Build(SnapshotForm(), defaults ? *defaults : Services::HedgingDefaultsProvider());
    } catch (const Norv::Base::ArgumentException&) {
        // A half-filled form may be refused by the builder. That is a normal state while the user
        // is still working, so it becomes an empty result, and BuildReviewInput then reports that
        // there is no configuration.
        return std::nullopt;
    }
}

// Lists the objects whose changes can alter the review. A further form object that feeds
// SnapshotForm belongs here too, or the review would not follow its edits. The cast is needed
// because the method is const while the list holds plain object pointers.
QList<QObject*> StrategyWizardViewModel::ReviewNotifiers() const {
    return {const_cast<StrategyWizardViewModel*>(this), m_legA, m_legB, m_legC, m_openFailure, m_entryQualityFailure,
            m_closeFailure, m_triggerEvents};
}

namespace {

// Copies the display fields out, so the review keeps no pointer to the wizard's accounts. An id
// that is not in the list gives an empty result.
std::optional<Controls::ReviewAccount> ReviewAccountOf(const QList<StrategyAccount*>& accounts, const std::string& id) {
    const QString wanted = QString::fromStdString(id);
    for (const StrategyAccount* account : accounts) {
        if (account->AccountId() != wanted) continue;
        Controls::ReviewAccount a;
        a.AccountId = account->AccountId();
        a.Login = account->Login();
        a.BrokerName = account->BrokerName();
        a.PlatformLabel = account->PlatformLabel();
        a.AccountPrimaryDisplay = account->AccountPrimaryDisplay();
        a.Initial = account->Initial();
        a.ColorBrush = account->ColorBrush();
        return a;
    }
    return std::nullopt;
}

Controls::ReviewFailureForm ReviewFormOf(const std::optional<Engine::FailureProtectionConfig>& config) {
    if (!config) return {};
    return {QString::fromStdString(WizardConfigBuilder::FailureActionKey(config->Action)), config->MaxCount};
}

} // namespace

// Takes its values from the built configuration and not from the fields, so the review shows what
// the builder made of them. Without a complete configuration only the catalogue name, the blocking
// and audit lines, the product and the leg C switch are filled, and HasConfig is false.
Controls::ReviewInput StrategyWizardViewModel::BuildReviewInput() const {
    Controls::ReviewInput in;
    in.CatalogName = m_catalog.Name;
    in.ReviewBlockingLines = BuildReviewBlockingIssues();
    in.AuditProductLine = AuditProductLine();
    in.AuditMarginLine = AuditMarginLine();
    const auto config = BuildConfig();
    // The code below dereferences these sections without testing them again, so a section that is
    // newly read there must be added to this condition.
    if (!config || !config->Accounts || !config->Accounts->A || !config->Accounts->B || !config->EntryRule ||
        !config->CloseRule || !config->SurvivorRule || !config->MarketProtection || !config->EventLegC ||
        !config->Execution) {
        in.HasConfig = false;
        in.Product = Product();
        in.UseLegC = m_useLegC;
        return in;
    }
    const QList<StrategyAccount*>& accounts = m_legA->EligibleAccounts();
    const auto& legs = *config->Accounts;
    in.Product = config->Instrument ? FromUtf8(config->Instrument->NormalizedSymbol) : Product();
    in.LegA = {ReviewAccountOf(accounts, legs.A->AccountInstanceId), FromUtf8(legs.A->Symbol)};
    in.LegB = {ReviewAccountOf(accounts, legs.B->AccountInstanceId), FromUtf8(legs.B->Symbol)};
    in.LegALotText = WizardLegSlot::FormatLot(legs.A->VolumeLots);
    in.LegBLotText = WizardLegSlot::FormatLot(legs.B->VolumeLots);
    in.UseLegC = legs.C && legs.C->Enabled;
    if (in.UseLegC) {
        in.LegC = {ReviewAccountOf(accounts, legs.C->AccountInstanceId.value_or(std::string())),
                   FromUtf8(legs.C->Symbol.value_or(std::string()))};
        in.LegCLotText = WizardLegSlot::FormatLot(legs.C->VolumeLots.value_or(Decimal()));
    } else {
        // Leg C is off and runs nothing: the review shows the leg's row as it stands.
        in.LegC = {ReviewAccountOf(accounts, m_legC->AccountId().toStdString()), m_legC->Symbol()};
        in.LegCLotText = m_legC->LotText();
    }

    const Engine::EntryRuleConfig& entry = *config->EntryRule;
    const auto translate = [this](const QString& key) { return m_settings->Translate(key); };
    in.DirectionText = DirectionLabelOf(QString::fromStdString(WizardConfigBuilder::DirectionKey(entry.Direction)));
    const Engine::ExecutionConfig& execution = *config->Execution;
    // A mode that stores no count passes 1 in its place.
    in.ExecutionsText = Controls::CadenceText(
        Controls::Cadence{QString::fromStdString(WizardConfigBuilder::ExecutionModeKey(execution.Mode)),
                          execution.MaxExecutionSets.value_or(1), execution.IntervalSeconds},
        translate);
    // An absent band is replaced by the defaults of its own struct and not by the wizard's fields,
    // so the row goes on describing the configuration.
    const Engine::BasisRangeConfig band = entry.BasisRange.value_or(Engine::BasisRangeConfig{});
    in.EntryBandText = BandText(band.MinPoints, band.MaxPoints);
    const Engine::CloseRuleConfig& close = *config->CloseRule;
    Controls::ExitRule exit;
    exit.Manual = close.Mode == Engine::CloseMode::Manual;
    const auto conditions = close.Automatic ? close.Automatic->Conditions : std::nullopt;
    if (conditions) {
        exit.HoldingEnabled = conditions->MinHoldingEnabled;
        exit.HoldingSeconds = conditions->MinHoldingSeconds;
        exit.ProfitEnabled = conditions->MinProfitEnabled;
        exit.ProfitAmount = conditions->MinProfitAmount;
    }
    exit.Currency = ProfitCurrency();
    in.ExitPolicyText = Controls::ExitRuleSentence(exit, translate);

    in.EntryQualityGuardEnabled = entry.EntryQualityGuardEnabled;
    // The floor is in points, as the band is.
    in.EntryQualityGuardSummaryText = AppendPointUnit(Fixed(entry.MinEffectiveEdgePoints, "0.###########################"));
    in.SurvivorModeKey = QString::fromStdString(WizardConfigBuilder::SurvivorModeKey(config->SurvivorRule->Mode));
    const Engine::AllowedHoursConfig hours = entry.AllowedHours.value_or(Engine::AllowedHoursConfig{});
    in.AllowedHoursStart = hours.StartHour;
    in.AllowedHoursEnd = hours.EndHour;
    const Engine::MarketProtectionConfig& market = *config->MarketProtection;
    in.LatencyBudget = market.MaxQuoteAgeMs;
    in.MarketMaxQuoteTimeDiffMs = market.MaxQuoteTimeDiffMs;
    in.MarketBasisJumpEnabled = market.BasisJump && market.BasisJump->Enabled;
    in.MarketMaxBasisJumpPoints = market.BasisJump ? market.BasisJump->MaxPoints : Decimal();
    in.AutoExecute = entry.AutoEntry;
    in.MarketMaxSpreadPoints = market.MaxSpreadPoints;
    in.OpenFailureProtection = ReviewFormOf(entry.OpenFailureProtection);
    in.EntryQualityFailureProtection = ReviewFormOf(entry.EntryQualityFailureProtection);
    in.CloseAutomatic = close.Mode == Engine::CloseMode::Automatic;
    in.CloseOrdersKey = close.Automatic ? QString::fromStdString(WizardConfigBuilder::CloseOrdersKey(close.Automatic->CloseOrders))
                                        : QString();
    in.CloseFailureProtection = ReviewFormOf(close.CloseFailureProtection);

    const Engine::EventLegCConfig& legC = *config->EventLegC;
    if (legC.Trigger && legC.Trigger->Events) {
        for (const auto event : *legC.Trigger->Events) in.BackupTriggerEvents.append(QString::fromStdString(WizardConfigBuilder::TriggerKey(event)));
    }
    if (legC.Direction) {
        in.BackupDirectionModeKey = QString::fromStdString(WizardConfigBuilder::BackupDirectionKey(legC.Direction->Mode));
        if (legC.Direction->FixedDirection) {
            in.BackupFixedDirectionKey = QString::fromStdString(WizardConfigBuilder::SideKey(*legC.Direction->FixedDirection));
        }
    }
    // A distance of 0 is no order: the engine places none.
    const Engine::ModifyOrderTpSlPointsConfig tpSl = legC.ModifyOrderTpSl.value_or(Engine::ModifyOrderTpSlPointsConfig{});
    in.BackupTpEnabled = tpSl.TakeProfitPoints > Decimal();
    in.BackupTakeProfitPoints = tpSl.TakeProfitPoints;
    in.BackupSlEnabled = tpSl.StopLossPoints > Decimal();
    in.BackupStopLossPoints = tpSl.StopLossPoints;
    return in;
}

QString StrategyWizardViewModel::AuditProductLine() const {
    // Said only of what was checked: one product, and each leg's symbol offered by its own account.
    if (!SameProduct() || !LegSymbolInfo(*m_legA) || !LegSymbolInfo(*m_legB)) return QStringLiteral("");
    return Format("WzAuditProductFmt", {Product().toStdString()});
}

QString StrategyWizardViewModel::AuditMarginLine() const {
    // Said only when both accounts reported a free margin that covers what their legs need.
    QStringList parts;
    for (const WizardLegSlot* leg : {m_legA, m_legB}) {
        const auto needed = LegMarginNeeded(*leg);
        const auto free = LegFreeMargin(*leg);
        // One leg without figures, or with too little margin, drops the whole line, because a
        // statement about one leg would read as if both had been checked. A free margin equal to
        // the need counts as enough.
        if (!needed || !free || *free < *needed) return QStringLiteral("");
        parts.append(Format("WzAuditMarginLegFmt",
                            {leg->Key().toStdString(), AccountLabel(*leg).toStdString(),
                             Controls::ProfitAmountText(*free, m_legFigures.at(leg).Currency).toStdString()}));
    }
    return Format("WzAuditMarginCheckedFmt", {LegALotText().toStdString(), LegBLotText().toStdString(),
                                              parts.join(QStringLiteral(", ")).toStdString()});
}

void StrategyWizardViewModel::SetErrorMessage(const QString& value) {
    if (SetProperty(m_errorMessage, value, "ErrorMessage")) OnPropertyChanged(QStringLiteral("HasError"));
}

// The small refresh, for changes that touch the checks but not the derived texts. RefreshDerived
// raises the same names together with the rest.
void StrategyWizardViewModel::RefreshReviewChecks() {
    OnPropertyChanged(QStringLiteral("ReviewBlockingIssues"));
    OnPropertyChanged(QStringLiteral("HasReviewBlockingIssues"));
    OnPropertyChanged(QStringLiteral("CanAdvance"));
    RefreshNavigationCommands();
}

// ---- Shared refreshes

void StrategyWizardViewModel::RefreshLegLotLimits() {
    for (WizardLegSlot* leg : {m_legA, m_legB, m_legC}) {
        const auto info = LegSymbolInfo(*leg);
        const StrategyAccount* account = leg->Account();
        // Unknown limits are passed as zeros and empty names, which overwrites what an earlier
        // account or symbol left in the slot.
        leg->SetBrokerLotLimits(info ? info->VolumeMax : Decimal(), info ? info->VolumeStep : Decimal(),
                                info && account ? account->BrokerName() : QString(), info ? leg->Symbol() : QString());
    }
}

// The leg's letter is part of the field name, as in LotInputA, so the legs' issues stand side by
// side without replacing each other. When the leg has no issue the message is empty, and
// SetFieldIssue removes the entry.
void StrategyWizardViewModel::ReportLotInputIssue(const WizardLegSlot& leg) {
    SetFieldIssue(QStringLiteral("LotInput") + leg.Key(), leg.Title() + QStringLiteral(" \u00B7 ") + Text("LegLotPerOrderLabel"),
                  leg.LotInputIssue());
}

// Follows a change of the legs or of the entry band. The lot limits are passed on first, so that
// whoever reads a name raised below sees the new limits. A property newly computed from these
// values must be added to the list, or its bindings keep the old value.
void StrategyWizardViewModel::RefreshDerived() {
    RefreshLegLotLimits();
    for (const char* name : {"EntrySpreadEffectivePointHint", "ShowSameBrokerWarn", "ShowProductMismatchWarn", "Product",
                             "SameProduct", "ProductState", "EntryBandText", "EntryQualityMinEffectiveEdgePointsMax",
                             "LegALotText", "LegBLotText", "LegCLotText", "PreviewSummary", "PreviewRun",
                             "AuditProductLine", "AuditMarginLine", "EligibleHint", "LotBrokerIssues",
                             "LotBrokerIssueText", "ReviewBlockingIssues", "HasReviewBlockingIssues", "CanAdvance"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
    RefreshNavigationCommands();
}

void StrategyWizardViewModel::OnLanguageChanged() {
    // The header's name and tagline are the catalogue's texts in the language now in force.
    for (const auto& entry : StrategyCatalogDefaults::Build(*m_settings)) {
        if (entry.Id != m_catalog.Id) continue;
        // Only the texts are replaced; the id, the leg count and the other facts of the chosen
        // strategy stay as they were.
        m_catalog.Name = entry.Name;
        m_catalog.Tagline = entry.Tagline;
        m_catalog.Description = entry.Description;
        OnPropertyChanged(QStringLiteral("Catalog"));
        break;
    }
    m_legA->SetTitle(Text("WzLegATitle"));
    m_legB->SetTitle(Text("WzLegBTitle"));
    m_legC->SetTitle(Text("WzLegCTitle"));
    for (WizardLegSlot* leg : {m_legA, m_legB, m_legC}) {
        // The recheck comes first, so that the issue is stored again with its message in the new
        // language. The label is rebuilt along with it, from the leg title set just above.
        leg->RecheckLotInput();
        ReportLotInputIssue(*leg);
    }
    RetextTriggerOptions();
    // New rows take their texts in the new language and need their marks set again. The step index
    // stays valid, because the leg C switch, and with it the number of rows, has not changed.
    RebuildSteps();
    RefreshStepStates();
    m_specCompare->RefreshLocalizedText();
    for (const char* name : {"NextLabel", "ProgressLabel", "ExecutionModeHint", "ExecutionModeText", "ExecutionHint",
                             "EntryBandText", "EntrySpreadEffectivePointHint", "EntryQualityGuardSummaryText",
                             "PreviewSummary", "PreviewExit", "PreviewRun", "ExitPolicyLabel", "ExecutionCadenceText",
                             "EntryBandIssue", "AuditProductLine",
                             "AuditMarginLine", "EligibleHint", "LotBrokerIssues", "LotBrokerIssueText", "FieldIssueText",
                             "ReviewBlockingIssues"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

int StrategyWizardViewModel::OffsetSecondsNow() const {
    // The offset belongs to a moment and not to the zone alone: with daylight saving it differs
    // between summer and winter. The time comes from the injected provider, so the result follows
    // that clock and not the system's.
    const auto now = QDateTime::fromMSecsSinceEpoch(m_timeProvider->GetUtcNow().ToUnixMilliseconds(), QTimeZone::utc());
    return m_zone.offsetFromUtc(now);
}

int StrategyWizardViewModel::LocalToUtcHour(int hour) const {
    // Whole hours, truncated toward zero: the engine keeps whole UTC hours.
    const int offsetHours = OffsetSecondsNow() / 3600;
    // Adding 24 before the second remainder keeps the result in 0 to 23, since a remainder in C++
    // can be negative. At UTC+5:30 the offset counts as 5, so local hour 2 gives -3 and then 21;
    // local hour 9 gives 4.
    return ((hour - offsetHours) % 24 + 24) % 24;
}

QString StrategyWizardViewModel::AllowedHoursZoneLabel() const {
    return Controls::TimeRangePickerZone::LabelForOffset(OffsetSecondsNow());
}

// Shows the window as it goes into the form. At UTC+5:30, local hours 9 to 17 read "04:00–12:00
// UTC".
QString StrategyWizardViewModel::AllowedHoursUtcWindow() const {
    const auto hour = [this](int local) { return Fixed(Decimal(LocalToUtcHour(local)), "00"); };
    return hour(m_allowedHoursStart) + QStringLiteral(":00\u2013") + hour(m_allowedHoursEnd) + QStringLiteral(":00 UTC");
}

QString StrategyWizardViewModel::AllowedHoursOffsetNote() const {
    // The note is needed only where whole hours cannot express the offset: 19800 seconds leave a
    // remainder of 1800 and get a note, while 7200 seconds leave 0 and get none.
    if (OffsetSecondsNow() % 3600 == 0) return QStringLiteral("");
    return Format("WzAllowedHoursOffsetNoteFmt",
                  {AllowedHoursZoneLabel().toStdString(), AllowedHoursUtcWindow().toStdString()});
}

void StrategyWizardViewModel::RefreshAllowedHoursZone() {
    OnPropertyChanged(QStringLiteral("AllowedHoursZoneLabel"));
    OnPropertyChanged(QStringLiteral("AllowedHoursOffsetNote"));
}

// The reverse of LocalToUtcHour for stored hours: at UTC+5:30, hour 21 gives 26 and then 2. Both
// use the offset of the moment, so UTC hour 8 is shown as 9 at an offset of one hour and as 10 at
// an offset of two.
int StrategyWizardViewModel::UtcToLocalHour(int hour) const {
    const auto now = QDateTime::fromMSecsSinceEpoch(m_timeProvider->GetUtcNow().ToUnixMilliseconds(), QTimeZone::utc());
    const int offsetHours = m_zone.offsetFromUtc(now) / 3600;
    return ((hour + offsetHours) % 24 + 24) % 24;
}

// ---- Start and stored configurations

namespace {

using Norv::Vorerev::Engine::Deciders::AccountEligibilityValidator;
using Norv::Vorerev::Engine::Deciders::ConfigValidationIssue;
using Norv::Vorerev::Engine::Deciders::ConfigValidationSeverity;

constexpr std::string_view StartTemplateId = "tpl-hedging-default";

std::string ToStd(const QString& text) { return text.toStdString(); }

// What the off-thread part of a start found; the UI thread turns it into texts.
struct StartOutcome {
    enum class Kind { Started, Unbound, Ineligible, Invalid, Failed };
    // Begins as Failed, so that an outcome nobody has decided is not taken for a start.
    Kind Result = Kind::Failed;
    std::string InstanceId;
    std::vector<std::string> Legs;                 // Unbound: the letters
    std::vector<ConfigValidationIssue> Issues;     // Ineligible, Invalid: the errors
    std::vector<ConfigValidationIssue> Warnings;   // the engine's warnings, logged only
    std::string Message;                           // Failed
};

// Carries a copy of the leg's form, so the worker never has to read a slot that belongs to the UI
// thread.
struct StartLeg {
    std::string Letter;
    WizardLegForm Form;
};

// Runs on the worker thread and uses only its arguments. It goes from resolving the accounts to
// checking them, then to building and validating the configuration, and finally to the start; a
// failed stage returns before the next one, so nothing is started unless the earlier stages
// passed. Exceptions are left to StartAsync, which reports them as Failed.
StartOutcome RunStart(const std::shared_ptr<Services::IGlobalSession>& session, const WizardForm& form,
                      const std::vector<StartLeg>& legs, const std::string& displayName, std::stop_token token) {
    StartOutcome outcome;
    std::vector<Services::IGlobalSession::PlatformPtr> platforms;
    for (const StartLeg& leg : legs) {
        auto platform = session->GetAccountApi(Core::AccountId(leg.Form.AccountId));
        // The loop goes on after a missing account so that the message can name all such legs. The
        // null pointer is stored as well, which keeps the platforms at the same positions as the
        // legs.
        if (!platform) outcome.Legs.push_back(leg.Letter);
        platforms.push_back(std::move(platform));
    }
    if (!outcome.Legs.empty()) {
        outcome.Result = StartOutcome::Kind::Unbound;
        return outcome;
    }

    std::vector<AccountEligibilityValidator::LegAccount> checks;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        AccountEligibilityValidator::LegAccount check;
        check.LegLabel = "Leg " + legs[i].Letter;
        // Asks the platform for the account now instead of relying on the figures the wizard has
        // gathered, which may have changed since.
        check.Account = platforms[i]->QueryAccount(token);
        const auto symbols = platforms[i]->Symbols();
        if (symbols) {
            const auto found = symbols->find(legs[i].Form.Symbol);
            // A symbol missing from the list leaves the field unset, and the validator has to
            // judge that case.
            if (found != symbols->end()) check.Symbol = found->second;
        }
        check.RequestedLots = legs[i].Form.Lot;
        checks.push_back(std::move(check));
    }
    const auto eligibility = AccountEligibilityValidator::Validate(checks, true, true);
    if (eligibility.HasErrors()) {
        outcome.Result = StartOutcome::Kind::Ineligible;
        outcome.Issues = eligibility.Issues();
        return outcome;
    }

    const auto defaults = session->HedgingDefaultsProvider();
    const Engine::HedgingConfig config =
        WizardConfigBuilder::Build(form, defaults ? *defaults : Services::HedgingDefaultsProvider());
    const auto validation = Engine::Deciders::ConfigValidator::Validate(config);
    // The whole result is sorted before deciding, so the user gets all errors together. Warnings
    // do not stop the start; they travel back in the outcome and StartAsync logs them.
    for (const auto& issue : validation.Issues()) {
        if (issue.Severity == ConfigValidationSeverity::Error) {
            outcome.Issues.push_back(issue);
        } else {
            outcome.Warnings.push_back(issue);
        }
    }
    if (!outcome.Issues.empty()) {
        outcome.Result = StartOutcome::Kind::Invalid;
        return outcome;
    }

    Engine::StartHedgingRequest request;
    request.Config = config;
    // In the order of the legs: A, B, and C when it is in use.
    request.Accounts = std::make_shared<const std::vector<Services::IGlobalSession::PlatformPtr>>(platforms);
    request.TemplateId = std::string(StartTemplateId);
    request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
    request.DisplayName = displayName;
    // The only call here that sets something running, which is why it comes after all the checks.
    outcome.InstanceId = session->StartHedgingStrategy(request, std::move(token));
    outcome.Result = StartOutcome::Kind::Started;
    return outcome;
}

QString JoinLines(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

} // namespace

// Each of the three may be empty: StartAsync tests them before use, and then shows no alert, calls
// nobody or logs nothing.
void StrategyWizardViewModel::SetStartServices(std::shared_ptr<Dialogs::IModalAlertService> alerts,
                                               StartedCallback started, std::shared_ptr<Norv::Base::ILogger> log) {
    m_alerts = std::move(alerts);
    m_started = std::move(started);
    m_log = std::move(log);
}

// Copies the whole form into plain values. The review builds its configuration from the same
// snapshot, so a field added here reaches both the review and the start. It reads slots and view
// models and therefore belongs on the UI thread.
WizardForm StrategyWizardViewModel::SnapshotForm() const {
    const auto legOf = [this](const WizardLegSlot& leg) {
        WizardLegForm form;
        form.AccountId = ToStd(leg.AccountId());
        form.Symbol = ToStd(leg.Symbol());
        form.Lot = leg.Lot();
        if (leg.IsFilled() && !leg.Symbol().isEmpty()) {
            const auto platform = m_session->GetAccountApi(Core::AccountId(form.AccountId));
            // The broker's data is attached only when the account lists the symbol; otherwise
            // SymbolInfo stays unset.
            const auto symbols = platform ? platform->Symbols() : nullptr;
            if (symbols) {
                const auto found = symbols->find(form.Symbol);
                if (found != symbols->end()) form.SymbolInfo = found->second;
            }
        }
        return form;
    };
    const auto failureOf = [](const FailureProtectionFormViewModel& vm) {
        return WizardFailureForm{vm.MaxCount(), ToStd(vm.ActionKey()), vm.PauseSeconds()};
    };
    WizardForm form;
    form.A = legOf(*m_legA);
    form.B = legOf(*m_legB);
    form.C = legOf(*m_legC);
    form.UseLegC = m_useLegC;
    form.Product = SymbolProductNormalizer::Normalize(m_legA->Symbol()).toStdString();
    // Leg B names the product when leg A's symbol gives none, the same order that Product uses,
    // but without its dash.
    if (form.Product.empty()) form.Product = SymbolProductNormalizer::Normalize(m_legB->Symbol()).toStdString();
    form.Direction = ToStd(m_direction);
    form.EntryMin = m_entryMin;
    form.EntryMax = m_entryMax;
    form.EntryQualityGuardEnabled = m_guardEnabled;
    form.MinEffectiveEdgePoints = m_minEdge;
    form.AutoExecute = m_autoExecute;
    form.ExecutionModeKey = ToStd(m_executionModeKey);
    form.Executions = m_executions;
    form.ExecutionIntervalSeconds = m_intervalSeconds;
    // The fields hold hours of the user's zone and the form carries UTC hours; the offset is the
    // one in force when the snapshot is taken.
    form.AllowedHoursStartUtc = LocalToUtcHour(m_allowedHoursStart);
    form.AllowedHoursEndUtc = LocalToUtcHour(m_allowedHoursEnd);
    form.OpenFailure = failureOf(*m_openFailure);
    form.EntryQualityFailure = failureOf(*m_entryQualityFailure);
    form.CloseModeKey = ToStd(m_closeModeKey);
    form.MinHoldingEnabled = m_minHoldingEnabled;
    form.MinHoldingMinutes = m_minHoldingMinutes;
    form.MinProfitEnabled = m_minProfitEnabled;
    form.MinProfitAmount = m_minProfit;
    form.CloseOrdersKey = ToStd(m_closeOrdersKey);
    form.CloseFailure = failureOf(*m_closeFailure);
    form.SurvivorModeKey = ToStd(m_survivorModeKey);
    form.SurvivorTpEnabled = m_survivorTpEnabled;
    form.SurvivorTpPoints = m_survivorTpPoints;
    form.SurvivorSlEnabled = m_survivorSlEnabled;
    form.SurvivorSlPoints = m_survivorSlPoints;
    form.MaxQuoteTimeDiffMs = m_maxQuoteTimeDiffMs;
    form.MaxQuoteAgeMs = m_latencyBudget;
    form.MaxSpreadPoints = m_maxSpreadPoints;
    form.BasisJumpEnabled = m_basisJumpEnabled;
    form.MaxBasisJumpPoints = m_maxBasisJumpPoints;
    for (const QString& key : m_triggerEvents->Keys()) form.TriggerKeys.push_back(ToStd(key));
    form.TriggerDelaySeconds = m_triggerDelaySeconds;
    form.BackupDirectionModeKey = ToStd(m_backupDirectionModeKey);
    form.BackupFixedDirectionKey = ToStd(m_backupFixedDirectionKey);
    form.BackupTpEnabled = m_backupTpEnabled;
    form.BackupTakeProfitPoints = m_backupTpPoints;
    form.BackupSlEnabled = m_backupSlEnabled;
    form.BackupStopLossPoints = m_backupSlPoints;
    return form;
}

// Starts the strategy once and reports how it ended. StartSettled is emitted after a refusal and
// after an outcome of any kind, but not when the wizard has gone while the worker was busy.
QCoro::Task<void> StrategyWizardViewModel::StartAsync() {
    const QStringList blocking = BuildReviewBlockingIssues();
    if (!blocking.isEmpty()) {
        // One line is enough for the error text, as the review already lists them all.
        SetErrorMessage(blocking.first());
        emit StartSettled();
        co_return;
    }
    SetErrorMessage(QStringLiteral(""));
    // Locks the wizard while the worker runs: the cancel, back, next and jump commands all test
    // this flag, so they must be told both here and after it is reset.
    m_isStarting = true;
    RefreshNavigationCommands();

    // The form is read here, on the UI thread; the worker sees only the copy.
    const WizardForm form = SnapshotForm();
    std::vector<StartLeg> legs{{"A", form.A}, {"B", form.B}};
    if (form.UseLegC) legs.push_back({"C", form.C});
    const auto alive = m_alive;
    const std::string displayName = ToStd(m_catalog.Name);

    StartOutcome outcome;
    try {
        // Captures copies and the shared session pointer but nothing of the wizard, so the job can
        // finish even if the wizard is destroyed meanwhile.
        auto job = RunOffUiThread([session = m_session, form, legs, displayName](std::stop_token token) {
            return RunStart(session, form, legs, displayName, std::move(token));
        });
        outcome = co_await std::move(job);
    } catch (const std::exception& error) {
        outcome.Result = StartOutcome::Kind::Failed;
        outcome.Message = error.what();
    } catch (...) {
        outcome.Result = StartOutcome::Kind::Failed;
        outcome.Message = "The strategy could not be started.";
    }
    // Must be the first step after the wait, since the log, the flags and the signals used below
    // are members of a wizard that may no longer exist.
    if (!*alive) co_return;

    for (const auto& warning : outcome.Warnings) {
        if (m_log) m_log->LogWarning("Hedging configuration warning {Code}: {Message}", warning.Code, warning.Message);
    }
    m_isStarting = false;
    std::optional<Dialogs::ModalAlertRequest> alert;
    switch (outcome.Result) {
    case StartOutcome::Kind::Started:
        // Keeps Next disabled from here on, so the same form is not started a second time.
        m_hasStarted = true;
        break;
    case StartOutcome::Kind::Unbound: {
        QStringList letters;
        for (const auto& letter : outcome.Legs) letters.append(FromUtf8(letter));
        SetErrorMessage(QStringLiteral("Previous accounts (Leg ") + letters.join(QStringLiteral(", ")) +
                        QStringLiteral(") are no longer connected. Pick replacements before re-arming."));
        break;
    }
    case StartOutcome::Kind::Ineligible: {
        QStringList lines;
        for (const auto& issue : outcome.Issues) {
            // The accounts as the user knows them: server and login, not the stored id.
            QString line = IssueLine(issue);
            for (const WizardLegSlot* leg : {m_legA, m_legB, m_legC}) {
                if (leg->IsFilled()) line.replace(leg->AccountId(), AccountLabel(*leg));
            }
            lines.append(line);
        }
        const QString body = Format("WzAccountCheckRefusedBodyFmt", {ToStd(JoinLines(lines))});
        // The same text goes into the error message and the alert, so it stays readable after the
        // alert is closed, or when no alert service was set.
        SetErrorMessage(body);
        Dialogs::ModalAlertRequest request;
        request.Title = Text("WzAccountCheckFailedTitle");
        request.Body = body;
        request.PrimaryLabel = Text("ModalAcknowledge");
        request.Kind = Dialogs::ModalAlertKind::NeedsAttention;
        alert = std::move(request);
        break;
    }
    case StartOutcome::Kind::Invalid: {
        QStringList lines;
        for (const auto& issue : outcome.Issues) lines.append(FromUtf8(issue.Message));
        SetErrorMessage(Format("WzConfigInvalidFmt", {ToStd(JoinLines(lines))}));
        break;
    }
    case StartOutcome::Kind::Failed:
        SetErrorMessage(FromUtf8(outcome.Message));
        break;
    }
    RefreshNavigationCommands();
    // Emitted before the callback and the alert: the callback may end the wizard, and the alert
    // would make listeners wait until the user closes it.
    emit StartSettled();
    if (outcome.Result == StartOutcome::Kind::Started) {
        // Last: the host may close the wizard from the callback.
        if (m_started) m_started(outcome.InstanceId);
        co_return;
    }
    if (alert && m_alerts) {
        try {
            auto shown = m_alerts->ShowAsync(std::move(*alert), {});
            co_await std::move(shown);
        } catch (...) {
            // The banner already carries the same text.
        }
    }
}

// Fills the form from a stored configuration through the ordinary setters, so their limits and
// notices apply. A section that is missing leaves its fields as they are. Legs whose account
// cannot be found are gathered and named in one message at the end.
void StrategyWizardViewModel::LoadConfiguration(const Engine::HedgingConfig& config) {
    QStringList unbound;
    const auto findAccount = [this](const std::string& id) -> StrategyAccount* {
        for (StrategyAccount* account : m_legA->EligibleAccounts()) {
            if (account->AccountId() == FromUtf8(id)) return account;
        }
        return nullptr;
    };
    const auto loadLeg = [&](WizardLegSlot* leg, const std::string& id, const std::string& symbol,
                             const Decimal& lot) {
        // Without its account a leg is left entirely as it stands, with its symbol and lot not
        // loaded; only its letter is noted.
        StrategyAccount* account = id.empty() ? nullptr : findAccount(id);
        if (account == nullptr) {
            unbound.append(leg->Key());
            return;
        }
        // The account goes first, because its change rebuilds the symbol list and may clear a
        // symbol the leg still held. The stored symbol then comes in after that clearing.
        leg->SetAccount(account);
        leg->SetSymbol(FromUtf8(symbol));
        leg->SetLot(lot);
    };
    if (config.Accounts) {
        if (const auto& a = config.Accounts->A) loadLeg(m_legA, a->AccountInstanceId, a->Symbol, a->VolumeLots);
        if (const auto& b = config.Accounts->B) loadLeg(m_legB, b->AccountInstanceId, b->Symbol, b->VolumeLots);
        if (const auto& c = config.Accounts->C; c && c->Enabled) {
            // Switched on before the leg is filled, and after legs A and B: switching on clears an
            // account in leg C that one of them already uses.
            SetUseLegC(true);
            loadLeg(m_legC, c->AccountInstanceId.value_or(std::string()), c->Symbol.value_or(std::string()),
                    c->VolumeLots.value_or(WizardLegSlot::LotCap()));
        }
    }
    // An absent section keeps the form's values. An action for which the builder has no key also
    // leaves the chosen action alone, while the count is still taken over.
    const auto loadFailure = [](FailureProtectionFormViewModel* vm, const std::optional<Engine::FailureProtectionConfig>& f) {
        if (!f) return;
        vm->SetMaxCount(f->MaxCount);
        const std::string key = WizardConfigBuilder::FailureActionKey(f->Action);
        if (!key.empty()) vm->SetActionKey(FromUtf8(key));
        if (f->PauseSeconds) vm->SetPauseSeconds(*f->PauseSeconds);
    };
    // An empty key means that the stored value has no counterpart in the form, and the present
    // choice stays.
    const auto setKey = [](const std::string& key, auto&& apply) {
        if (!key.empty()) apply(FromUtf8(key));
    };
    if (const auto& execution = config.Execution) {
        setKey(WizardConfigBuilder::ExecutionModeKey(execution->Mode), [this](const QString& k) { SetExecutionModeKey(k); });
        if (execution->Mode == Engine::ExecutionMode::FixedCount && execution->MaxExecutionSets) {
            SetExecutions(*execution->MaxExecutionSets);
        }
        // A stored interval under ten seconds is raised to 10 by the setter, whatever the mode.
        SetExecutionIntervalSeconds(execution->IntervalSeconds);
    }
    if (const auto& entry = config.EntryRule) {
        SetAutoExecute(entry->AutoEntry);
        setKey(WizardConfigBuilder::DirectionKey(entry->Direction), [this](const QString& k) { SetDirection(k); });
        if (entry->BasisRange) {
            // The upper bound first: a lower bound above the old upper one must not be clamped away.
            SetEntryMax(entry->BasisRange->MaxPoints);
            SetEntryMin(entry->BasisRange->MinPoints);
        }
        if (entry->AllowedHours) {
            // Stored hours are UTC and the fields are local, so they go through the reverse of the
            // conversion in SnapshotForm.
            SetAllowedHoursStart(UtcToLocalHour(entry->AllowedHours->StartHour));
            SetAllowedHoursEnd(UtcToLocalHour(entry->AllowedHours->EndHour));
        }
        // Loaded after the band and before the switch. Turning the guard on then clamps the stored
        // floor against the loaded minimum: a floor of 20 over a minimum of 15 becomes 15.
        SetMinEffectiveEdgePoints(entry->MinEffectiveEdgePoints);
        SetEntryQualityGuardEnabled(entry->EntryQualityGuardEnabled);
        loadFailure(m_openFailure, entry->OpenFailureProtection);
        loadFailure(m_entryQualityFailure, entry->EntryQualityFailureProtection);
    }
    if (const auto& close = config.CloseRule) {
        setKey(WizardConfigBuilder::CloseModeKey(close->Mode), [this](const QString& k) { SetCloseModeKey(k); });
        if (close->Automatic) {
            setKey(WizardConfigBuilder::CloseOrdersKey(close->Automatic->CloseOrders),
                   [this](const QString& k) { SetCloseOrdersKey(k); });
            if (const auto& conditions = close->Automatic->Conditions) {
                SetMinHoldingEnabled(conditions->MinHoldingEnabled);
                // Whole minutes, rounded up, so a stored holding time is never shortened.
                SetMinHoldingMinutes((conditions->MinHoldingSeconds + 59) / 60);
                SetMinProfitEnabled(conditions->MinProfitEnabled);
                // A rule without the profit condition stores no amount; the form keeps its own.
                if (conditions->MinProfitEnabled) SetMinProfitAmount(conditions->MinProfitAmount);
            }
        }
        loadFailure(m_closeFailure, close->CloseFailureProtection);
    }
    if (const auto& survivor = config.SurvivorRule) {
        setKey(WizardConfigBuilder::SurvivorModeKey(survivor->Mode), [this](const QString& k) { SetSurvivorModeKey(k); });
        if (survivor->FixedTakeProfit) {
            // A stored distance of 0 means that the order is switched off. The number in the form
            // is then left as it was, so switching the order on again does not begin at 0.
            SetSurvivorTpEnabled(survivor->FixedTakeProfit->Points > Decimal());
            if (survivor->FixedTakeProfit->Points > Decimal()) SetSurvivorTpPoints(survivor->FixedTakeProfit->Points);
        }
        if (survivor->FixedStopLoss) {
            SetSurvivorSlEnabled(survivor->FixedStopLoss->Points > Decimal());
            if (survivor->FixedStopLoss->Points > Decimal()) SetSurvivorSlPoints(survivor->FixedStopLoss->Points);
        }
    }
    if (const auto& market = config.MarketProtection) {
        SetMarketMaxQuoteTimeDiffMs(market->MaxQuoteTimeDiffMs);
        SetLatencyBudget(market->MaxQuoteAgeMs);
        SetMarketMaxSpreadPoints(market->MaxSpreadPoints);
        if (market->BasisJump) {
            SetMarketBasisJumpEnabled(market->BasisJump->Enabled);
            SetMarketMaxBasisJumpPoints(market->BasisJump->MaxPoints);
        }
    }
    if (const auto& legC = config.EventLegC) {
        if (legC->Trigger) {
            // A trigger section without events empties the choice, and with leg C in use an empty
            // choice blocks the start until the user picks one.
            QStringList keys;
            if (legC->Trigger->Events) {
                for (const auto event : *legC->Trigger->Events) {
                    const QString key = FromUtf8(WizardConfigBuilder::TriggerKey(event));
                    // Events without a key are left out and a repeated event is taken once, so the
                    // choice holds no blank or double entries.
                    if (!key.isEmpty() && !keys.contains(key)) keys.append(key);
                }
            }
            m_triggerEvents->SetKeys(keys);
            SetBackupTriggerDelaySeconds(legC->Trigger->DelaySeconds);
        }
        if (legC->Direction) {
            setKey(WizardConfigBuilder::BackupDirectionKey(legC->Direction->Mode),
                   [this](const QString& k) { SetBackupDirectionModeKey(k); });
            if (legC->Direction->FixedDirection) {
                setKey(WizardConfigBuilder::SideKey(*legC->Direction->FixedDirection),
                       [this](const QString& k) { SetBackupFixedDirectionKey(k); });
            }
        }
        if (const auto& tpsl = legC->ModifyOrderTpSl) {
            // The same reading as for the survivor: 0 turns the order off and keeps the distance
            // already in the form.
            SetBackupTpEnabled(tpsl->TakeProfitPoints > Decimal());
            if (tpsl->TakeProfitPoints > Decimal()) SetBackupTakeProfitPoints(tpsl->TakeProfitPoints);
            SetBackupSlEnabled(tpsl->StopLossPoints > Decimal());
            if (tpsl->StopLossPoints > Decimal()) SetBackupStopLossPoints(tpsl->StopLossPoints);
        }
    }
    // Comes after the legs are filled, because OnLegChanged removes a standing error whenever an
    // account, symbol or lot changes.
    if (!unbound.isEmpty()) {
        SetErrorMessage(QStringLiteral("Previous accounts (Leg ") + unbound.join(QStringLiteral(", ")) +
                        QStringLiteral(") are no longer connected. Pick replacements before re-arming."));
    }
    // A last full pass, so that texts made from several fields are read again once all of them are
    // in place.
    RefreshDerived();
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
