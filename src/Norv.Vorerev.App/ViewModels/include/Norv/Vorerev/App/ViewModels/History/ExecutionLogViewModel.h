#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/LedgerRead.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/App/ViewModels/History/FilterOption.h"
#include "Norv/Vorerev/App/ViewModels/History/HistoryEnums.h"

// moc reads only the class; the value types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#endif

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::App::ViewModels {

// The History tab: loads the execution log for a time range off the UI thread, keeps the last
// snapshot, derives five key figures from it and offers its sets (searchable, filtered,
// sortable) and orders (searchable, filtered) to the page. Lives on the UI thread.
//
// A load that fails shows as such (LedgerState Failed): the lists empty, every figure "—" and
// the page's Retry (RefreshCommand) reads again; a failed read never passes for an empty log.
//
// Loads are numbered: whichever request came last (command, range change, a refresh on each
// visit) is the one shown; an older result that arrives later is dropped.
class ExecutionLogViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ SettingsObject CONSTANT)
    Q_PROPERTY(QString KpiSetsLabel READ KpiSetsLabel NOTIFY KpiSetsLabelChanged)
    Q_PROPERTY(QString KpiPnlLabel READ KpiPnlLabel NOTIFY KpiPnlLabelChanged)
    Q_PROPERTY(QString KpiWinRateLabel READ KpiWinRateLabel NOTIFY KpiWinRateLabelChanged)
    Q_PROPERTY(QString KpiLatencyLabel READ KpiLatencyLabel NOTIFY KpiLatencyLabelChanged)
    Q_PROPERTY(QString KpiFailedLabel READ KpiFailedLabel NOTIFY KpiFailedLabelChanged)
    Q_PROPERTY(QString KpiSetsValue READ KpiSetsValue NOTIFY KpiSetsValueChanged)
    Q_PROPERTY(QString KpiSetsDelta READ KpiSetsDelta NOTIFY KpiSetsDeltaChanged)
    Q_PROPERTY(QString KpiPnlValue READ KpiPnlValue NOTIFY KpiPnlValueChanged)
    Q_PROPERTY(Norv::Vorerev::App::KpiTone KpiPnlTone READ KpiPnlTone NOTIFY KpiPnlToneChanged)
    Q_PROPERTY(QString KpiPnlDelta READ KpiPnlDelta NOTIFY KpiPnlDeltaChanged)
    Q_PROPERTY(QString KpiWinRateValue READ KpiWinRateValue NOTIFY KpiWinRateValueChanged)
    Q_PROPERTY(QString KpiWinRateDelta READ KpiWinRateDelta NOTIFY KpiWinRateDeltaChanged)
    Q_PROPERTY(QString KpiLatencyValue READ KpiLatencyValue NOTIFY KpiLatencyValueChanged)
    Q_PROPERTY(QString KpiLatencyDelta READ KpiLatencyDelta NOTIFY KpiLatencyDeltaChanged)
    Q_PROPERTY(QString KpiFailedValue READ KpiFailedValue NOTIFY KpiFailedValueChanged)
    Q_PROPERTY(Norv::Vorerev::App::KpiTone KpiFailedTone READ KpiFailedTone NOTIFY KpiFailedToneChanged)
    Q_PROPERTY(Norv::Vorerev::App::LedgerReadState LedgerState READ LedgerState NOTIFY LedgerStateChanged)
    Q_PROPERTY(bool LedgerReadFailed READ LedgerReadFailed NOTIFY LedgerStateChanged)
    Q_PROPERTY(QString SetCountText READ SetCountText NOTIFY TotalSetCountChanged)
    Q_PROPERTY(QString OrderCountText READ OrderCountText NOTIFY TotalOrderCountChanged)
    Q_PROPERTY(bool IsSetsTab READ IsSetsTab NOTIFY IsSetsTabChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectSetsTabCommand READ SelectSetsTabCommand CONSTANT)
    Q_PROPERTY(int TotalSetCount READ TotalSetCount NOTIFY TotalSetCountChanged)
    Q_PROPERTY(bool IsOrdersTab READ IsOrdersTab NOTIFY IsOrdersTabChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectOrdersTabCommand READ SelectOrdersTabCommand CONSTANT)
    Q_PROPERTY(int TotalOrderCount READ TotalOrderCount NOTIFY TotalOrderCountChanged)
    Q_PROPERTY(QString Query READ Query WRITE SetQuery NOTIFY QueryChanged)
    Q_PROPERTY(QVariantList AccountFilters READ AccountFilterValues WRITE SetAccountFilterValues NOTIFY
                   AccountFiltersChanged)
    Q_PROPERTY(QString AccountFilter READ AccountFilter WRITE SetAccountFilter NOTIFY AccountFilterChanged)
    Q_PROPERTY(QVariantList SetStatusFilters READ SetStatusFilterValues WRITE SetSetStatusFilterValues NOTIFY
                   SetStatusFiltersChanged)
    Q_PROPERTY(QString SetStatusFilter READ SetStatusFilter WRITE SetSetStatusFilter NOTIFY SetStatusFilterChanged)
    Q_PROPERTY(QVariantList OrderStatusFilters READ OrderStatusFilterValues WRITE SetOrderStatusFilterValues NOTIFY
                   OrderStatusFiltersChanged)
    Q_PROPERTY(QString OrderStatusFilter READ OrderStatusFilter WRITE SetOrderStatusFilter NOTIFY
                   OrderStatusFilterChanged)
    Q_PROPERTY(QVariantList StrategyFilters READ StrategyFilterValues WRITE SetStrategyFilterValues NOTIFY
                   StrategyFiltersChanged)
    Q_PROPERTY(QString StrategyFilter READ StrategyFilter WRITE SetStrategyFilter NOTIFY StrategyFilterChanged)
    Q_PROPERTY(QVariantList SideFilters READ SideFilterValues WRITE SetSideFilterValues NOTIFY SideFiltersChanged)
    Q_PROPERTY(QString SideFilter READ SideFilter WRITE SetSideFilter NOTIFY SideFilterChanged)
    Q_PROPERTY(bool IsRange1H READ IsRange1H NOTIFY IsRange1HChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectRangeCommand READ SelectRangeCommand CONSTANT)
    Q_PROPERTY(bool IsRange24H READ IsRange24H NOTIFY IsRange24HChanged)
    Q_PROPERTY(bool IsRange7D READ IsRange7D NOTIFY IsRange7DChanged)
    Q_PROPERTY(bool IsRangeAll READ IsRangeAll NOTIFY IsRangeAllChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RefreshCommand READ RefreshCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Sets READ Sets CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SortSetsCommand READ SortSetsCommand CONSTANT)
    Q_PROPERTY(QString OrderCountSortGlyph READ OrderCountSortGlyph NOTIFY OrderCountSortGlyphChanged)
    Q_PROPERTY(QString CandidateBasisSortGlyph READ CandidateBasisSortGlyph NOTIFY CandidateBasisSortGlyphChanged)
    Q_PROPERTY(QString EntryBasisSortGlyph READ EntryBasisSortGlyph NOTIFY EntryBasisSortGlyphChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleSetCommand READ ToggleSetCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Orders READ Orders CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleOrderCommand READ ToggleOrderCommand CONSTANT)
public:
    static constexpr int MaxSets = 200;
    static constexpr int LoadFailedEventId = 1;
    static constexpr int SetsAllFilteredEventId = 2;

    // Each argument is required: ArgumentNullException naming "reader", "time", "log" or
    // "settings". Loads nothing.
    ExecutionLogViewModel(std::shared_ptr<Services::IExecutionLogReader> reader,
                          std::shared_ptr<Norv::Base::ITimeProvider> time,
                          std::shared_ptr<Norv::Base::ILogger> log, std::shared_ptr<IScreenSettings> settings,
                          QObject* parent = nullptr);
    ~ExecutionLogViewModel() override;

    // The preview instance: the sample reader over the system clock, a discarding logger and
    // the given settings (English sample settings when none); the sample is applied at once.
    static ExecutionLogViewModel* CreateDesignTime(std::shared_ptr<IScreenSettings> settings = nullptr,
                                                   QObject* parent = nullptr);

    QObject* SettingsObject() const { return m_settings->SettingsObject(); }
    IScreenSettings& Settings() const { return *m_settings; }

    // --- the read ---
    LedgerReadState LedgerState() const { return m_loaded.State(); }
    bool LedgerReadFailed() const { return m_loaded.HasFailed(); }

    // --- key figures, over the whole snapshot; "—" until a read succeeded ---
    int TotalSetCount() const { return static_cast<int>(SetRows().size()); }
    int TotalOrderCount() const { return static_cast<int>(OrderRows().size()); }
    Figure SetCount() const;
    Figure OrderCount() const;
    QString SetCountText() const;
    QString OrderCountText() const;
    // The captions name the range the figures cover, and the list's cap when it was reached.
    QString KpiSetsLabel() const;
    QString KpiPnlLabel() const;
    QString KpiWinRateLabel() const;
    QString KpiLatencyLabel() const;
    QString KpiFailedLabel() const;
    QString KpiSetsValue() const;
    QString KpiSetsDelta() const;
    // The finished sets' profit; not read when any of theirs is not.
    Figure TotalPnl() const;
    QString KpiPnlValue() const;
    KpiTone KpiPnlTone() const;
    QString KpiPnlDelta() const;
    QString KpiWinRateValue() const;
    QString KpiWinRateDelta() const;
    // Not read until a read succeeded; 0 without orders.
    Figure AvgFillLatencyMs() const;
    // The 95th percentile (nearest rank) of the orders' fill latencies; 0 without orders.
    Figure P95FillLatencyMs() const;
    QString KpiLatencyValue() const;
    QString KpiLatencyDelta() const;
    Figure FailedSetCount() const;
    QString KpiFailedValue() const;
    KpiTone KpiFailedTone() const;

    // --- tab and range ---
    ExecTab SelectedTab() const { return m_selectedTab; }
    bool IsSetsTab() const { return m_selectedTab == ExecTab::Sets; }
    bool IsOrdersTab() const { return m_selectedTab == ExecTab::Orders; }
    ExecRange Range() const { return m_range; }
    // Announces the range flags, then starts a load of its own.
    void SetRange(ExecRange range);
    bool IsRange1H() const { return m_range == ExecRange::OneHour; }
    bool IsRange24H() const { return m_range == ExecRange::Day; }
    bool IsRange7D() const { return m_range == ExecRange::Week; }
    bool IsRangeAll() const { return m_range == ExecRange::All; }
    // The lower bound of the range from the clock's local now (keeping its offset); none for All.
    std::optional<Norv::Base::Instant> ComputeSince() const;

    // --- search and filters ---
    QString Query() const { return m_query; }
    void SetQuery(const QString& query);
    QString AccountFilter() const { return m_accountFilter; }
    void SetAccountFilter(const QString& value);
    QString StrategyFilter() const { return m_strategyFilter; }
    void SetStrategyFilter(const QString& value);
    QString SetStatusFilter() const { return m_setStatusFilter; }
    void SetSetStatusFilter(const QString& value);
    QString OrderStatusFilter() const { return m_orderStatusFilter; }
    void SetOrderStatusFilter(const QString& value);
    QString SideFilter() const { return m_sideFilter; }
    void SetSideFilter(const QString& value);

    const QList<FilterOption>& AccountFilters() const { return m_accountFilters; }
    const QList<FilterOption>& StrategyFilters() const { return m_strategyFilters; }
    const QList<FilterOption>& SetStatusFilters() const { return m_setStatusFilters; }
    const QList<FilterOption>& OrderStatusFilters() const { return m_orderStatusFilters; }
    const QList<FilterOption>& SideFilters() const { return m_sideFilters; }
    // The option lists are plain stores for the page: the setters store and announce.
    void SetAccountFilters(QList<FilterOption> options);
    void SetStrategyFilters(QList<FilterOption> options);
    void SetSetStatusFilters(QList<FilterOption> options);
    void SetOrderStatusFilters(QList<FilterOption> options);
    void SetSideFilters(QList<FilterOption> options);
    QVariantList AccountFilterValues() const { return ToVariants(m_accountFilters); }
    QVariantList StrategyFilterValues() const { return ToVariants(m_strategyFilters); }
    QVariantList SetStatusFilterValues() const { return ToVariants(m_setStatusFilters); }
    QVariantList OrderStatusFilterValues() const { return ToVariants(m_orderStatusFilters); }
    QVariantList SideFilterValues() const { return ToVariants(m_sideFilters); }
    void SetAccountFilterValues(const QVariantList& options) { SetAccountFilters(FromVariants(options)); }
    void SetStrategyFilterValues(const QVariantList& options) { SetStrategyFilters(FromVariants(options)); }
    void SetSetStatusFilterValues(const QVariantList& options) { SetSetStatusFilters(FromVariants(options)); }
    void SetOrderStatusFilterValues(const QVariantList& options) { SetOrderStatusFilters(FromVariants(options)); }
    void SetSideFilterValues(const QVariantList& options) { SetSideFilters(FromVariants(options)); }

    // --- lists ---
    RowListModel* Sets() const { return m_sets; }
    RowListModel* Orders() const { return m_orders; }
    // The loaded rows, whole (before search and filters), in the snapshot's order.
    const std::vector<Services::ExecSetRow*>& LoadedSets() const { return SetRows(); }
    const std::vector<Services::ExecOrderRow*>& LoadedOrders() const { return OrderRows(); }

    // --- sorting ---
    QString OrderCountSortGlyph() const { return GlyphOf(1); }
    QString CandidateBasisSortGlyph() const { return GlyphOf(2); }
    QString EntryBasisSortGlyph() const { return GlyphOf(3); }
    static std::optional<int> TryParseSetSortColumn(const QString& key);
    // Absent values sort last whichever the direction.
    static int CompareNullableBasis(const std::optional<Norv::Base::Decimal>& a,
                                    const std::optional<Norv::Base::Decimal>& b, bool descending);

    // --- commands ---
    CommandBase* RefreshCommand() const { return m_refreshCommand; }
    CommandBase* SelectSetsTabCommand() const { return m_selectSetsTabCommand; }
    CommandBase* SelectOrdersTabCommand() const { return m_selectOrdersTabCommand; }
    CommandBase* SelectRangeCommand() const { return m_selectRangeCommand; }
    CommandBase* SortSetsCommand() const { return m_sortSetsCommand; }
    CommandBase* ToggleSetCommand() const { return m_toggleSetCommand; }
    CommandBase* ToggleOrderCommand() const { return m_toggleOrderCommand; }

    // One load of the current range; the body of RefreshCommand. Completes when its result was
    // applied, dropped (a newer load was asked for, or disposal began) or logged as a failure.
    QCoro::Task<void> RefreshAsync();
    // Asks the loads running now to stop (they end as dropped); later loads run as usual. The
    // shell's teardown calls it before it waits for its refreshes.
    void StopLoads();
    // Replaces the loaded data with the snapshot and recomputes everything (UI thread).
    void ApplySnapshot(const Services::ExecutionLogSnapshot& snapshot);
    // Rebuilds Sets and Orders from the loaded rows by search, filters and sort.
    void ApplyFilters();

    // Joins an order record to its row: set id, account id and ticket, "|" between them. Two
    // brokers can hand out the same ticket, so within a set only the account tells the legs apart.
    static QString OrderRowKey(const Services::ExecOrderDto& order);
    static QString FormatAccountLabel(const Services::ExecAccountRef& account);
    static QString StrategyFilterValue(const Services::ExecStrategyRef& strategy);
    QString FormatStrategyLabel(const Services::ExecStrategyRef& strategy) const;

    // Loads still running (for tests and disposal).
    int PendingLoadCount() const;

signals:
    void KpiSetsLabelChanged();
    void KpiPnlLabelChanged();
    void KpiWinRateLabelChanged();
    void KpiLatencyLabelChanged();
    void KpiFailedLabelChanged();
    void KpiSetsValueChanged();
    void KpiSetsDeltaChanged();
    void KpiPnlValueChanged();
    void KpiPnlToneChanged();
    void KpiPnlDeltaChanged();
    void KpiWinRateValueChanged();
    void KpiWinRateDeltaChanged();
    void KpiLatencyValueChanged();
    void KpiLatencyDeltaChanged();
    void KpiFailedValueChanged();
    void KpiFailedToneChanged();
    void IsSetsTabChanged();
    void TotalSetCountChanged();
    void IsOrdersTabChanged();
    void TotalOrderCountChanged();
    void QueryChanged();
    void AccountFiltersChanged();
    void AccountFilterChanged();
    void SetStatusFiltersChanged();
    void SetStatusFilterChanged();
    void OrderStatusFiltersChanged();
    void OrderStatusFilterChanged();
    void StrategyFiltersChanged();
    void StrategyFilterChanged();
    void SideFiltersChanged();
    void SideFilterChanged();
    void IsRange1HChanged();
    void IsRange24HChanged();
    void IsRange7DChanged();
    void IsRangeAllChanged();
    void OrderCountSortGlyphChanged();
    void CandidateBasisSortGlyphChanged();
    void EntryBasisSortGlyphChanged();
    void LedgerStateChanged();
    // Raised when the last running load has ended.
    void LoadsSettled();

private:
    struct LoadState;
    // One snapshot's rows, owned by the view model (its children).
    struct LoadedLog {
        std::vector<Services::ExecAccountRef> Accounts;
        std::vector<Services::ExecStrategyRef> Strategies;
        std::vector<Services::ExecSetRow*> Sets;
        std::vector<Services::ExecOrderRow*> Orders;
        std::vector<Services::ExecOrderRow*> ExtraLegs;  // legs without a record in the snapshot's orders
    };
    struct SetEntry {
        Services::ExecSetRow* Row = nullptr;
        QString SearchText;
    };
    struct OrderEntry {
        Services::ExecOrderRow* Row = nullptr;
        QString SearchText;
    };

    static QVariantList ToVariants(const QList<FilterOption>& options);
    static QList<FilterOption> FromVariants(const QVariantList& options);

    QString Text(const char* key) const;
    QString KeyFormat(const QString& key, std::initializer_list<long long> values) const;
    QString KpiLabel(const char* key) const;
    void RaiseKpiLabels();
    QString GlyphOf(int column) const;
    void SetFilterValue(QString& field, const QString& value, const char* name);
    void SelectTab(ExecTab tab);
    void SelectRange(const QVariant& parameter);
    void SortSets(const QVariant& parameter);
    void StartLoad();
    QCoro::Task<void> LoadAsync(std::uint64_t sequence, std::shared_ptr<LoadState> state);
    QCoro::Task<void> WaitForPendingLoads();
    void OnLanguageChanged();
    void RebuildSearchTexts();
    QList<FilterOption> BuildAccountOptions() const;
    QList<FilterOption> BuildStrategyOptions() const;
    QList<FilterOption> BuildSetStatusOptions() const;
    QList<FilterOption> BuildOrderStatusOptions() const;
    QList<FilterOption> BuildSideOptions() const;
    void EnsureCurrentAccountFilterIsValid();
    void EnsureCurrentStrategyFilterIsValid();
    bool LessForSort(const Services::ExecSetRow& x, const Services::ExecSetRow& y) const;
    void ReleaseRows(LedgerRead<LoadedLog> old);
    // Replaces what was read and announces every figure and the lists.
    void ReplaceRead(LedgerRead<LoadedLog> read);
    void ShowFailedRead(std::exception_ptr failure);
    const std::vector<Services::ExecSetRow*>& SetRows() const;
    const std::vector<Services::ExecOrderRow*>& OrderRows() const;
    const std::vector<Services::ExecAccountRef>& Accounts() const;
    const std::vector<Services::ExecStrategyRef>& Strategies() const;

    std::shared_ptr<Services::IExecutionLogReader> m_reader;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_log;
    std::shared_ptr<IScreenSettings> m_settings;
    Norv::Base::Subscription m_languageSubscription;
    std::shared_ptr<LoadState> m_loadState;
    std::stop_source m_loadsStop;

    LedgerRead<LoadedLog> m_loaded;
    std::vector<SetEntry> m_setEntries;
    std::vector<OrderEntry> m_orderEntries;

    QString m_query;
    QString m_accountFilter = QStringLiteral("all");
    QString m_strategyFilter = QStringLiteral("all");
    QString m_setStatusFilter = QStringLiteral("all");
    QString m_orderStatusFilter = QStringLiteral("all");
    QString m_sideFilter = QStringLiteral("all");
    QList<FilterOption> m_accountFilters, m_strategyFilters, m_setStatusFilters, m_orderStatusFilters, m_sideFilters;
    ExecRange m_range = ExecRange::Week;
    // The range the snapshot shown was loaded for; unset before the first.
    std::optional<ExecRange> m_shownRange;
    ExecTab m_selectedTab = ExecTab::Sets;
    int m_sortColumn = 0;
    bool m_sortDescending = true;

    RowListModel* m_sets = nullptr;
    RowListModel* m_orders = nullptr;
    CommandBase* m_refreshCommand = nullptr;
    CommandBase* m_selectSetsTabCommand = nullptr;
    CommandBase* m_selectOrdersTabCommand = nullptr;
    CommandBase* m_selectRangeCommand = nullptr;
    CommandBase* m_sortSetsCommand = nullptr;
    CommandBase* m_toggleSetCommand = nullptr;
    CommandBase* m_toggleOrderCommand = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels
