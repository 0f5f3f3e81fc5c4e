/*
 * Stands in for the instance panels' view model, with a list of past sets and a log of execution
 * sets built from plain maps. Both lists pass through the history records and their row factories,
 * so views are fed the row types ExecSetRow and ExecOrderRow. Past sets are added and removed one
 * by one and can be selected; the log is replaced as a whole by reloadSets. Commands count their
 * runs, and the count texts are worked out from the rows on each read.
 */
#include "Norv/Testing/Ui/FakeInstancePanelsViewModel.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"
#include "StandInValues.h"

#include <QDateTime>
#include <QJSValue>

#include <vector>

namespace Norv::Testing::Ui {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::RelayCommand;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::App::Services::ExecAccountRef;
using Norv::Vorerev::App::Services::ExecOrderDto;
using Norv::Vorerev::App::Services::ExecOrderRow;
using Norv::Vorerev::Engine::OrderStatus;
using Norv::Vorerev::App::Services::ExecSetDto;
using Norv::Vorerev::App::Services::ExecSetRow;
using Norv::Vorerev::App::Services::ExecSetStatus;
using Norv::Vorerev::App::Services::ExecSide;

namespace {

// Values passed from QML script can arrive wrapped in a QJSValue, whose type would defeat the
// checks for lists, dates and nulls below. Other values pass through untouched.
QVariant Plain(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

std::string Utf8(const QVariant& value) { return Plain(value).toString().toStdString(); }

// Empty text takes the fallback, so a missing key, a null and an empty string are treated alike: a
// missing Lot with fallback "0.10" gives 0.10. Other text must be a valid decimal.
Decimal DecimalOf(const QVariant& value, const char* fallback = "0") {
    const QString text = Plain(value).toString();
    return Decimal::Parse(text.isEmpty() ? std::string(fallback) : text.toStdString());
}

// A script Date arrives as a QDateTime and is converted through its milliseconds since the epoch,
// which keeps the same moment in any time zone. Everything else is parsed as text, so callers
// supply a default for a missing key.
Instant InstantOf(const QVariant& value) {
    const QVariant plain = Plain(value);
    if (plain.metaType() == QMetaType::fromType<QDateTime>()) {
        return Instant::FromUnixMilliseconds(plain.toDateTime().toMSecsSinceEpoch());
    }
    return Instant::Parse(plain.toString().toStdString());
}

// Entries that are not objects are left out, so later positions move up: an object, a number and
// an object give a list of two.
QList<QObject*> ObjectsOf(const QVariant& value) {
    QList<QObject*> objects;
    for (const QVariant& item : Plain(value).toList()) {
        if (QObject* object = item.value<QObject*>()) objects.append(object);
    }
    return objects;
}

// The position of the matching name becomes the enum value, so each table must follow its enum's
// order from 0 without gaps. In the set statuses "partial" is at index 2 and yields the enumerator
// with value 2. The match is case-sensitive, and unknown or missing text gives the fallback.
template<class E, std::size_t N>
E Pick(const QVariant& value, const char* const (&names)[N], E fallback) {
    const QString text = Plain(value).toString();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) return static_cast<E>(i);
    }
    return fallback;
}

} // namespace

// The fixed clock is shared with every row built here, so times relative to now do not depend on
// the day of the run. It starts shortly after the default creation time of a set, 09:41:07 on the
// same day.
FakeInstancePanelsViewModel::FakeInstancePanelsViewModel(QObject* parent)
    : QObject(parent),
      m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2025, 3, 2, 10, 0))),
      m_pastSets(new RowListModel(ExecSetRow::staticMetaObject, this)),
      m_selectPastSet(new RelayCommand([this](const QVariant& id) { SelectPastSet(id.toString()); }, {}, this)),
      m_sets(new RowListModel(ExecSetRow::staticMetaObject, this)),
      m_toggleSet(new RelayCommand(
          [this](const QVariant& row) {
              // The run is counted and announced before the row flips, so a listener to
              // RunsChanged still sees the old expansion. A call without a set row is counted as
              // well but changes nothing else.
              ++m_toggleRuns;
              emit RunsChanged();
              if (auto* set = qobject_cast<ExecSetRow*>(row.value<QObject*>())) set->SetIsExpanded(!set->IsExpanded());
          },
          {}, this)),
      m_retry(new RelayCommand(
          [this] {
              // Retrying loads nothing here; the count is the whole effect.
              ++m_retryRuns;
              emit RunsChanged();
          },
          {}, this)) {
    // Forwarding the count signals lets the add, remove and clear methods change the model without
    // announcing the list themselves.
    connect(m_pastSets, &RowListModel::CountChanged, this, &FakeInstancePanelsViewModel::PastSetsChanged);
    connect(m_sets, &RowListModel::CountChanged, this, &FakeInstancePanelsViewModel::InstanceExecutionSetsChanged);
}

FakeInstancePanelsViewModel::~FakeInstancePanelsViewModel() = default;

// Keeps the handle of its one language connection, so that exactly this link is cut when the
// settings change. Rows receive the new settings before the signals go out, so views that read
// them in response find the new texts. Null is allowed and is passed on to the rows.
void FakeInstancePanelsViewModel::SetSettings(AppSettingsViewModel* value) {
    if (m_settings == value) return;
    QObject::disconnect(m_languageConnection);
    m_languageConnection = {};
    m_settings = value;
    if (value != nullptr) {
        // As the screen's model does: the log's rows get the settings again; the pills too.
        m_languageConnection = connect(value, &AppSettingsViewModel::LanguageChanged, this, [this] {
            // Reads the member when the signal arrives, so the rows are given whatever settings
            // are current then.
            for (QObject* row : m_sets->Rows()) static_cast<ExecSetRow*>(row)->SetSettings(m_settings);
            for (QObject* row : m_pastSets->Rows()) static_cast<ExecSetRow*>(row)->SetSettings(m_settings);
            emit InstanceExecutionSetsChanged();
        });
    }
    for (QObject* row : m_pastSets->Rows()) static_cast<ExecSetRow*>(row)->SetSettings(value);
    for (QObject* row : m_sets->Rows()) static_cast<ExecSetRow*>(row)->SetSettings(value);
    emit SettingsChanged();
    emit InstanceExecutionSetsChanged();
}

// The translated pattern carries a {0} that is replaced by the count, or by a dash when the ledger
// could not be read. Without settings there is no pattern, and three rows give "3 sets".
QString FakeInstancePanelsViewModel::InstanceExecutionSetsCountText() const {
    const int count = m_sets->Count();
    const QString shown = m_ledgerReadFailed ? QStringLiteral("\u2014") : QString::number(count);
    return m_settings ? m_settings->Translate(QStringLiteral("TerminalSetsPillFmt")).replace(QStringLiteral("{0}"), shown)
                      : QString::number(count) + QStringLiteral(" sets");
}

// Counts legs over all sets of the log, not sets: one with two legs and one with three give 5.
// Expansion plays no part, so collapsed sets count too.
QString FakeInstancePanelsViewModel::InstanceExecutionOrdersCountText() const {
    int legs = 0;
    for (QObject* row : m_sets->Rows()) legs += static_cast<int>(static_cast<ExecSetRow*>(row)->Legs().size());
    const QString shown = m_ledgerReadFailed ? QStringLiteral("\u2014") : QString::number(legs);
    return m_settings ? m_settings->Translate(QStringLiteral("TerminalOrdersPillFmt")).replace(QStringLiteral("{0}"), shown)
                      : QString::number(legs) + QStringLiteral(" orders");
}

// Accounts is a list of objects, so it is handled before the chain and announces itself. For the
// rest, name and value go into one setter object, and each line offers a property with its type; a
// new property needs its own line here. Settings runs through SetSettings, so connections and rows
// follow as well.
void FakeInstancePanelsViewModel::set(const QString& name, const QVariant& value) {
    if (name == QLatin1String("Accounts")) {
        m_accounts = ObjectsOf(value);
        emit AccountsChanged();
        return;
    }
    StandInValues::Setter setter(this, name, value);
    setter.Text("Symbol", [this](const QString& v) { SetSymbol(v); });
    setter.Text("ThresholdText", [this](const QString& v) { SetThresholdText(v); });
    setter.Text("ExitText", [this](const QString& v) { SetExitText(v); });
    setter.Text("LotAText", [this](const QString& v) { SetLotAText(v); });
    setter.Text("LotBText", [this](const QString& v) { SetLotBText(v); });
    setter.Text("ModeText", [this](const QString& v) { SetModeText(v); });
    setter.Text("FilledText", [this](const QString& v) { SetFilledText(v); });
    setter.Text("RealizedPnlText", [this](const QString& v) { SetRealizedPnlText(v); });
    setter.Text("FloatingPnlSubLine", [this](const QString& v) { SetFloatingPnlSubLine(v); });
    setter.Text("PnlText", [this](const QString& v) { SetPnlText(v); });
    setter.Text("EndedChipText", [this](const QString& v) { SetEndedChipText(v); });
    setter.Text("CreatedAt", [this](const QString& v) { SetCreatedAt(v); });
    setter.Text("EndedAt", [this](const QString& v) { SetEndedAt(v); });
    setter.Text("Runtime", [this](const QString& v) { SetRuntime(v); });
    setter.Flag("HasFloatingPnl", [this](bool v) { SetHasFloatingPnl(v); });
    setter.Flag("PnlIsPositive", [this](bool v) { SetPnlIsPositive(v); });
    setter.Flag("PnlIsNegative", [this](bool v) { SetPnlIsNegative(v); });
    setter.Flag("RealizedPnlIsPositive", [this](bool v) { SetRealizedPnlIsPositive(v); });
    setter.Flag("RealizedPnlIsNegative", [this](bool v) { SetRealizedPnlIsNegative(v); });
    setter.Flag("IsEnded", [this](bool v) { SetIsEnded(v); });
    setter.Object<AppSettingsViewModel>("Settings", [this](AppSettingsViewModel* v) { SetSettings(v); });
}

// Builds the records first and the rows from them. Symbol, set id and creation time are given once
// and copied to each leg. The new set is appended at the end and returned, still owned by this
// object, so the caller must not delete it.
QObject* FakeInstancePanelsViewModel::addPastSet(const QVariantMap& values) {
    static const char* const setStatuses[] = {"completed", "running", "partial", "failed"};
    static const LegRole roles[] = {LegRole::LegA, LegRole::LegB, LegRole::LegC};
    ExecSetDto dto;
    dto.Id = Utf8(values.value(QStringLiteral("Id")));
    dto.Created = InstantOf(values.value(QStringLiteral("CreatedAt"), QStringLiteral("2025-03-02T09:41:07.125Z")));
    dto.Status = Pick(values.value(QStringLiteral("Status")), setStatuses, ExecSetStatus::Completed);
    dto.ClosedAtBroker = Plain(values.value(QStringLiteral("ClosedAtBroker"), false)).toBool();
    const std::string symbol = Utf8(values.value(QStringLiteral("Symbol"), QStringLiteral("XAUUSD")));
    dto.Symbols = {symbol};
    // A past set given "LatencyMs" null is one whose latency is not read.
    const QVariant latency = Plain(values.value(QStringLiteral("LatencyMs"), 80));
    if (!latency.isNull()) dto.LatencyMs = latency.toInt();
    // A past set given "Pnl" null is one whose profit is not read.
    const QVariant pnl = Plain(values.value(QStringLiteral("Pnl")));
    // A missing key and a null differ here: without "Pnl" the profit is a known 0, with null it is
    // an empty figure, and with 12.5 it is a known 12.5. The null test alone cannot tell the first
    // two apart, hence the check with contains.
    dto.Pnl = pnl.isNull() && values.contains(QStringLiteral("Pnl"))
                  ? Norv::Vorerev::App::Figure()
                  : Norv::Vorerev::App::Figure::Known(DecimalOf(values.value(QStringLiteral("Pnl"))));
    // One leg on each given account, in the order A, B, C.
    std::vector<ExecOrderDto> legDtos;
    const QList<QObject*> accounts = ObjectsOf(values.value(QStringLiteral("Legs")));
    // The limit of three matches the roles table; a fourth account would read past its end and is
    // left out.
    for (qsizetype i = 0; i < accounts.size() && i < 3; ++i) {
        const QObject* account = accounts[i];
        ExecOrderDto leg;
        leg.AccountId = Utf8(account->property("AccountId"));
        if (leg.AccountId.empty()) leg.AccountId = "acc-" + std::to_string(i + 1);  // a stand-in without an id
        leg.Broker = Utf8(account->property("BrokerName"));
        leg.Server = Utf8(account->property("Server"));
        leg.Login = Utf8(account->property("Login"));
        leg.ColorHex = Utf8(account->property("ColorHex"));
        leg.Role = roles[i];
        leg.Symbol = symbol;
        leg.Lot = DecimalOf(values.value(QStringLiteral("Lot")), "0.10");
        leg.Status = OrderStatus::Closed;
        leg.SetId = dto.Id;
        leg.Created = dto.Created;
        // The account reference copies its texts from the leg, so it has to be made before the leg
        // is moved away below.
        dto.Accounts.push_back(ExecAccountRef{leg.AccountId, leg.Broker, leg.Platform, leg.ColorHex, leg.Login,
                                              leg.Server});
        legDtos.push_back(std::move(leg));
    }
    std::vector<ExecOrderRow*> legs;
    for (const ExecOrderDto& leg : legDtos) legs.push_back(ExecOrderRow::FromDto(leg, m_clock));
    ExecSetRow* row = ExecSetRow::FromDto(dto, legs, m_clock, this);
    // The legs are created before the set row that is to own them. Making it their parent
    // afterwards means that deleting the set deletes its legs too.
    for (ExecOrderRow* leg : legs) leg->setParent(row);
    // Done before the append, so a view that reads the row on insertion already finds its
    // settings. These can be null if none were set.
    row->SetSettings(m_settings);
    m_pastSets->Append(row);
    return row;
}

// A row that is not in the list is left alone. If the removed row was the selected one, the
// selection is cleared and announced before the deletion is scheduled, so no view is left holding
// a row about to go.
void FakeInstancePanelsViewModel::removePastSet(QObject* row) {
    if (!m_pastSets->Remove(row)) return;
    if (m_selectedPastSet == row) {
        m_selectedPastSet = nullptr;
        emit SelectedPastSetChanged();
    }
    row->deleteLater();
}

void FakeInstancePanelsViewModel::clearPastSets() {
    // Copied first because Clear empties the model, and the rows are still needed for deletion.
    const QList<QObject*> rows = m_pastSets->Rows();
    m_pastSets->Clear();
    for (QObject* row : rows) row->deleteLater();
    // Whichever row was selected, it was among those cleared, so the pointer has to be dropped.
    // The signal is sent only if there was a selection.
    if (m_selectedPastSet) {
        m_selectedPastSet = nullptr;
        emit SelectedPastSetChanged();
    }
}

// Each call is counted, even one with an empty id, which leaves the selection as it is. An id that
// matches no row unmarks every row and clears the selection. If several rows share the id, all are
// marked, but the first becomes the selected set.
void FakeInstancePanelsViewModel::SelectPastSet(const QString& id) {
    ++m_selectRuns;
    emit RunsChanged();
    if (id.isEmpty()) return;
    QObject* first = nullptr;
    for (QObject* object : m_pastSets->Rows()) {
        auto* row = static_cast<ExecSetRow*>(object);
        const bool match = row->Id() == id;
        row->SetIsSelected(match);
        if (match && !first) first = row;
    }
    // Choosing the selected set again counts as a run but sends no selection signal.
    if (m_selectedPastSet != first) {
        m_selectedPastSet = first;
        emit SelectedPastSetChanged();
    }
}

// Replaces the whole log. Every new row is finished before the model is touched, so views go from
// the old log to the new one in a single reset. Old row objects are not reused, so expansion and
// selection start afresh.
void FakeInstancePanelsViewModel::reloadSets(const QVariantList& sets) {
    static const char* const setStatuses[] = {"completed", "running", "partial", "failed"};
    // The ledger's own names, in the order of the order status.
    static const char* const orderStatuses[] = {"Pending", "Submitted", "Opened", "PartiallyFilled", "Closing", "Closed",
                                                "ModifyTpSlPending", "ModifyTpSlFailed", "OpenFailed", "CloseFailed",
                                                "Unknown"};
    // Buy has to come first, since the index is cast to the side.
    static const char* const sides[] = {"buy", "sell"};
    QList<QObject*> rows;
    rows.reserve(sets.size());
    for (const QVariant& item : sets) {
        // Unwrapped per item, because the list itself may be plain while its entries still come
        // from script.
        const QVariantMap set = Plain(item).toMap();
        ExecSetDto dto;
        dto.Id = Utf8(set.value(QStringLiteral("Id")));
        dto.Created = InstantOf(set.value(QStringLiteral("Created"), QStringLiteral("2025-03-02T09:41:07.125Z")));
        for (const QVariant& symbol : Plain(set.value(QStringLiteral("Symbols"))).toList()) {
            dto.Symbols.push_back(symbol.toString().toStdString());
        }
        for (const QVariant& account : Plain(set.value(QStringLiteral("Accounts"))).toList()) {
            const QVariantMap a = account.toMap();
            ExecAccountRef ref;
            ref.Id = Utf8(a.value(QStringLiteral("Id")));
            ref.Broker = Utf8(a.value(QStringLiteral("Broker")));
            ref.Server = Utf8(a.value(QStringLiteral("Server")));
            ref.ColorHex = Utf8(a.value(QStringLiteral("ColorHex"), QStringLiteral("#2563EB")));
            ref.Login = Utf8(a.value(QStringLiteral("Login")));
            dto.Accounts.push_back(std::move(ref));
        }
        // Unlike in addPastSet, a null profit is not kept apart here: null and a missing key both
        // give a known 0.
        dto.Pnl = Norv::Vorerev::App::Figure::Known(DecimalOf(set.value(QStringLiteral("Pnl"))));
        // A missing latency gives 90, but an explicit null converts to 0.
        dto.LatencyMs = Plain(set.value(QStringLiteral("LatencyMs"), 90)).toInt();
        dto.Status = Pick(set.value(QStringLiteral("Status")), setStatuses, ExecSetStatus::Completed);
        std::vector<ExecOrderRow*> legs;
        for (const QVariant& legValue : Plain(set.value(QStringLiteral("Legs"))).toList()) {
            const QVariantMap l = legValue.toMap();
            ExecOrderDto leg;
            leg.Ticket = Utf8(l.value(QStringLiteral("Ticket"), QStringLiteral("82749301")));
            leg.Broker = Utf8(l.value(QStringLiteral("Broker")));
            leg.Server = Utf8(l.value(QStringLiteral("Server")));
            leg.ColorHex = Utf8(l.value(QStringLiteral("ColorHex"), QStringLiteral("#2563EB")));
            // The role is given as a number, not a name, and is cast directly, so it must be the
            // value of a role.
            leg.Role = static_cast<LegRole>(Plain(l.value(QStringLiteral("Role"), 0)).toInt());
            leg.Symbol = Utf8(l.value(QStringLiteral("Symbol"), QStringLiteral("XAUUSD")));
            leg.Side = Pick(l.value(QStringLiteral("Side")), sides, ExecSide::Buy);
            leg.Lot = DecimalOf(l.value(QStringLiteral("Lot")), "0.10");
            leg.Px = DecimalOf(l.value(QStringLiteral("Px")), "2351.42");
            leg.FillMs = Plain(l.value(QStringLiteral("FillMs"), 80)).toInt();
            // With HasPnl false the leg has no profit figure, even if Pnl is given. When both keys
            // are missing, the leg has a known profit of 0.
            leg.Pnl = Norv::Vorerev::App::Figure::When(Plain(l.value(QStringLiteral("HasPnl"), true)).toBool(),
                                                       DecimalOf(l.value(QStringLiteral("Pnl"))));
            leg.Slip = DecimalOf(l.value(QStringLiteral("Slip")));
            leg.HasSlippage = Plain(l.value(QStringLiteral("HasSlippage"), false)).toBool();
            leg.PointSize = Decimal::Parse("0.01");
            leg.Status = Pick(l.value(QStringLiteral("Status")), orderStatuses, OrderStatus::Closed);
            // The leg takes its id and time from the set, so the two cannot disagree and the input
            // need not repeat them.
            leg.SetId = dto.Id;
            leg.Created = dto.Created;
            legs.push_back(ExecOrderRow::FromDto(leg, m_clock));
        }
        ExecSetRow* row = ExecSetRow::FromDto(dto, legs, m_clock, this);
        // From here on the leg is released together with its set when a later reload drops it.
        for (ExecOrderRow* leg : legs) leg->setParent(row);
        row->SetSettings(m_settings);
        rows.append(row);
    }
    const QList<QObject*> previous = m_setRows;
    m_setRows = rows;
    // The model lets go of the old rows before they are scheduled for deletion; the other way
    // round, it could still hand out rows about to be destroyed. The copy in previous is needed
    // because m_setRows already holds the new ones.
    m_sets->Reset(rows);
    for (QObject* row : previous) row->deleteLater();
    // Sent on every reload, because the order count can change while the number of sets stays the
    // same: two sets with two legs each may give way to two with three.
    emit InstanceExecutionSetsChanged();
}

} // namespace Norv::Testing::Ui
