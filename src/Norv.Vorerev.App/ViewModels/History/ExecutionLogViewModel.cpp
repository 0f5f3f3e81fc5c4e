/*
 * Shows the execution log as two filtered lists, sets and orders, with key figures over the same
 * read. A load asks the reader off the UI thread; back on it, the newest request's snapshot
 * becomes row objects, ReplaceRead swaps them in and ApplyFilters fills both lists. Search and
 * filter changes go straight to ApplyFilters, while a new range starts a load. Rows are children
 * of the view model, and a replaced read is released after the lists have let go of it. Loads
 * share a small state object that outlives the view model, and disposal waits on it for a limited
 * time.
 */
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/CountTexts.h"

#include "LocalNow.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/StubExecutionLogReader.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <coroutine>
#include <limits>

namespace Norv::Vorerev::App::ViewModels {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Services::ExecAccountRef;
using Services::ExecOrderDto;
using Services::ExecOrderRow;
using Services::ExecSetRow;
using Services::ExecStrategyRef;

namespace {

// The filter value for "no restriction". It heads the option lists built here, and an empty filter
// value is turned into it.
const QString All = QStringLiteral("all");
constexpr TimeSpan DisposeWaitLimit = TimeSpan::FromSeconds(2);

// Passes the length along, so the text need not end at its first null character.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsBlank(const std::string& text) { return FromUtf8(text).trimmed().isEmpty(); }

// Half to even, then saturated into a 32-bit integer.
int RoundToInt32(const Decimal& value) {
    // Half to even: 2.5 becomes 2 and 3.5 becomes 4. The two bounds are tested as decimals before
    // the conversion, so the final cast cannot overflow.
    const Decimal rounded = Decimal::Round(value, 0, Norv::Base::MidpointRounding::ToEven);
    if (rounded >= Decimal(static_cast<long long>(std::numeric_limits<std::int32_t>::max()))) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= Decimal(static_cast<long long>(std::numeric_limits<std::int32_t>::min()))) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<int>(rounded.ToInt64());
}

// Compares with the enum's own name, not a translated one, so filter options must carry enum names
// as their values.
template<class E>
bool NameMatches(E value, const QString& filter) {
    return QString::fromLatin1(Core::EnumToString(value)).compare(filter, Qt::CaseInsensitive) == 0;
}

// The search texts are mostly ASCII (ids, symbols, servers), which is lowered here directly;
// QString::toLower looks every character up in the Unicode tables.
QString Lowered(QString text) {
    const qsizetype size = text.size();
    const QChar* read = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        // One character beyond ASCII hands the whole text to the Unicode conversion. Reading
        // through constData() avoids a copy of a shared string until something has to be written.
        if (read[i].unicode() >= 0x80) return text.toLower();
    }
    // Detaches from a shared buffer, so the caller's string keeps its capitals.
    QChar* write = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = write[i].unicode();
        if (c >= u'A' && c <= u'Z') write[i] = QChar(static_cast<char16_t>(c + (u'a' - u'A')));
    }
    return text;
}

int Compare(const Instant& a, const Instant& b) {
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A one-shot signal for the disposal wait: whichever of "the last load ended" and "the limit
// passed" comes first resumes the waiter.
struct OneShot {
    // Set while a waiter is suspended, empty otherwise.
    std::coroutine_handle<> Handle;
    bool Done = false;

    // The first call counts, later ones do nothing. There is no lock: Fire and the wait must run
    // on the same thread.
    void Fire() {
        if (Done) return;
        Done = true;
        if (Handle) {
            // Taken out before resuming, because the resumed waiter drops its references and may
            // destroy this object. Nothing after resume() may touch a member.
            auto handle = Handle;
            Handle = {};
            handle.resume();
        }
    }
};

// Skips the suspension if the signal fired before the wait began; otherwise the handle is left for
// Fire to resume.
struct OneShotAwaiter {
    std::shared_ptr<OneShot> Shot;
    bool await_ready() const noexcept { return Shot->Done; }
    void await_suspend(std::coroutine_handle<> handle) { Shot->Handle = handle; }
    void await_resume() const noexcept {}
};

} // namespace

// Shared by the view model and its running loads, so a load that ends after the view model is
// gone touches nothing but this.
struct ExecutionLogViewModel::LoadState {
    // Cleared by the view model's destructor. A load reads it after its wait, before touching the
    // view model.
    bool Alive = true;
    // Loads that have begun and not yet ended, including outdated and cancelled ones.
    int Pending = 0;
    // Number of the newest request; a load with a lower one ends without showing anything.
    std::uint64_t Latest = 0;
    // Present only while a disposal is waiting.
    std::shared_ptr<OneShot> DisposeWait;

    void LoadEnded() {
        // Counts down first, so a waiter resumed by Fire already finds 0.
        --Pending;
        if (Pending == 0 && DisposeWait) DisposeWait->Fire();
    }
};

ExecutionLogViewModel::ExecutionLogViewModel(std::shared_ptr<Services::IExecutionLogReader> reader,
                                             std::shared_ptr<Norv::Base::ITimeProvider> time,
                                             std::shared_ptr<Norv::Base::ILogger> log,
                                             std::shared_ptr<IScreenSettings> settings, QObject* parent)
    : ScreenModelBase(parent),
      m_reader(std::move(reader)),
      m_time(std::move(time)),
      m_log(std::move(log)),
      m_settings(std::move(settings)),
      m_loadState(std::make_shared<LoadState>()) {
    // Checked before anything is subscribed or created below, so a throw here leaves no callback
    // behind.
    if (!m_reader) throw Norv::Base::ArgumentNullException("reader");
    if (!m_time) throw Norv::Base::ArgumentNullException("time");
    if (!m_log) throw Norv::Base::ArgumentNullException("log");
    if (!m_settings) throw Norv::Base::ArgumentNullException("settings");

    // One pass per language switch: the settings announce hundreds of texts for each.
    m_languageSubscription = m_settings->SubscribeLanguageChanged([this] { OnLanguageChanged(); });
    // The destructor disposes of the subscription as well, for a model deleted without having been
    // disposed.
    OnDispose([this] { m_languageSubscription.Dispose(); });

    m_sets = new RowListModel(ExecSetRow::staticMetaObject, this);
    m_orders = new RowListModel(ExecOrderRow::staticMetaObject, this);
    // No ledger rows are there yet, so the account and strategy lists start with just their "all"
    // entry. ReplaceRead builds them again with each read.
    m_accountFilters = BuildAccountOptions();
    m_strategyFilters = BuildStrategyOptions();
    m_setStatusFilters = BuildSetStatusOptions();
    m_orderStatusFilters = BuildOrderStatusOptions();
    m_sideFilters = BuildSideOptions();

    m_refreshCommand = new AsyncRelayCommand([this](QVariant) { return RefreshAsync(); }, {}, this);
    m_selectSetsTabCommand =
        new RelayCommand(std::function<void()>([this] { SelectTab(ExecTab::Sets); }), std::function<bool()>(), this);
    m_selectOrdersTabCommand = new RelayCommand(std::function<void()>([this] { SelectTab(ExecTab::Orders); }),
                                                std::function<bool()>(), this);
    m_selectRangeCommand =
        new RelayCommand(RelayCommand::ExecuteFn([this](const QVariant& p) { SelectRange(p); }), {}, this);
    m_sortSetsCommand = new RelayCommand(RelayCommand::ExecuteFn([this](const QVariant& p) { SortSets(p); }), {}, this);
    // The row arrives as a plain QObject; a null or another type fails the cast and is ignored.
    // The expanded state lives on the row, so this handler needs nothing from the view model.
    m_toggleSetCommand = new RelayCommand(RelayCommand::ExecuteFn([](const QVariant& p) {
                                              if (auto* row = qobject_cast<ExecSetRow*>(p.value<QObject*>())) {
                                                  row->SetIsExpanded(!row->IsExpanded());
                                              }
                                          }),
                                          {}, this);
    m_toggleOrderCommand = new RelayCommand(RelayCommand::ExecuteFn([](const QVariant& p) {
                                                if (auto* row = qobject_cast<ExecOrderRow*>(p.value<QObject*>())) {
                                                    row->SetIsExpanded(!row->IsExpanded());
                                                }
                                            }),
                                            {}, this);

    // Last: disposal waits for running loads, at most two seconds, without blocking.
    OnDispose([this]() -> QCoro::Task<void> { return WaitForPendingLoads(); });
}

ExecutionLogViewModel::~ExecutionLogViewModel() {
    // First of all, so that a load still running finds the view model gone and merely counts
    // itself out.
    m_loadState->Alive = false;
    m_languageSubscription.Dispose();
    // A page showing this model learns it is gone only in QObject's destructor, after the
    // settings went, and may then make rows over the lists: leave it nothing to show, and no
    // row (they are children, so they go last) reading texts through the settings.
    m_sets->Clear();
    m_orders->Clear();
    // Asks for the children rather than the current read, because rows of an earlier read may
    // still be waiting for their deferred deletion.
    for (ExecSetRow* row : findChildren<ExecSetRow*>(Qt::FindDirectChildrenOnly)) row->SetSettings(nullptr);
    for (ExecOrderRow* row : findChildren<ExecOrderRow*>(Qt::FindDirectChildrenOnly)) row->SetSettings(nullptr);
}

// Builds a model over sample data without a background load: the reader is called directly and its
// snapshot applied before the model is returned. Without settings it makes default ones. The clock
// is one static instance shared by the models made here.
ExecutionLogViewModel* ExecutionLogViewModel::CreateDesignTime(std::shared_ptr<IScreenSettings> settings,
                                                               QObject* parent) {
    static const auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    if (!settings) {
        settings = std::make_shared<AppSettingsScreenSettings>(std::make_shared<AppSettingsViewModel>());
    }
    auto reader = std::make_shared<StubExecutionLogReader>(clock);
    auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), std::move(settings), parent);
    // The sample reader answers at once from memory, so the preview shows it from the start.
    Services::ExecutionLogQuery query;
    query.Since = model->ComputeSince();
    query.MaxSets = MaxSets;
    // Set before the snapshot is applied, because applying it announces the labels that read this
    // range.
    model->m_shownRange = model->m_range;
    model->ApplySnapshot(reader->Load(query));
    return model;
}

// --- texts ---

QString ExecutionLogViewModel::Text(const char* key) const { return m_settings->Translate(QString::fromLatin1(key)); }

// Fills a translated format with whole numbers, written in the culture of the settings.
QString ExecutionLogViewModel::KeyFormat(const QString& key, std::initializer_list<long long> values) const {
    const QString format = m_settings->Translate(key);
    // Kept in a local, since the string_view below points into it.
    const QByteArray utf8 = format.toUtf8();
    std::vector<Norv::Base::FormatArg> args;
    for (long long value : values) args.emplace_back(value);
    try {
        return FromUtf8(Norv::Base::FormatComposite(std::string_view(utf8.constData(), utf8.size()),
                                                    std::span<const Norv::Base::FormatArg>(args), m_settings->Culture()));
    } catch (const Norv::Base::FormatException&) {
        return format;  // a text that is not a format is shown as it stands
    }
}

// --- key figures ---

QString ExecutionLogViewModel::KpiLabel(const char* key) const {
    QString range;
    // The range the figures were read for, which during a load can differ from the one just
    // picked. Before a first read it falls back to the picked one.
    switch (m_shownRange.value_or(m_range)) {
    case ExecRange::OneHour: range = QStringLiteral("1H"); break;
    case ExecRange::Day: range = QStringLiteral("24H"); break;
    case ExecRange::Week: range = QStringLiteral("7D"); break;
    case ExecRange::All: range = Text("ExecLogKpiRangeAll"); break;
    }
    // The reader returns the newest sets up to the cap: a full list may leave older ones out.
    if (SetRows().size() >= static_cast<std::size_t>(MaxSets)) {
        // The capped text wraps the range, and the result then takes the place of {0} in the label
        // itself.
        range = Text("ExecLogKpiCapFmt").replace(QStringLiteral("{0}"), range).replace(QStringLiteral("{1}"),
                                                                                         QString::number(MaxSets));
    }
    return Text(key).replace(QStringLiteral("{0}"), range);
}

QString ExecutionLogViewModel::KpiSetsLabel() const { return KpiLabel("ExecLogKpiSetsFmt"); }
QString ExecutionLogViewModel::KpiPnlLabel() const { return KpiLabel("ExecLogKpiPnlFmt"); }
QString ExecutionLogViewModel::KpiWinRateLabel() const { return KpiLabel("ExecLogKpiWinRateFmt"); }
QString ExecutionLogViewModel::KpiLatencyLabel() const { return KpiLabel("ExecLogKpiLatencyFmt"); }
QString ExecutionLogViewModel::KpiFailedLabel() const { return KpiLabel("ExecLogKpiFailedFmt"); }

// The labels depend on the language, the shown range and the number of sets read, so both a new
// read and a language switch announce them.
void ExecutionLogViewModel::RaiseKpiLabels() {
    for (const char* name : {"KpiSetsLabel", "KpiPnlLabel", "KpiWinRateLabel", "KpiLatencyLabel", "KpiFailedLabel"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

// --- the read ---

namespace {
// One empty list per type, living as long as the program, so the accessors below can return a
// reference when nothing has been read.
template<class T>
const std::vector<T>& NoneRead() {
    static const std::vector<T> none;
    return none;
}
} // namespace

// The reference and the row pointers hold until the next ReplaceRead; do not keep them across a
// load.
const std::vector<ExecSetRow*>& ExecutionLogViewModel::SetRows() const {
    return m_loaded.Rows() ? m_loaded.Rows()->Sets : NoneRead<ExecSetRow*>();
}
const std::vector<ExecOrderRow*>& ExecutionLogViewModel::OrderRows() const {
    return m_loaded.Rows() ? m_loaded.Rows()->Orders : NoneRead<ExecOrderRow*>();
}
const std::vector<ExecAccountRef>& ExecutionLogViewModel::Accounts() const {
    return m_loaded.Rows() ? m_loaded.Rows()->Accounts : NoneRead<ExecAccountRef>();
}
const std::vector<ExecStrategyRef>& ExecutionLogViewModel::Strategies() const {
    return m_loaded.Rows() ? m_loaded.Rows()->Strategies : NoneRead<ExecStrategyRef>();
}

Figure ExecutionLogViewModel::SetCount() const {
    return m_loaded.FigureOf([](const LoadedLog& log) { return static_cast<long long>(log.Sets.size()); });
}
Figure ExecutionLogViewModel::OrderCount() const {
    return m_loaded.FigureOf([](const LoadedLog& log) { return static_cast<long long>(log.Orders.size()); });
}
QString ExecutionLogViewModel::SetCountText() const { return FigureFormat::Number(SetCount(), "F0"); }
QString ExecutionLogViewModel::OrderCountText() const { return FigureFormat::Number(OrderCount(), "F0"); }

QString ExecutionLogViewModel::KpiSetsValue() const { return SetCountText(); }

// Empty rather than "0 orders" while the count is not known, so an unread ledger does not look
// like an empty one.
QString ExecutionLogViewModel::KpiSetsDelta() const {
    if (!OrderCount().IsKnown()) return QString();
    return KeyFormat(CountKey(u"ExecLogKpiSetsDeltaFmt", TotalOrderCount()), {TotalOrderCount()});
}

Figure ExecutionLogViewModel::TotalPnl() const {
    // What the finished sets realised; a running set's open legs have realised nothing yet. A
    // finished set whose profit is not read leaves the total unknown, never a part that looks whole.
    return m_loaded.FigureOf([](const LoadedLog& log) {
        // Starts from a known zero: a log without finished sets totals 0, which is different from
        // an unread total.
        Figure total = Figure::Known(Decimal());
        for (const ExecSetRow* row : log.Sets) {
            if (row->Status() != Services::ExecSetStatus::Running) total += row->PnlFigure();
        }
        return total;
    });
}

QString ExecutionLogViewModel::KpiPnlValue() const {
    return FigureFormat::Money(TotalPnl(), FigureFormat::MoneySign::Signed);
}

KpiTone ExecutionLogViewModel::KpiPnlTone() const {
    // A total of zero is neither a gain nor a loss; an unread one is neither either.
    const Figure total = TotalPnl();
    if (!total.IsKnown() || *total.Value() == Decimal()) return KpiTone::None;
    return *total.Value() < Decimal() ? KpiTone::Negative : KpiTone::Positive;
}

QString ExecutionLogViewModel::KpiPnlDelta() const {
    if (!m_loaded.Rows()) return QString();
    // The log also lists removed accounts (their sets stay); the caption counts bound ones.
    const auto bound = std::count_if(Accounts().begin(), Accounts().end(),
                                     [](const ExecAccountRef& account) { return account.Bound; });
    return KeyFormat(CountKey(u"ExecLogKpiPnlDeltaFmt", bound), {static_cast<long long>(bound)});
}

namespace {
struct WinCounts {
    long long Wins = 0;
    long long Finished = 0;
    bool AllKnown = true;  // a finished set whose profit is not read is neither a win nor a loss
};
// Running sets are left out altogether. A finished set with a profit of exactly 0 counts as
// finished but not as a win, and one with an unread profit clears AllKnown.
WinCounts CountWins(const std::vector<ExecSetRow*>& rows) {
    WinCounts counts;
    for (const ExecSetRow* row : rows) {
        if (row->Status() == Services::ExecSetStatus::Running) continue;
        ++counts.Finished;
        const Figure pnl = row->PnlFigure();
        if (!pnl.IsKnown()) counts.AllKnown = false;
        else if (*pnl.Value() > Decimal()) ++counts.Wins;
    }
    return counts;
}
} // namespace

QString ExecutionLogViewModel::KpiWinRateValue() const {
    if (!m_loaded.Rows()) return FigureFormat::NotRead;
    const WinCounts counts = CountWins(SetRows());
    // No set finished: there is no rate to tell, which is not a rate of 0.
    if (counts.Finished == 0) return FigureFormat::NotRead;
    // One unread profit could tip the rate either way, so no rate is shown at all.
    if (!counts.AllKnown) return FigureFormat::NotRead;
    // Multiplied before dividing, then half to even: 1 win of 3 gives 33, and 1 of 8 gives 12.5,
    // shown as 12.
    return QString::number(RoundToInt32(Decimal(counts.Wins * 100) / Decimal(counts.Finished)));
}

QString ExecutionLogViewModel::KpiWinRateDelta() const {
    if (!m_loaded.Rows()) return QString();
    const WinCounts counts = CountWins(SetRows());
    // Counted by the finished sets: "1 / 1 set", "0 / 2 sets".
    return KeyFormat(CountKey(u"ExecLogKpiWinRateDeltaFmt", counts.Finished), {counts.Wins, counts.Finished});
}

// The mean over the order rows, half to even: 100 and 101 ms give 100. If no leg has a fill time
// the figure is 0.
Figure ExecutionLogViewModel::AvgFillLatencyMs() const {
    return m_loaded.FigureOf([](const LoadedLog& log) {
        // Legs with no confirmed open have no fill time to average.
        long long sum = 0;
        long long counted = 0;
        for (const ExecOrderRow* row : log.Orders) {
            if (const auto fillMs = row->FillMs()) {
                sum += *fillMs;
                ++counted;
            }
        }
        if (counted == 0) return 0;
        return RoundToInt32(Decimal(sum) / Decimal(counted));
    });
}

Figure ExecutionLogViewModel::P95FillLatencyMs() const {
    return m_loaded.FigureOf([](const LoadedLog& log) {
        std::vector<int> latencies;
        latencies.reserve(log.Orders.size());
        for (const ExecOrderRow* row : log.Orders) {
            if (const auto fillMs = row->FillMs()) latencies.push_back(*fillMs);
        }
        if (latencies.empty()) return 0;
        // Nearest rank: the smallest value with at least 95 % of the values at or below it.
        const std::size_t count = latencies.size();
        // Whole-number form of ⌈0.95 × count⌉: 20 values give (1900 + 99) / 100 = 19, the 19th
        // smallest at index 18; 10 values give 10, the largest.
        const std::size_t rank = (95 * count + 99) / 100;
        const std::size_t index = std::max<std::size_t>(rank, 1) - 1;
        // Puts just the wanted rank in its place, which is cheaper than sorting the whole list.
        std::nth_element(latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t>(index), latencies.end());
        return latencies[index];
    });
}

QString ExecutionLogViewModel::KpiLatencyValue() const { return FigureFormat::Number(AvgFillLatencyMs(), "F0"); }

QString ExecutionLogViewModel::KpiLatencyDelta() const {
    const Figure p95 = P95FillLatencyMs();
    if (!p95.IsKnown()) return QString();
    return KeyFormat("ExecLogKpiLatencyDeltaFmt", {p95.Value()->ToInt64()});
}

// Counts sets of status Failed; Partial ones are not among them.
Figure ExecutionLogViewModel::FailedSetCount() const {
    return m_loaded.FigureOf([](const LoadedLog& log) {
        return static_cast<long long>(std::count_if(log.Sets.begin(), log.Sets.end(), [](const ExecSetRow* row) {
            return row->Status() == Services::ExecSetStatus::Failed;
        }));
    });
}

QString ExecutionLogViewModel::KpiFailedValue() const { return FigureFormat::Number(FailedSetCount(), "F0"); }

KpiTone ExecutionLogViewModel::KpiFailedTone() const {
    const Figure failed = FailedSetCount();
    return failed.IsKnown() && *failed.Value() > Decimal() ? KpiTone::Negative : KpiTone::None;
}

// --- tab and range ---

void ExecutionLogViewModel::SelectTab(ExecTab tab) {
    // Both lists are filled whichever tab is open, so a switch needs no load and no filtering.
    if (m_selectedTab == tab) return;
    OnPropertyChanging(QStringLiteral("SelectedTab"));
    m_selectedTab = tab;
    OnPropertyChanged(QStringLiteral("SelectedTab"));
    OnPropertyChanged(QStringLiteral("IsSetsTab"));
    OnPropertyChanged(QStringLiteral("IsOrdersTab"));
}

// Announces the choice and starts a load. The rows and labels on screen stay with the previous
// read until that load ends, and a load already running becomes outdated through its sequence
// number.
void ExecutionLogViewModel::SetRange(ExecRange range) {
    if (m_range == range) return;
    OnPropertyChanging(QStringLiteral("Range"));
    m_range = range;
    OnPropertyChanged(QStringLiteral("Range"));
    OnPropertyChanged(QStringLiteral("IsRange1H"));
    OnPropertyChanged(QStringLiteral("IsRange24H"));
    OnPropertyChanged(QStringLiteral("IsRange7D"));
    OnPropertyChanged(QStringLiteral("IsRangeAll"));
    StartLoad();
}

void ExecutionLogViewModel::SelectRange(const QVariant& parameter) {
    // A missing parameter changes nothing, while an unknown key falls through to the full range
    // below.
    if (!parameter.isValid() || parameter.isNull()) return;
    const QString key = parameter.toString();
    if (key == QLatin1String("1h")) SetRange(ExecRange::OneHour);
    else if (key == QLatin1String("24h")) SetRange(ExecRange::Day);
    else if (key == QLatin1String("7d")) SetRange(ExecRange::Week);
    else SetRange(ExecRange::All);
}

// The lower bound for the picked range, counted back from now; no value means no bound. Both the
// reader's query and ApplyFilters use it.
std::optional<Instant> ExecutionLogViewModel::ComputeSince() const {
    const Instant now = History::LocalNow(*m_time);
    switch (m_range) {
    case ExecRange::OneHour: return now - TimeSpan::FromHours(1);
    case ExecRange::Day: return now - TimeSpan::FromHours(24);
    case ExecRange::Week: return now - TimeSpan::FromDays(7);
    case ExecRange::All: break;
    }
    return std::nullopt;
}

// --- search and filters ---

void ExecutionLogViewModel::SetQuery(const QString& query) {
    // Filters again only if SetProperty reports a change. The rows are already in memory, so no
    // load is needed.
    if (SetProperty(m_query, query, "Query")) ApplyFilters();
}

// The shared path of the five filter setters: field refers to the member to change and name is the
// property announced. An empty value means "all".
void ExecutionLogViewModel::SetFilterValue(QString& field, const QString& value, const char* name) {
    if (SetProperty(field, value.isEmpty() ? All : value, name)) ApplyFilters();
}

void ExecutionLogViewModel::SetAccountFilter(const QString& value) { SetFilterValue(m_accountFilter, value, "AccountFilter"); }
void ExecutionLogViewModel::SetStrategyFilter(const QString& value) {
    SetFilterValue(m_strategyFilter, value, "StrategyFilter");
}
void ExecutionLogViewModel::SetSetStatusFilter(const QString& value) {
    SetFilterValue(m_setStatusFilter, value, "SetStatusFilter");
}
void ExecutionLogViewModel::SetOrderStatusFilter(const QString& value) {
    SetFilterValue(m_orderStatusFilter, value, "OrderStatusFilter");
}
void ExecutionLogViewModel::SetSideFilter(const QString& value) { SetFilterValue(m_sideFilter, value, "SideFilter"); }

// A list set from outside lasts until the next rebuild: with each read for accounts and
// strategies, with a language switch for all five lists.
void ExecutionLogViewModel::SetAccountFilters(QList<FilterOption> options) {
    SetProperty(m_accountFilters, std::move(options), "AccountFilters");
}
void ExecutionLogViewModel::SetStrategyFilters(QList<FilterOption> options) {
    SetProperty(m_strategyFilters, std::move(options), "StrategyFilters");
}
void ExecutionLogViewModel::SetSetStatusFilters(QList<FilterOption> options) {
    SetProperty(m_setStatusFilters, std::move(options), "SetStatusFilters");
}
void ExecutionLogViewModel::SetOrderStatusFilters(QList<FilterOption> options) {
    SetProperty(m_orderStatusFilters, std::move(options), "OrderStatusFilters");
}
void ExecutionLogViewModel::SetSideFilters(QList<FilterOption> options) {
    SetProperty(m_sideFilters, std::move(options), "SideFilters");
}

QVariantList ExecutionLogViewModel::ToVariants(const QList<FilterOption>& options) {
    QVariantList values;
    values.reserve(options.size());
    for (const FilterOption& option : options) values.append(QVariant::fromValue(option));
    return values;
}

QList<FilterOption> ExecutionLogViewModel::FromVariants(const QVariantList& options) {
    QList<FilterOption> values;
    values.reserve(options.size());
    for (const QVariant& option : options) {
        // Entries that are not filter options are dropped, so the result can be shorter than the
        // input.
        if (option.canConvert<FilterOption>()) values.append(option.value<FilterOption>());
    }
    return values;
}

// Joins server, login and platform, skipping blank ones, so a missing login leaves "server ·
// platform" without a doubled separator. If all three are blank the id stands in.
QString ExecutionLogViewModel::FormatAccountLabel(const ExecAccountRef& account) {
    QStringList parts;
    for (const std::string* part : {&account.Server, &account.Login, &account.Platform}) {
        if (!IsBlank(*part)) parts.append(FromUtf8(*part));
    }
    return parts.isEmpty() ? FromUtf8(account.Id) : parts.join(QStringLiteral(" · "));
}

// Strategies of the same kind share one filter value; one without a kind is filtered by its id.
// The options and ApplyFilters must both use this function, or a picked option would match
// nothing.
QString ExecutionLogViewModel::StrategyFilterValue(const ExecStrategyRef& strategy) {
    const QString kind = FromUtf8(strategy.Kind).trimmed();
    return kind.isEmpty() ? FromUtf8(strategy.Id) : kind;
}

// Prefers the translated kind, then the name, then the id.
QString ExecutionLogViewModel::FormatStrategyLabel(const ExecStrategyRef& strategy) const {
    const QString kind = FromUtf8(strategy.Kind).trimmed();
    if (!kind.isEmpty()) return m_settings->TranslateStrategyTypeName(kind);
    return IsBlank(strategy.Name) ? FromUtf8(strategy.Id) : FromUtf8(strategy.Name);
}

// Keeps the order of the read. The option's value is the account id, which ApplyFilters compares
// with.
QList<FilterOption> ExecutionLogViewModel::BuildAccountOptions() const {
    QList<FilterOption> options{{All, Text("ExecLogAllAccounts")}};
    for (const ExecAccountRef& account : Accounts()) options.append({FromUtf8(account.Id), FormatAccountLabel(account)});
    return options;
}

QList<FilterOption> ExecutionLogViewModel::BuildStrategyOptions() const {
    QList<FilterOption> distinct;
    QSet<QString> seen;
    for (const ExecStrategyRef& strategy : Strategies()) {
        const QString value = StrategyFilterValue(strategy);
        if (seen.contains(value)) continue;  // the first label met wins
        seen.insert(value);
        distinct.append({value, FormatStrategyLabel(strategy)});
    }
    // Sorted by the label as shown, so the order can change with the language. The "all" entry is
    // added afterwards and stays on top.
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const FilterOption& a, const FilterOption& b) { return a.Label.compare(b.Label) < 0; });
    QList<FilterOption> options{{All, Text("ExecLogAllStrategies")}};
    options.append(distinct);
    return options;
}

// The values are matched against enum names by NameMatches, so they must not be translated; only
// the labels are.
QList<FilterOption> ExecutionLogViewModel::BuildSetStatusOptions() const {
    return {{All, Text("ExecLogAllStatuses")},
            {QStringLiteral("Completed"), Text("ExecLogSetStatusCompleted")},
            {QStringLiteral("Running"), Text("ExecLogSetStatusRunning")},
            {QStringLiteral("Partial"), Text("ExecLogSetStatusPartial")},
            {QStringLiteral("Failed"), Text("ExecLogSetStatusFailed")}};
}

// One option per ledger status, each named as the rows name it.
QList<FilterOption> ExecutionLogViewModel::BuildOrderStatusOptions() const {
    // Runs over the engine's own name table, so a status added there appears here without a
    // change, though it needs a text key.
    QList<FilterOption> options{{All, Text("ExecLogAllStatuses")}};
    for (const auto& entry : Engine::OrderStatusNames.Entries) {
        options.push_back({QString::fromLatin1(entry.Name.data(), static_cast<qsizetype>(entry.Name.size())),
                           Text(Services::LegStatus::TextKey(entry.Value))});
    }
    return options;
}

QList<FilterOption> ExecutionLogViewModel::BuildSideOptions() const {
    return {{All, Text("ExecLogBothSides")},
            {QStringLiteral("Buy"), Text("OrderSideBuy")},
            {QStringLiteral("Sell"), Text("OrderSideSell")}};
}

namespace {
bool HasOption(const QList<FilterOption>& options, const QString& value) {
    return std::any_of(options.begin(), options.end(), [&](const FilterOption& o) { return o.Value == value; });
}
} // namespace

void ExecutionLogViewModel::EnsureCurrentAccountFilterIsValid() {
    // A filter whose option is gone would hide everything with no visible choice to explain it.
    // Goes through SetProperty directly and so does not filter; ReplaceRead does that itself once
    // both checks are done.
    if (m_accountFilter != All && !HasOption(m_accountFilters, m_accountFilter)) {
        SetProperty(m_accountFilter, All, "AccountFilter");
    }
}

void ExecutionLogViewModel::EnsureCurrentStrategyFilterIsValid() {
    if (m_strategyFilter != All && !HasOption(m_strategyFilters, m_strategyFilter)) {
        SetProperty(m_strategyFilter, All, "StrategyFilter");
    }
}

// --- sorting ---

std::optional<int> ExecutionLogViewModel::TryParseSetSortColumn(const QString& key) {
    if (key == QLatin1String("orders")) return 1;
    if (key == QLatin1String("candidateBasis")) return 2;
    if (key == QLatin1String("entryBasis")) return 3;
    return std::nullopt;
}

// A missing value goes last in both directions, which is why the direction is applied here and not
// by the caller. Of 40, none and 55, descending gives 55, 40, none and ascending 40, 55, none.
int ExecutionLogViewModel::CompareNullableBasis(const std::optional<Decimal>& a, const std::optional<Decimal>& b,
                                                bool descending) {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    const int order = *a < *b ? -1 : (*b < *a ? 1 : 0);
    return descending ? -order : order;
}

QString ExecutionLogViewModel::GlyphOf(int column) const {
    if (m_sortColumn != column) return QString();
    return m_sortDescending ? QStringLiteral("↓") : QStringLiteral("↑");
}

void ExecutionLogViewModel::SortSets(const QVariant& parameter) {
    const std::optional<int> column = TryParseSetSortColumn(parameter.toString());
    if (!column) return;
    // A second click on the same column turns the direction round; a new column starts with the
    // largest first.
    if (*column == m_sortColumn) {
        m_sortDescending = !m_sortDescending;
    } else {
        m_sortColumn = *column;
        m_sortDescending = true;
    }
    // Announced for the three columns together, since the one left loses its arrow as the new one
    // gains it.
    OnPropertyChanged(QStringLiteral("OrderCountSortGlyph"));
    OnPropertyChanged(QStringLiteral("CandidateBasisSortGlyph"));
    OnPropertyChanged(QStringLiteral("EntryBasisSortGlyph"));
    ApplyFilters();
}

// A strict order for the sort, negative meaning x comes first. The direction is applied to the
// chosen column alone, so the tie-breaks below stay the same whichever way the arrow points.
bool ExecutionLogViewModel::LessForSort(const ExecSetRow& x, const ExecSetRow& y) const {
    int result = 0;
    switch (m_sortColumn) {
    case 1: {
        const auto a = x.Legs().size();
        const auto b = y.Legs().size();
        result = a < b ? -1 : (a > b ? 1 : 0);
        if (m_sortDescending) result = -result;
        break;
    }
    case 2: result = CompareNullableBasis(x.CandidateBasisPoints(), y.CandidateBasisPoints(), m_sortDescending); break;
    case 3: result = CompareNullableBasis(x.EntryBasisPoints(), y.EntryBasisPoints(), m_sortDescending); break;
    // By creation time, the order in use until a column is picked.
    default:
        result = Compare(x.Created(), y.Created());
        if (m_sortDescending) result = -result;
        break;
    }
    if (result == 0 && m_sortColumn != 0) result = Compare(y.Created(), x.Created());  // newer first
    // The id settles what is still equal, so rows do not swap places from one filtering to the
    // next.
    if (result == 0) result = x.Id().compare(y.Id());
    return result < 0;
}

// --- snapshot and filters ---

QString ExecutionLogViewModel::OrderRowKey(const ExecOrderDto& order) {
    // A leg without a ticket (refused at open) is known by its ledger id.
    if (!order.OrderId.empty()) return FromUtf8(order.SetId) + QStringLiteral("|#") + FromUtf8(order.OrderId);
    // The "#" in the other form keeps a ledger id from being taken for an account and ticket:
    // "S|#7" against "S|A|7".
    return FromUtf8(order.SetId) + u'|' + FromUtf8(order.AccountId) + u'|' + FromUtf8(order.Ticket);
}

// Turns the records into rows and links each set to the rows of its legs. The flat order list
// comes first, so that a set can reuse the row already made for the same order instead of making a
// second one.
void ExecutionLogViewModel::ApplySnapshot(const Services::ExecutionLogSnapshot& snapshot) {
    LoadedLog log;
    log.Accounts = snapshot.Accounts;
    log.Strategies = snapshot.Strategies;

    const ITranslator* settings = m_settings.get();
    QHash<QString, ExecOrderRow*> byKey;
    byKey.reserve(static_cast<qsizetype>(snapshot.Orders.size()));
    log.Orders.reserve(snapshot.Orders.size());
    for (const ExecOrderDto& order : snapshot.Orders) {
        // The view model is the row's parent and owns it; the lists and maps here hold plain
        // pointers.
        ExecOrderRow* row = ExecOrderRow::FromDto(order, m_time, this);
        // The settings go in before the language call, which has the row renew its texts.
        row->SetSettings(settings);
        row->OnLanguageChanged();
        byKey.insert(OrderRowKey(order), row);  // a later record with the same key wins
        log.Orders.push_back(row);
    }
    log.Sets.reserve(snapshot.Sets.size());
    for (const Services::ExecSetDto& set : snapshot.Sets) {
        std::vector<ExecOrderRow*> legs;
        legs.reserve(set.Legs.size());
        for (const ExecOrderDto& leg : set.Legs) {
            ExecOrderRow* row = byKey.value(OrderRowKey(leg), nullptr);
            // A leg missing from the order list still needs a row for its set. It is kept in
            // ExtraLegs, so that it is translated and released with the others, but it does not
            // appear in the orders list.
            if (!row) {
                row = ExecOrderRow::FromDto(leg, m_time, this);
                row->SetSettings(settings);
                row->OnLanguageChanged();
                log.ExtraLegs.push_back(row);
            }
            legs.push_back(row);
        }
        ExecSetRow* row = ExecSetRow::FromDto(set, std::move(legs), m_time, this);
        row->SetSettings(settings);
        log.Sets.push_back(row);
    }
    // The first set of the snapshot, whatever the current sort order is. The rows are new with
    // each read, so what was expanded before is not carried over.
    if (!log.Sets.empty()) log.Sets.front()->SetIsExpanded(true);
    // The last step: if building the rows throws, the previous read is still in place, and
    // LoadAsync turns the exception into a failed read.
    ReplaceRead(LedgerRead<LoadedLog>::Read(std::move(log)));
}

void ExecutionLogViewModel::ShowFailedRead(std::exception_ptr failure) {
    m_log->LogWarning(Norv::Base::EventId{LoadFailedEventId, "ExecutionLogLoadFailed"}, failure,
                      "Execution Log load failed; the tab shows that the ledger could not be read.");
    // What was shown before may no longer be what the ledger holds: nothing of it stays.
    ReplaceRead(LedgerRead<LoadedLog>::Failed());
}

// Swaps in a new read or a failed one, and the order matters. Search entries and options are
// rebuilt from the new rows, then the figures are announced, then the lists are refilled, and last
// the old rows are released.
void ExecutionLogViewModel::ReplaceRead(LedgerRead<LoadedLog> read) {
    // Compared before the exchange, as afterwards the old state is gone from m_loaded.
    const bool stateChanged = read.State() != m_loaded.State();
    LedgerRead<LoadedLog> old = std::exchange(m_loaded, std::move(read));
    // The entries hold row pointers, so they must be renewed before ApplyFilters reads them.
    RebuildSearchTexts();

    m_accountFilters = BuildAccountOptions();
    OnPropertyChanged(QStringLiteral("AccountFilters"));
    m_strategyFilters = BuildStrategyOptions();
    OnPropertyChanged(QStringLiteral("StrategyFilters"));
    // Needs the new option lists: an account missing from this read sends its filter back to
    // "all".
    EnsureCurrentAccountFilterIsValid();
    EnsureCurrentStrategyFilterIsValid();

    if (stateChanged) {
        OnPropertyChanged(QStringLiteral("LedgerState"));
        OnPropertyChanged(QStringLiteral("LedgerReadFailed"));
    }
    static const std::array<QString, 16> Figures{
        QStringLiteral("TotalSetCount"),    QStringLiteral("TotalOrderCount"), QStringLiteral("KpiSetsValue"),
        QStringLiteral("KpiSetsDelta"),     QStringLiteral("TotalPnl"),        QStringLiteral("KpiPnlValue"),
        QStringLiteral("KpiPnlTone"),       QStringLiteral("KpiPnlDelta"),     QStringLiteral("KpiWinRateValue"),
        QStringLiteral("KpiWinRateDelta"),  QStringLiteral("AvgFillLatencyMs"), QStringLiteral("KpiLatencyValue"),
        QStringLiteral("KpiLatencyDelta"),  QStringLiteral("FailedSetCount"),  QStringLiteral("KpiFailedValue"),
        QStringLiteral("KpiFailedTone")};
    // Announced by name, so a new figure that depends on the read has to be added to this list, or
    // bindings keep its old value.
    for (const QString& name : Figures) OnPropertyChanged(name);
    RaiseKpiLabels();

    // Refills both lists with new rows, which must happen before the old ones are handed over for
    // deletion.
    ApplyFilters();
    ReleaseRows(std::move(old));
}

void ExecutionLogViewModel::ReleaseRows(LedgerRead<LoadedLog> old) {
    // A failed or first empty state holds no rows, and there is nothing to release.
    LoadedLog* log = old.Rows();
    if (!log) return;
    // Later, not now: a view may still be inside a handler of one of them.
    for (ExecSetRow* row : log->Sets) row->deleteLater();
    for (ExecOrderRow* row : log->Orders) row->deleteLater();
    for (ExecOrderRow* row : log->ExtraLegs) row->deleteLater();
}

// Joins the searchable parts of each row into one lowered text, so that a keystroke costs one
// substring search per row. It must run again whenever the rows or the language change.
void ExecutionLogViewModel::RebuildSearchTexts() {
    const QChar space(u' ');
    m_setEntries.clear();
    m_setEntries.reserve(SetRows().size());
    for (ExecSetRow* row : SetRows()) {
        const ExecStrategyRef& strategy = row->Strategy();
        const QString kind = FromUtf8(strategy.Kind);
        // The raw kind and its translated name both go in, so either one is found. Spaces keep
        // neighbouring parts from running together into a false match.
        QString text = row->Id() + space + FromUtf8(strategy.Id) + space + FromUtf8(strategy.Name) + space + kind +
                       space + m_settings->TranslateStrategyTypeName(kind) + space;
        QStringList symbols;
        for (const std::string& symbol : row->Symbols()) symbols.append(FromUtf8(symbol));
        text += symbols.join(space);
        text += space;
        QStringList accounts;
        for (const ExecAccountRef& account : row->Accounts()) {
            // The accounts of the set are all included, so a search for one login finds the whole
            // set.
            accounts.append(FromUtf8(account.Broker) + space + FromUtf8(account.Id) + space + FromUtf8(account.Login) +
                            space + FromUtf8(account.Server));
        }
        text += accounts.join(space);
        m_setEntries.push_back({row, Lowered(std::move(text))});
    }
    m_orderEntries.clear();
    m_orderEntries.reserve(OrderRows().size());
    for (ExecOrderRow* row : OrderRows()) {
        const QString kind = FromUtf8(row->Strategy().Kind);
        QString text = QStringList{row->Ticket(),
                                   row->SetId(),
                                   row->Symbol(),
                                   row->Broker(),
                                   row->AccountId(),
                                   row->Login(),
                                   row->Server(),
                                   FromUtf8(row->Strategy().Id),
                                   kind,
                                   m_settings->TranslateStrategyTypeName(kind)}
                           .join(space);
        m_orderEntries.push_back({row, Lowered(std::move(text))});
    }
}

// Runs the rows in memory through the range, the filters and the query, and refills both lists.
// The range, account and query apply to sets and orders alike; the set status and strategy apply
// to sets, the order status and side to orders.
void ExecutionLogViewModel::ApplyFilters() {
    // Worked out afresh at each filtering, so a row that has grown too old since the load drops
    // out without a new read.
    const std::optional<Instant> bound = m_range == ExecRange::All ? std::nullopt : ComputeSince();
    const bool bounded = bound.has_value();
    const Instant since = bound.value_or(Instant());
    // Lowered to match the stored search texts; a query of nothing but spaces becomes empty and
    // restricts nothing.
    const QString query = m_query.trimmed().toLower();
    const bool accountActive = m_accountFilter != All;
    const bool statusActive = m_setStatusFilter != All;
    const bool strategyActive = m_strategyFilter != All;
    const std::string accountId = m_accountFilter.toStdString();

    // A dropped set is counted under the first filter that rejects it, so the five counts and the
    // kept rows add up to the number of entries.
    long long dropRange = 0, dropAccount = 0, dropStatus = 0, dropStrategy = 0, dropQuery = 0;
    std::vector<ExecSetRow*> kept;
    kept.reserve(m_setEntries.size());
    for (const SetEntry& entry : m_setEntries) {
        const ExecSetRow& row = *entry.Row;
        // A row created exactly at the bound stays.
        if (bounded && row.Created() < since) {
            ++dropRange;
            continue;
        }
        // One matching account is enough, since a set spans several.
        if (accountActive && std::none_of(row.Accounts().begin(), row.Accounts().end(),
                                          [&](const ExecAccountRef& a) { return a.Id == accountId; })) {
            ++dropAccount;
            continue;
        }
        if (statusActive && !NameMatches(row.Status(), m_setStatusFilter)) {
            ++dropStatus;
            continue;
        }
        if (strategyActive && StrategyFilterValue(row.Strategy()) != m_strategyFilter) {
            ++dropStrategy;
            continue;
        }
        if (!query.isEmpty() && !entry.SearchText.contains(query)) {
            ++dropQuery;
            continue;
        }
        kept.push_back(entry.Row);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [this](const ExecSetRow* x, const ExecSetRow* y) { return LessForSort(*x, *y); });
    m_sets->Refill(QList<QObject*>(kept.begin(), kept.end()));

    // An empty ledger is not worth a warning; a ledger with sets and an empty list is, and the
    // counts tell which filter emptied it.
    if (!SetRows().empty() && kept.empty()) {
        // The query's length only: the search text may hold an account or a name.
        m_log->LogWarning(Norv::Base::EventId{SetsAllFilteredEventId, "ExecLogSetsAllFiltered"},
                          "Execution Log filter dropped every set: AllSets={AllCount} Range={Range} "
                          "Account={Account} SetStatus={SetStatus} Strategy={Strategy} QueryLen={QueryLen} "
                          "drop(range/account/status/strategy/query)={DropRange}/{DropAccount}/{DropStatus}/"
                          "{DropStrategy}/{DropQuery}",
                          static_cast<long long>(SetRows().size()), Core::EnumToString(m_range), accountId,
                          m_setStatusFilter.toStdString(), m_strategyFilter.toStdString(),
                          static_cast<long long>(query.size()), dropRange, dropAccount, dropStatus, dropStrategy,
                          dropQuery);
    }

    const bool orderStatusActive = m_orderStatusFilter != All;
    const bool sideActive = m_sideFilter != All;
    QList<QObject*> orders;
    orders.reserve(static_cast<qsizetype>(m_orderEntries.size()));
    // Not sorted here: the orders keep the sequence of the snapshot, whatever column the sets are
    // sorted by.
    for (const OrderEntry& entry : m_orderEntries) {
        const ExecOrderRow& row = *entry.Row;
        if (bounded && row.Created() < since) continue;
        if (accountActive && row.AccountId() != m_accountFilter) continue;
        if (orderStatusActive && !NameMatches(row.Status(), m_orderStatusFilter)) continue;
        if (sideActive && !NameMatches(row.Side(), m_sideFilter)) continue;
        if (!query.isEmpty() && !entry.SearchText.contains(query)) continue;
        orders.append(entry.Row);
    }
    m_orders->Refill(orders);
}

// --- language ---

void ExecutionLogViewModel::OnLanguageChanged() {
    // The option labels, key figure texts, rows and search texts all hold translated text, and
    // each is renewed here from the rows in memory, without a load.
    RaiseKpiLabels();
    OnPropertyChanged(QStringLiteral("KpiSetsDelta"));
    OnPropertyChanged(QStringLiteral("KpiPnlDelta"));
    OnPropertyChanged(QStringLiteral("KpiWinRateDelta"));
    OnPropertyChanged(QStringLiteral("KpiLatencyDelta"));
    m_accountFilters = BuildAccountOptions();
    OnPropertyChanged(QStringLiteral("AccountFilters"));
    m_strategyFilters = BuildStrategyOptions();
    OnPropertyChanged(QStringLiteral("StrategyFilters"));
    // A filter keeps its value across the switch, because the values are ids, kinds and enum names
    // while only the labels are translated.
    EnsureCurrentAccountFilterIsValid();
    EnsureCurrentStrategyFilterIsValid();
    m_setStatusFilters = BuildSetStatusOptions();
    OnPropertyChanged(QStringLiteral("SetStatusFilters"));
    m_orderStatusFilters = BuildOrderStatusOptions();
    OnPropertyChanged(QStringLiteral("OrderStatusFilters"));
    m_sideFilters = BuildSideOptions();
    OnPropertyChanged(QStringLiteral("SideFilters"));
    if (const LoadedLog* log = m_loaded.Rows()) {
        for (ExecOrderRow* row : log->Orders) row->OnLanguageChanged();
        // These rows are shown under their sets although they are not in the orders list, so they
        // need the new texts too.
        for (ExecOrderRow* row : log->ExtraLegs) row->OnLanguageChanged();
        for (ExecSetRow* row : log->Sets) row->OnLanguageChanged();
    }
    // Strategy display names are part of the search texts.
    RebuildSearchTexts();
}

// --- loads ---

int ExecutionLogViewModel::PendingLoadCount() const { return m_loadState->Pending; }

QCoro::Task<void> ExecutionLogViewModel::RefreshAsync() {
    // Numbered at the moment of the request, so from here on an earlier load is outdated, even if
    // it ends later than this one.
    const std::uint64_t sequence = ++m_loadState->Latest;
    co_await LoadAsync(sequence, m_loadState);
}

// Asks the running loads to stop and puts a fresh source in place, as a stopped one would cancel
// later loads from the start.
void ExecutionLogViewModel::StopLoads() { std::exchange(m_loadsStop, std::stop_source()).request_stop(); }

void ExecutionLogViewModel::StartLoad() {
    // Not awaited: the task's frame lives until the load ends; disposal waits through Pending.
    [[maybe_unused]] auto task = RefreshAsync();
}

// Takes the shared state by value, so the frame can still use it when the view model is gone.
// Suppose loads 1 and 2 are running and Latest is 2: load 1 ends and is dropped, leaving Pending
// at 1; load 2 ends, is shown, and Pending reaches 0.
QCoro::Task<void> ExecutionLogViewModel::LoadAsync(std::uint64_t sequence, std::shared_ptr<LoadState> state) {
    if (IsDisposed()) co_return;
    // Counted before the first suspension, so a disposal that starts in the meantime sees this
    // load.
    ++state->Pending;
    // Lives in this frame, which may outlive the view model; the tokens keep their own states.
    Norv::Base::LinkedStopSource loadStop(LifetimeToken(), m_loadsStop.get_token());
    const std::stop_token token = loadStop.Token();
    Services::ExecutionLogQuery query;
    query.Since = ComputeSince();
    query.MaxSets = MaxSets;
    // Remembered with the query, because the user may pick another range before the result
    // arrives.
    const ExecRange range = m_range;

    std::optional<Services::ExecutionLogSnapshot> snapshot;
    std::exception_ptr failure;
    // The outcome is just noted inside the handlers and acted on after the check that the view
    // model is still there.
    bool cancelled = false;
    try {
        // Captures the reader and the query by value: the work runs on another thread and must not
        // reach into the view model.
        auto load = RunOffUiThread(
            [reader = m_reader, query](std::stop_token stop) { return reader->Load(query, std::move(stop)); }, token);
        snapshot = co_await std::move(load);
    } catch (const Norv::Base::OperationCanceledException&) {
        // A stopped load is not a failure: nothing is logged and the shown read stays.
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }

    // Disposal may have given up waiting and the view model may be gone: touch only the state.
    if (!state->Alive) {
        state->LoadEnded();
        co_return;
    }
    // The token is tested again, since a stop may have been requested after the reader had
    // finished.
    if (!cancelled && !token.stop_requested()) {
        // Only the newest request is shown, a failure as much as a result.
        if (sequence == state->Latest) {
            if (!failure) {
                try {
                    // Before ApplySnapshot, which announces the labels naming this range.
                    m_shownRange = range;
                    ApplySnapshot(*snapshot);
                } catch (...) {
                    // An error while building the rows is shown in the same way as a failed read.
                    failure = std::current_exception();
                }
            }
            if (failure) ShowFailedRead(failure);
        }
    }
    state->LoadEnded();
    // After the count has gone down, so the signal comes with the last load to end, even if that
    // one was outdated or cancelled.
    if (state->Pending == 0) emit LoadsSettled();
}

// Suspends until the last load ends or the limit passes, whichever is first, leaving the UI thread
// free. If the limit wins, the loads run on and find out through Alive whether the view model
// still exists.
QCoro::Task<void> ExecutionLogViewModel::WaitForPendingLoads() {
    if (m_loadState->Pending == 0) co_return;
    auto shot = std::make_shared<OneShot>();
    // Published before suspending, so that LoadEnded can find it.
    m_loadState->DisposeWait = shot;
    // The timer holds a weak reference: a callback already queued when the loads end finds the
    // signal gone and does nothing.
    std::weak_ptr<OneShot> weak = shot;
    auto timer = m_time->CreateTimer(
        [weak] {
            // The clock's thread: hand the limit over to the UI thread (the application's).
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    // Runs on the application's thread, as the loads' own Fire does, so the two
                    // cannot overlap.
                    if (auto fired = weak.lock()) fired->Fire();
                },
                Qt::QueuedConnection);
        },
        DisposeWaitLimit, Norv::Base::InfiniteTimeSpan);
    OneShotAwaiter awaiter{shot};
    co_await awaiter;
    // Drops the timer as soon as the wait is over; if a load ended it after half a second, the
    // rest of the limit is not waited out.
    timer.reset();
    m_loadState->DisposeWait.reset();
}

} // namespace Norv::Vorerev::App::ViewModels
