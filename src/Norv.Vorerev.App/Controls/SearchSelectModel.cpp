/*
 * Drives a searchable select: its selection, query, listed rows, status text and popup widths.
 * Without a populator a query filters the items source in place; with one, a coroutine runs the
 * search and FinishSearch takes its outcome. Both ways end in SetRows, which resets the list
 * before it retires the rows it replaced. The current stop source identifies the live search, so
 * outcomes of earlier ones are dropped. Committing a row writes the selection, then reports the
 * commit, then asks to close.
 */
#include "Norv/Vorerev/App/Controls/SearchSelectModel.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"
#include "Norv/Vorerev/App/Controls/SearchSelectOption.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace Norv::Vorerev::App::Controls {

namespace {

constexpr double MinimumPopupWidth = 120;
constexpr double DefaultPopupWidth = 280;

bool IsObjectItem(const QVariant& item) {
    return item.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

// Rows a refill no longer lists, deleted together once the event loop runs: delegates may
// still read them until the view has taken the reset in. One posted event per refill rather
// than one per row, and no parent for the rows: a shared parent's child list (and its child
// events) would make dropping thousands of them slow.
class RetiredRows final : public QObject {
public:
    RetiredRows(QList<QObject*> rows, QObject* parent) : QObject(parent), m_rows(std::move(rows)) {}
    ~RetiredRows() override { qDeleteAll(m_rows); }

private:
    QList<QObject*> m_rows;
};

} // namespace

SearchSelectModel::SearchSelectModel(QObject* parent)
    : QObject(parent), m_options(new RowListModel(SearchSelectOption::staticMetaObject, this)) {
    UpdatePopupWidths();
    UpdateTriggerText();
}

SearchSelectModel::~SearchSelectModel() {
    CancelAsyncSearch();
    // The list is emptied before its rows are deleted. A row is in the fresh list or in the local
    // cache, never in both, so none is deleted twice; retired rows go with their holder, a child
    // of this object.
    m_options->Clear();
    qDeleteAll(m_freshRows);
    qDeleteAll(m_localRows);
}

SearchSelectOption* SearchSelectModel::OptionAt(int index) const {
    return qobject_cast<SearchSelectOption*>(m_options->At(index));
}

void SearchSelectModel::SetItemsSource(const QVariantList& items) {
    if (m_itemsSource == items) {
        return;
    }
    m_itemsSource = items;
    // Local rows are cached by position in the source, so they go before the refill; an old row
    // would otherwise stand for a new item at the same position.
    DropLocalRows();
    emit itemsSourceChanged();
    RefreshLocalOptions(m_currentQuery);
}

void SearchSelectModel::SetSelectedItem(const QVariant& item) {
    const QVariant normalized = SearchSelectItems::Normalize(item);
    // Equality alone is not enough: QVariant compares across numeric types, so 1 and 1.0 count as
    // equal although the stored type changed.
    if (m_selectedItem.metaType() == normalized.metaType() && m_selectedItem == normalized
        && m_selectedItem.isNull() == normalized.isNull()) {
        return;
    }
    m_selectedItem = normalized;
    emit selectedItemChanged();
    UpdateTriggerText();
    RefreshOptionSelection();
}

void SearchSelectModel::SetAsyncPopulator(const SearchPopulator& populator) {
    if (m_populator == populator) {
        return;
    }
    // Neither starts nor stops a search: the new populator is used from the next query or opening
    // on.
    m_populator = populator;
    emit asyncPopulatorChanged();
}

QVariant SearchSelectModel::AsyncPopulatorVariant() const {
    return m_populator.IsSet() ? QVariant::fromValue(m_populator) : QVariant();
}

void SearchSelectModel::SetAsyncPopulatorVariant(const QVariant& value) {
    // Anything that is not a populator (null, undefined) means none.
    SetAsyncPopulator(value.canConvert<SearchPopulator>() && value.metaType() == QMetaType::fromType<SearchPopulator>()
            ? value.value<SearchPopulator>()
            : SearchPopulator());
}

void SearchSelectModel::SetPlaceholderText(const QString& text) {
    if (m_placeholderText == text) {
        return;
    }
    m_placeholderText = text;
    emit placeholderTextChanged();
    UpdateTriggerText();
}

void SearchSelectModel::SetEmptyText(const QString& text) {
    if (m_emptyText == text) {
        return;
    }
    m_emptyText = text;
    emit emptyTextChanged();
    UpdateStatus();
}

void SearchSelectModel::SetLoadingText(const QString& text) {
    if (m_loadingText == text) {
        return;
    }
    m_loadingText = text;
    emit loadingTextChanged();
    UpdateStatus();
}

void SearchSelectModel::SetMinPrefixText(const QString& text) {
    if (m_minPrefixText == text) {
        return;
    }
    m_minPrefixText = text;
    emit minPrefixTextChanged();
    UpdateStatus();
}

void SearchSelectModel::SetMinimumPrefixLength(int length) {
    // Lists nothing anew; the length is compared when the next search starts.
    Set(m_minimumPrefixLength, length, &SearchSelectModel::minimumPrefixLengthChanged);
}

void SearchSelectModel::SetClearSelectionOnSearchTextChanged(bool clear) {
    Set(m_clearOnDivergence, clear, &SearchSelectModel::clearSelectionOnSearchTextChangedChanged);
}

void SearchSelectModel::SetPopupWidth(double width) {
    if (m_popupWidth == width) {
        return;
    }
    m_popupWidth = width;
    emit popupWidthChanged();
    UpdatePopupWidths();
}

void SearchSelectModel::SetMatchTriggerWidth(bool match) {
    if (m_matchTriggerWidth == match) {
        return;
    }
    m_matchTriggerWidth = match;
    emit matchTriggerWidthChanged();
    UpdatePopupWidths();
}

void SearchSelectModel::SetControlWidth(double width) {
    if (m_controlWidth == width) {
        return;
    }
    m_controlWidth = width;
    emit controlWidthChanged();
    UpdatePopupWidths();
}

void SearchSelectModel::SetTriggerWidth(double width) {
    if (m_triggerWidth == width) {
        return;
    }
    m_triggerWidth = width;
    emit triggerWidthChanged();
    UpdatePopupWidths();
}

void SearchSelectModel::SetLoading(bool loading) {
    Set(m_isLoading, loading, &SearchSelectModel::isLoadingChanged);
}

void SearchSelectModel::popupOpened() {
    Set(m_isOpen, true, &SearchSelectModel::isOpenChanged);
    // Zero means that no width is held yet. The update below, with the popup already marked open,
    // computes one and holds it for this opening.
    m_openingWidth = 0;
    UpdatePopupWidths();
    // The markup empties the search box next; a box that was empty already reports no change,
    // so the first search of this opening starts here.
    m_currentQuery.clear();
    if (m_populator.IsSet()) {
        RefreshAsyncOptions(QString());
    } else {
        RefreshLocalOptions(QString());
    }
}

void SearchSelectModel::popupClosed() {
    Set(m_isOpen, false, &SearchSelectModel::isOpenChanged);
    m_openingWidth = 0;
    UpdatePopupWidths();
    CancelAsyncSearch();
    // The cancelled search is no longer current, so FinishSearch will not clear the loading flag
    // for it; it is cleared here.
    SetLoading(false);
    UpdateStatus();
}

void SearchSelectModel::searchTextChanged(const QString& text) {
    if (m_currentQuery == text) {
        return;
    }
    m_currentQuery = text;
    // Done before the refill, so the new rows are made against the selection as it stands
    // afterwards.
    ClearSelectionIfQueryDiverged(text);
    if (m_populator.IsSet()) {
        RefreshAsyncOptions(text);
    } else {
        RefreshLocalOptions(text);
    }
}

bool SearchSelectModel::commitFirst() {
    if (m_options->Count() == 0) {
        return false;
    }
    commitItem(OptionAt(0)->Item());
    return true;
}

void SearchSelectModel::commitRow(int index) {
    // An index outside the list, such as -1, commits nothing.
    const auto* option = index >= 0 && index < m_options->Count() ? OptionAt(index) : nullptr;
    if (option == nullptr || option->Item().isNull()) {
        return;
    }
    commitItem(option->Item());
}

// For selections made by the select itself. The signal goes out even if the item is the same as
// before, while a plain SetSelectedItem does not send it.
void SearchSelectModel::WriteSelection(const QVariant& item) {
    SetSelectedItem(item);
    emit selectionWritten();
}

void SearchSelectModel::commitItem(const QVariant& item) {
    WriteSelection(item);
    emit selectionCommitted();
    emit closeRequested();
}

// Fills the list from the items source; with a populator set this does nothing, as the first
// search waits for the popup to open.
void SearchSelectModel::attached() {
    RefreshLocalOptions(m_currentQuery);
}

void SearchSelectModel::detached() {
    CancelAsyncSearch();
}

void SearchSelectModel::RefreshLocalOptions(const QString& query) {
    if (m_populator.IsSet()) {
        return;
    }
    // The minimum length applies to populator searches only; a flag left from one would show the
    // wrong status text here.
    m_belowMinimum = false;
    const QString q = query.trimmed();
    QList<QObject*> rows;
    QList<QObject*> fresh;
    // The index counts source positions, not listed rows, so a cached row stays valid under every
    // filter. With the source "Alpha", null, "Beta" and the query " be ", only "Beta" is listed,
    // and its row is cached at 2.
    for (qsizetype i = 0; i < m_itemsSource.size(); ++i) {
        const QVariant item = SearchSelectItems::Normalize(m_itemsSource[i]);
        if (item.isNull()) {
            continue;
        }
        if (q.isEmpty() || SearchSelectItems::SearchText(item).contains(q, Qt::CaseInsensitive)) {
            rows.append(LocalRow(i, item, fresh));
        }
    }
    ListRows(rows, std::move(fresh));
}

QObject* SearchSelectModel::LocalRow(qsizetype index, const QVariant& item, QList<QObject*>& fresh) {
    if (IsObjectItem(item)) {
        // An object's texts may change between refills: its row takes them afresh.
        SearchSelectOption* row = MakeRow(item);
        fresh.append(row);
        return row;
    }
    // A reference into the cache, so the assignment below fills the slot. DropLocalRows has sized
    // the cache to the source.
    SearchSelectOption*& row = m_localRows[static_cast<std::size_t>(index)];
    if (row) {
        // RefreshOptionSelection visits listed rows only, so a row that was filtered out may carry
        // an outdated mark.
        row->SetIsSelected(SearchSelectItems::Matches(m_selectedItem, item));
    } else {
        row = MakeRow(item);
    }
    return row;
}

void SearchSelectModel::DropLocalRows() {
    // Rows still listed go with the next refill; the others once the loop runs.
    QList<QObject*> unlisted;
    for (SearchSelectOption* row : m_localRows) {
        if (!row) {
            continue;
        }
        if (m_options->IndexOf(row) >= 0) {
            // The fresh list is what the next SetRows retires, so the row lives for as long as it
            // is shown.
            m_freshRows.append(row);
        } else {
            unlisted.append(row);
        }
    }
    // Sized by the new source, which the caller must have assigned already.
    m_localRows.assign(static_cast<std::size_t>(m_itemsSource.size()), nullptr);
    Retire(std::move(unlisted));
}

void SearchSelectModel::RefreshAsyncOptions(const QString& query) {
    if (!m_populator.IsSet()) {
        return;
    }
    // Comes before the length check, so a query that has become too short also ends the search
    // before it.
    CancelAsyncSearch();
    const QString q = query.trimmed();
    // The trimmed text counts: with a minimum of 2, " a " has length 1 and starts no search.
    m_belowMinimum = q.size() < m_minimumPrefixLength;
    if (m_belowMinimum) {
        SetLoading(false);
        ReplaceOptions({});
        return;
    }
    // ListRows would update the status before the loading flag is set and show the empty text for
    // a moment.
    SetRows({}, {});
    Set(m_hasOptions, false, &SearchSelectModel::hasOptionsChanged);
    auto source = std::make_shared<std::stop_source>();
    // Set before the search starts: a populator that finishes without suspending reaches
    // FinishSearch inside the call below, and its outcome counts only if this source is the
    // current one.
    m_currentSearch = source;
    SetLoading(true);
    UpdateStatus();
    // The task frees itself when the search ends; its outcome reaches FinishSearch.
    RunSearchAsync(m_populator, q, std::move(source));
}

// The parameters are taken by value because the coroutine outlives the call. After the await the
// select may be gone, so only the weak pointer and the saved thread are used from there on.
QCoro::Task<> SearchSelectModel::RunSearchAsync(
    SearchPopulator populator, QString query, std::shared_ptr<std::stop_source> source) {
    // Made here, on the select's thread; only read there again.
    QPointer<SearchSelectModel> self(this);
    QThread* const ownerThread = thread();
    SearchOutcome outcome;
    try {
        outcome.Items = co_await populator(std::move(query), source->get_token());
    } catch (const Norv::Base::OperationCanceledException&) {
        outcome.Cancelled = true;
    } catch (...) {
        // Nobody awaits this task, so the error is carried along in the outcome instead of leaving
        // the coroutine.
        outcome.Error = std::current_exception();
    }
    if (QThread::currentThread() == ownerThread) {
        if (self) {
            self->FinishSearch(source, std::move(outcome));
        }
        co_return;
    }
    // Finished elsewhere: hand the outcome back to the select's thread. The application object
    // outlives every select; the weak pointer tells whether this one still exists.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = std::move(self), source = std::move(source), outcome = std::move(outcome)]() mutable {
            if (self) {
                self->FinishSearch(source, std::move(outcome));
            }
        },
        Qt::QueuedConnection);
}

void SearchSelectModel::FinishSearch(const std::shared_ptr<std::stop_source>& source, SearchOutcome outcome) {
    // False once another search has started or this one was cancelled; its outcome then changes
    // nothing.
    const bool isCurrent = m_currentSearch == source;
    if (isCurrent && !source->stop_requested() && !outcome.Cancelled) {
        if (outcome.Error) {
            // A failed search lists nothing, so the empty text shows; the error itself goes no
            // further.
            ReplaceOptions({});
        } else if (outcome.Items) {
            // Reading titles and other texts runs the items' own code, which may throw; that ends
            // like a failed search, with an empty list.
            try {
                ReplaceOptions(*outcome.Items);
            } catch (...) {
                ReplaceOptions({});
            }
        }
    }
    // Compared again because replacing the options emits signals, and a handler may have started
    // or cancelled a search meanwhile. The loading flag then belongs to the newer state.
    if (m_currentSearch == source) {
        m_currentSearch.reset();
        SetLoading(false);
        UpdateStatus();
    }
}

// Does not wait for the search to end. Dropping the source is enough to have a late outcome
// ignored, even if the populator disregards the stop request.
void SearchSelectModel::CancelAsyncSearch() {
    if (m_currentSearch) {
        m_currentSearch->request_stop();
        m_currentSearch.reset();
    }
}

void SearchSelectModel::ReplaceOptions(const QVariantList& items) {
    QList<QObject*> rows;
    rows.reserve(items.size());
    for (const QVariant& raw : items) {
        const QVariant item = SearchSelectItems::Normalize(raw);
        // A source must not yield absent items; one that does gets no row for it.
        if (item.isNull()) {
            continue;
        }
        rows.append(MakeRow(item));
    }
    // Each row was made for this refill, so all of them are fresh and the next refill retires
    // them.
    ListRows(rows, rows);
}

// The row has no parent, so the caller must put it in the fresh list or the local cache for it to
// be deleted. Its texts are those of this moment.
SearchSelectOption* SearchSelectModel::MakeRow(const QVariant& item) const {
    return new SearchSelectOption(item, SearchSelectItems::Title(item), SearchSelectItems::Subtitle(item),
        SearchSelectItems::Matches(m_selectedItem, item));
}

void SearchSelectModel::ListRows(const QList<QObject*>& rows, QList<QObject*> fresh) {
    SetRows(rows, std::move(fresh));
    // Must precede UpdateStatus, which reads it to decide whether the status shows.
    Set(m_hasOptions, !rows.isEmpty(), &SearchSelectModel::hasOptionsChanged);
    UpdateStatus();
}

// The fresh rows are those that live for this one listing. Cached local rows appear in the first
// list only, and so survive the next refill.
void SearchSelectModel::SetRows(const QList<QObject*>& rows, QList<QObject*> fresh) {
    // The list has to let go of the old rows before they are retired.
    m_options->Reset(rows);
    Retire(std::exchange(m_freshRows, std::move(fresh)));
}

void SearchSelectModel::Retire(QList<QObject*> rows) {
    if (rows.isEmpty()) {
        return;
    }
    // The holder is the select's, so rows not yet gone when the select goes (no event loop ran
    // since) go with it.
    (new RetiredRows(std::move(rows), this))->deleteLater();
}

void SearchSelectModel::RefreshOptionSelection() {
    for (QObject* row : m_options->Rows()) {
        // The cast holds because each listed row comes from MakeRow.
        auto* option = static_cast<SearchSelectOption*>(row);
        option->SetIsSelected(SearchSelectItems::Matches(m_selectedItem, option->Item()));
    }
}

void SearchSelectModel::UpdateTriggerText() {
    const bool none = m_selectedItem.isNull();
    Set(m_isPlaceholder, none, &SearchSelectModel::isPlaceholderChanged);
    Set(m_triggerText, none ? m_placeholderText : SearchSelectItems::Title(m_selectedItem),
        &SearchSelectModel::triggerTextChanged);
}

void SearchSelectModel::UpdateStatus() {
    // Loading wins over a query that is too short, and that wins over the empty text.
    const QString& status = m_isLoading ? m_loadingText : m_belowMinimum ? m_minPrefixText : m_emptyText;
    Set(m_statusText, status, &SearchSelectModel::statusTextChanged);
    Set(m_isStatusVisible, m_isLoading || !m_hasOptions, &SearchSelectModel::isStatusVisibleChanged);
}

// With no popup width set and a control 200 wide, matching the trigger gives 200, and not matching
// gives the default 280. A requested width of 80 is raised to 120; when matching, the larger of
// request and trigger counts.
void SearchSelectModel::UpdatePopupWidths() {
    const double requested = m_popupWidth > 0 ? std::max(MinimumPopupWidth, m_popupWidth) : 0;
    const double measured = std::max(m_controlWidth, m_triggerWidth);
    const double base = requested > 0 ? requested : DefaultPopupWidth;
    const double anchor = measured > 0 ? measured : base;
    double width = 0;
    if (m_matchTriggerWidth) {
        width = requested > 0 ? std::max(MinimumPopupWidth, std::max(requested, anchor))
                              : std::max(MinimumPopupWidth, anchor);
    } else {
        width = std::max(MinimumPopupWidth, base);
    }
    if (m_isOpen) {
        // The first width after opening is held until the popup closes, so later changes do not
        // resize it while open. Computed widths are at least 120, so zero can stand for none.
        if (m_openingWidth == 0) {
            m_openingWidth = width;
        }
        width = m_openingWidth;
    }
    Set(m_effectivePopupWidth, width, &SearchSelectModel::effectivePopupWidthChanged);
    // A width of 200 leaves 190 for the option and 174 for its text; at the smallest, 120, the
    // floors give 120 and 96.
    Set(m_optionMinWidth, std::max(MinimumPopupWidth, width - 10), &SearchSelectModel::optionMinWidthChanged);
    Set(m_optionTextMinWidth, std::max(96.0, width - 26), &SearchSelectModel::optionTextMinWidthChanged);
}

void SearchSelectModel::ClearSelectionIfQueryDiverged(const QString& query) {
    if (!m_clearOnDivergence || m_selectedItem.isNull()) {
        return;
    }
    const QString q = query.trimmed();
    // An empty box is no divergence: opening the popup empties it and must not lose the selection.
    if (q.isEmpty()) {
        return;
    }
    // With "Alpha" selected, " alpha " keeps the selection and "alph" clears it.
    if (q.compare(SearchSelectItems::Title(m_selectedItem), Qt::CaseInsensitive) == 0) {
        return;
    }
    // Reported as written but not as committed, so the popup is not asked to close while the user
    // types.
    WriteSelection(QVariant());
}

} // namespace Norv::Vorerev::App::Controls
