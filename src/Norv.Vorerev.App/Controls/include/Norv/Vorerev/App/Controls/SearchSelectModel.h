#pragma once

#include "Norv/Vorerev/App/Controls/SearchPopulator.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::App::Controls {

class SearchSelectOption;

// The state behind SearchSelect: the listed rows (`Options`, one model for the select's life,
// refilled in place), the trigger and status texts, the pop-up widths, local filtering and the
// asynchronous search. Every keystroke cancels the running search and starts one; a search is
// known by its own stop source, so a result or failure of a search that was cancelled or
// superseded is dropped. The populator may finish on any thread; its outcome is handled on the
// select's thread. Lives on the UI thread.
class SearchSelectModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList itemsSource READ ItemsSource WRITE SetItemsSource NOTIFY itemsSourceChanged)
    Q_PROPERTY(QVariant selectedItem READ SelectedItem WRITE SetSelectedItem NOTIFY selectedItemChanged)
    Q_PROPERTY(QVariant asyncPopulator READ AsyncPopulatorVariant WRITE SetAsyncPopulatorVariant NOTIFY asyncPopulatorChanged)
    Q_PROPERTY(QString placeholderText READ PlaceholderText WRITE SetPlaceholderText NOTIFY placeholderTextChanged)
    Q_PROPERTY(QString emptyText READ EmptyText WRITE SetEmptyText NOTIFY emptyTextChanged)
    Q_PROPERTY(QString loadingText READ LoadingText WRITE SetLoadingText NOTIFY loadingTextChanged)
    Q_PROPERTY(QString minPrefixText READ MinPrefixText WRITE SetMinPrefixText NOTIFY minPrefixTextChanged)
    Q_PROPERTY(int minimumPrefixLength READ MinimumPrefixLength WRITE SetMinimumPrefixLength NOTIFY minimumPrefixLengthChanged)
    Q_PROPERTY(bool clearSelectionOnSearchTextChanged READ ClearSelectionOnSearchTextChanged
            WRITE SetClearSelectionOnSearchTextChanged NOTIFY clearSelectionOnSearchTextChangedChanged)
    Q_PROPERTY(double popupWidth READ PopupWidth WRITE SetPopupWidth NOTIFY popupWidthChanged)
    Q_PROPERTY(bool matchTriggerWidth READ MatchTriggerWidth WRITE SetMatchTriggerWidth NOTIFY matchTriggerWidthChanged)
    // The laid-out widths of the control and of its trigger, fed by the markup.
    Q_PROPERTY(double controlWidth READ ControlWidth WRITE SetControlWidth NOTIFY controlWidthChanged)
    Q_PROPERTY(double triggerWidth READ TriggerWidth WRITE SetTriggerWidth NOTIFY triggerWidthChanged)

    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Options READ Options CONSTANT)
    Q_PROPERTY(QString triggerText READ TriggerText NOTIFY triggerTextChanged)
    Q_PROPERTY(QString statusText READ StatusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool hasOptions READ HasOptions NOTIFY hasOptionsChanged)
    Q_PROPERTY(bool isStatusVisible READ IsStatusVisible NOTIFY isStatusVisibleChanged)
    Q_PROPERTY(bool isPlaceholder READ IsPlaceholder NOTIFY isPlaceholderChanged)
    Q_PROPERTY(double effectivePopupWidth READ EffectivePopupWidth NOTIFY effectivePopupWidthChanged)
    Q_PROPERTY(double optionMinWidth READ OptionMinWidth NOTIFY optionMinWidthChanged)
    Q_PROPERTY(double optionTextMinWidth READ OptionTextMinWidth NOTIFY optionTextMinWidthChanged)
    Q_PROPERTY(bool isOpen READ IsOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY isLoadingChanged)
public:
    explicit SearchSelectModel(QObject* parent = nullptr);
    ~SearchSelectModel() override;

    const QVariantList& ItemsSource() const { return m_itemsSource; }
    void SetItemsSource(const QVariantList& items);
    const QVariant& SelectedItem() const { return m_selectedItem; }
    void SetSelectedItem(const QVariant& item);
    const SearchPopulator& AsyncPopulator() const { return m_populator; }
    void SetAsyncPopulator(const SearchPopulator& populator);
    const QString& PlaceholderText() const { return m_placeholderText; }
    void SetPlaceholderText(const QString& text);
    const QString& EmptyText() const { return m_emptyText; }
    void SetEmptyText(const QString& text);
    const QString& LoadingText() const { return m_loadingText; }
    void SetLoadingText(const QString& text);
    const QString& MinPrefixText() const { return m_minPrefixText; }
    void SetMinPrefixText(const QString& text);
    int MinimumPrefixLength() const { return m_minimumPrefixLength; }
    void SetMinimumPrefixLength(int length);
    bool ClearSelectionOnSearchTextChanged() const { return m_clearOnDivergence; }
    void SetClearSelectionOnSearchTextChanged(bool clear);
    double PopupWidth() const { return m_popupWidth; }
    void SetPopupWidth(double width);
    bool MatchTriggerWidth() const { return m_matchTriggerWidth; }
    void SetMatchTriggerWidth(bool match);
    double ControlWidth() const { return m_controlWidth; }
    void SetControlWidth(double width);
    double TriggerWidth() const { return m_triggerWidth; }
    void SetTriggerWidth(double width);

    RowListModel* Options() const { return m_options; }
    SearchSelectOption* OptionAt(int index) const;
    const QString& TriggerText() const { return m_triggerText; }
    const QString& StatusText() const { return m_statusText; }
    bool HasOptions() const { return m_hasOptions; }
    bool IsStatusVisible() const { return m_isStatusVisible; }
    bool IsPlaceholder() const { return m_isPlaceholder; }
    double EffectivePopupWidth() const { return m_effectivePopupWidth; }
    double OptionMinWidth() const { return m_optionMinWidth; }
    double OptionTextMinWidth() const { return m_optionTextMinWidth; }
    bool IsOpen() const { return m_isOpen; }
    bool IsLoading() const { return m_isLoading; }
    const QString& CurrentQuery() const { return m_currentQuery; }

    // The markup's events.
    Q_INVOKABLE void popupOpened();
    Q_INVOKABLE void popupClosed();
    Q_INVOKABLE void searchTextChanged(const QString& text);
    // Enter in the search box: commits the first row; true when it did (the key is taken).
    Q_INVOKABLE bool commitFirst();
    // A row pressed: commits the row's item; nothing for an index without a row.
    Q_INVOKABLE void commitRow(int index);
    Q_INVOKABLE void commitItem(const QVariant& item);
    Q_INVOKABLE void attached();
    Q_INVOKABLE void detached();

signals:
    void itemsSourceChanged();
    void selectedItemChanged();
    void asyncPopulatorChanged();
    void placeholderTextChanged();
    void emptyTextChanged();
    void loadingTextChanged();
    void minPrefixTextChanged();
    void minimumPrefixLengthChanged();
    void clearSelectionOnSearchTextChangedChanged();
    void popupWidthChanged();
    void matchTriggerWidthChanged();
    void controlWidthChanged();
    void triggerWidthChanged();
    void triggerTextChanged();
    void statusTextChanged();
    void hasOptionsChanged();
    void isStatusVisibleChanged();
    void isPlaceholderChanged();
    void effectivePopupWidthChanged();
    void optionMinWidthChanged();
    void optionTextMinWidthChanged();
    void isOpenChanged();
    void isLoadingChanged();
    // The select changed the selection itself (a commit, or a diverging query clearing it);
    // the markup writes it back to the host then, and only then.
    void selectionWritten();
    // A commit by the user (row press or Enter), also of the item already selected.
    void selectionCommitted();
    // The pop-up is to close (after a commit).
    void closeRequested();

private:
    struct SearchOutcome {
        std::optional<QVariantList> Items;
        std::exception_ptr Error;
        bool Cancelled = false;
    };

    QVariant AsyncPopulatorVariant() const;
    void SetAsyncPopulatorVariant(const QVariant& value);

    void RefreshLocalOptions(const QString& query);
    void RefreshAsyncOptions(const QString& query);
    QCoro::Task<> RunSearchAsync(SearchPopulator populator, QString query, std::shared_ptr<std::stop_source> source);
    void FinishSearch(const std::shared_ptr<std::stop_source>& source, SearchOutcome outcome);
    void ReplaceOptions(const QVariantList& items);
    SearchSelectOption* MakeRow(const QVariant& item) const;
    // The row of the local item at that index: made once for a value, fresh for an object.
    QObject* LocalRow(qsizetype index, const QVariant& item, QList<QObject*>& fresh);
    void ListRows(const QList<QObject*>& rows, QList<QObject*> fresh);
    // Lists the rows and retires the fresh ones of the refill before.
    void SetRows(const QList<QObject*>& rows, QList<QObject*> fresh);
    void DropLocalRows();
    void Retire(QList<QObject*> rows);
    void RefreshOptionSelection();
    void UpdateTriggerText();
    void UpdateStatus();
    void UpdatePopupWidths();
    void CancelAsyncSearch();
    void ClearSelectionIfQueryDiverged(const QString& query);
    void SetLoading(bool loading);
    void WriteSelection(const QVariant& item);

    template<class T>
    void Set(T& field, const T& value, void (SearchSelectModel::*changed)()) {
        if (field == value) {
            return;
        }
        field = value;
        emit(this->*changed)();
    }

    QVariantList m_itemsSource;
    QVariant m_selectedItem;
    SearchPopulator m_populator;
    QString m_placeholderText = QStringLiteral("Select");
    QString m_emptyText = QStringLiteral("No results found.");
    QString m_loadingText = QStringLiteral("Loading...");
    QString m_minPrefixText = QStringLiteral("Type to search.");
    int m_minimumPrefixLength = 0;
    bool m_clearOnDivergence = false;
    double m_popupWidth = 280;
    bool m_matchTriggerWidth = false;
    double m_controlWidth = 0;
    double m_triggerWidth = 0;

    RowListModel* m_options;
    // The rows of local items that are values, index for index with the items source, made
    // when first listed and listed again by later refills: a value's texts cannot change, so
    // typing does not remake thousands of rows. Objects' rows and search results' rows are
    // made per refill (m_freshRows). The select owns both.
    std::vector<SearchSelectOption*> m_localRows;
    QList<QObject*> m_freshRows;
    QString m_triggerText = QStringLiteral("Select");
    QString m_statusText = QStringLiteral("No results found.");
    bool m_hasOptions = false;
    bool m_isStatusVisible = true;
    bool m_isPlaceholder = true;
    double m_effectivePopupWidth = 280;
    double m_optionMinWidth = 270;
    double m_optionTextMinWidth = 254;

    std::shared_ptr<std::stop_source> m_currentSearch;
    bool m_isLoading = false;
    bool m_belowMinimum = false;
    bool m_isOpen = false;
    double m_openingWidth = 0;
    QString m_currentQuery;
};

} // namespace Norv::Vorerev::App::Controls
