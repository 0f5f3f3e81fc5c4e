/*
 * Gives UI tests an instance screen whose state stays put until the test changes it. Single texts
 * and flags go through setters that store and notify only when the value differs. The two row
 * lists live in models whose pointers QML reads as constant, while the counts and the has/has-no
 * flags are worked out on each read from the model and the ledger-failure flag. Those derived
 * values have no storage of their own, so code that alters a list or the failure flag must also
 * emit that list's change signal, or bindings keep the old answer.
 */
#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace Norv::Base {
// A forward declaration is enough because the class holds the clock only through a
// std::shared_ptr, whose deleter is fixed where the pointer is created. Code that makes or moves
// the clock needs the full type.
class ManualTimeProvider;
}

namespace Norv::Testing::Ui {

// The instance screen's view model as its summaries, past sets rail and execution-set log
// read it: its members by the names the panels read. Texts and flags are set with `set`; the
// past sets and the set log hold real rows, built from plain values, and the two commands do
// what the screen's do (select a past set by id; flip a set row's expansion) and count their
// runs. Rows are made against a manual clock at 2025-03-02 10:00 UTC.
class FakeInstancePanelsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings NOTIFY SettingsChanged)
    Q_PROPERTY(QString Symbol READ Symbol NOTIFY SymbolChanged)
    Q_PROPERTY(QString ThresholdText READ ThresholdText NOTIFY ThresholdTextChanged)
    Q_PROPERTY(QString ExitText READ ExitText NOTIFY ExitTextChanged)
    Q_PROPERTY(QString LotAText READ LotAText NOTIFY LotATextChanged)
    Q_PROPERTY(QString LotBText READ LotBText NOTIFY LotBTextChanged)
    Q_PROPERTY(QString ModeText READ ModeText NOTIFY ModeTextChanged)
    Q_PROPERTY(QString FilledText READ FilledText NOTIFY FilledTextChanged)
    Q_PROPERTY(QString RealizedPnlText READ RealizedPnlText NOTIFY RealizedPnlTextChanged)
    Q_PROPERTY(QString FloatingPnlSubLine READ FloatingPnlSubLine NOTIFY FloatingPnlSubLineChanged)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY PnlTextChanged)
    Q_PROPERTY(QString EndedChipText READ EndedChipText NOTIFY EndedChipTextChanged)
    Q_PROPERTY(QString CreatedAt READ CreatedAt NOTIFY CreatedAtChanged)
    Q_PROPERTY(QString EndedAt READ EndedAt NOTIFY EndedAtChanged)
    Q_PROPERTY(QString Runtime READ Runtime NOTIFY RuntimeChanged)
    Q_PROPERTY(bool HasFloatingPnl READ HasFloatingPnl NOTIFY HasFloatingPnlChanged)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive NOTIFY PnlIsPositiveChanged)
    Q_PROPERTY(bool PnlIsNegative READ PnlIsNegative NOTIFY PnlIsNegativeChanged)
    Q_PROPERTY(bool RealizedPnlIsPositive READ RealizedPnlIsPositive NOTIFY RealizedPnlIsPositiveChanged)
    Q_PROPERTY(bool RealizedPnlIsNegative READ RealizedPnlIsNegative NOTIFY RealizedPnlIsNegativeChanged)
    Q_PROPERTY(bool IsEnded READ IsEnded NOTIFY IsEndedChanged)
    Q_PROPERTY(QList<QObject*> Accounts READ Accounts NOTIFY AccountsChanged)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* PastSets READ PastSets CONSTANT)
    Q_PROPERTY(QString PastSetsCountText READ PastSetsCountText NOTIFY PastSetsChanged)
    Q_PROPERTY(bool HasPastSets READ HasPastSets NOTIFY PastSetsChanged)
    Q_PROPERTY(bool HasNoPastSets READ HasNoPastSets NOTIFY PastSetsChanged)
    Q_PROPERTY(QObject* SelectedPastSet READ SelectedPastSet NOTIFY SelectedPastSetChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectPastSetCommand READ SelectPastSetCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* InstanceExecutionSets READ InstanceExecutionSets CONSTANT)
    Q_PROPERTY(QString InstanceExecutionSetsCountText READ InstanceExecutionSetsCountText NOTIFY InstanceExecutionSetsChanged)
    Q_PROPERTY(QString InstanceExecutionOrdersCountText READ InstanceExecutionOrdersCountText NOTIFY InstanceExecutionSetsChanged)
    Q_PROPERTY(bool HasInstanceExecutionSets READ HasInstanceExecutionSets NOTIFY InstanceExecutionSetsChanged)
    Q_PROPERTY(bool HasNoInstanceExecutionSets READ HasNoInstanceExecutionSets NOTIFY InstanceExecutionSetsChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleInstanceExecutionSetCommand READ ToggleInstanceExecutionSetCommand CONSTANT)
    Q_PROPERTY(bool LedgerReadFailed READ LedgerReadFailed WRITE SetLedgerReadFailed NOTIFY LedgerReadFailedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand READ RetryLedgerReadCommand CONSTANT)
    Q_PROPERTY(int RetryRuns READ RetryRuns NOTIFY RunsChanged)
    Q_PROPERTY(int SelectRuns READ SelectRuns NOTIFY RunsChanged)
    Q_PROPERTY(int ToggleRuns READ ToggleRuns NOTIFY RunsChanged)
public:
    // Has to assign the model and command pointers that carry no default initializer below. The
    // inline count getters dereference m_pastSets and m_sets without a null check, so both must
    // exist before a property is read.
    explicit FakeInstancePanelsViewModel(QObject* parent = nullptr);
    ~FakeInstancePanelsViewModel() override;

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    // The Settings property has no WRITE accessor, so QML cannot assign it directly; C++ tests
    // call this, and QML names it through set().
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value);
    QString Symbol() const { return m_Symbol; }
    // The pattern for the setters that follow: compare, store, then emit, so a handler that reads
    // the property back already sees the new value. From the empty start, setting "EURUSD" emits
    // once, setting it again emits nothing, and a test waiting for a second signal would wait in
    // vain.
    void SetSymbol(const QString& value) { if (m_Symbol != value) { m_Symbol = value; emit SymbolChanged(); } }
    QString ThresholdText() const { return m_ThresholdText; }
    void SetThresholdText(const QString& value) { if (m_ThresholdText != value) { m_ThresholdText = value; emit ThresholdTextChanged(); } }
    QString ExitText() const { return m_ExitText; }
    void SetExitText(const QString& value) { if (m_ExitText != value) { m_ExitText = value; emit ExitTextChanged(); } }
    QString LotAText() const { return m_LotAText; }
    void SetLotAText(const QString& value) { if (m_LotAText != value) { m_LotAText = value; emit LotATextChanged(); } }
    QString LotBText() const { return m_LotBText; }
    void SetLotBText(const QString& value) { if (m_LotBText != value) { m_LotBText = value; emit LotBTextChanged(); } }
    QString ModeText() const { return m_ModeText; }
    void SetModeText(const QString& value) { if (m_ModeText != value) { m_ModeText = value; emit ModeTextChanged(); } }
    QString FilledText() const { return m_FilledText; }
    void SetFilledText(const QString& value) { if (m_FilledText != value) { m_FilledText = value; emit FilledTextChanged(); } }
    QString RealizedPnlText() const { return m_RealizedPnlText; }
    void SetRealizedPnlText(const QString& value) { if (m_RealizedPnlText != value) { m_RealizedPnlText = value; emit RealizedPnlTextChanged(); } }
    QString FloatingPnlSubLine() const { return m_FloatingPnlSubLine; }
    void SetFloatingPnlSubLine(const QString& value) { if (m_FloatingPnlSubLine != value) { m_FloatingPnlSubLine = value; emit FloatingPnlSubLineChanged(); } }
    QString PnlText() const { return m_PnlText; }
    // The text is shown as given and its sign is not parsed. Setting "-5.00" leaves PnlIsNegative
    // as it was, so a test sets the matching flag too.
    void SetPnlText(const QString& value) { if (m_PnlText != value) { m_PnlText = value; emit PnlTextChanged(); } }
    QString EndedChipText() const { return m_EndedChipText; }
    void SetEndedChipText(const QString& value) { if (m_EndedChipText != value) { m_EndedChipText = value; emit EndedChipTextChanged(); } }
    QString CreatedAt() const { return m_CreatedAt; }
    void SetCreatedAt(const QString& value) { if (m_CreatedAt != value) { m_CreatedAt = value; emit CreatedAtChanged(); } }
    QString EndedAt() const { return m_EndedAt; }
    void SetEndedAt(const QString& value) { if (m_EndedAt != value) { m_EndedAt = value; emit EndedAtChanged(); } }
    QString Runtime() const { return m_Runtime; }
    void SetRuntime(const QString& value) { if (m_Runtime != value) { m_Runtime = value; emit RuntimeChanged(); } }
    bool HasFloatingPnl() const { return m_HasFloatingPnl; }
    // Independent of FloatingPnlSubLine: filling that text does not raise this flag, and clearing
    // the flag keeps the text.
    void SetHasFloatingPnl(bool value) { if (m_HasFloatingPnl != value) { m_HasFloatingPnl = value; emit HasFloatingPnlChanged(); } }
    bool PnlIsPositive() const { return m_PnlIsPositive; }
    // Does not touch PnlIsNegative. To go from a gain to a loss, a test clears this flag and sets
    // the other; both false stands for neither.
    void SetPnlIsPositive(bool value) { if (m_PnlIsPositive != value) { m_PnlIsPositive = value; emit PnlIsPositiveChanged(); } }
    bool PnlIsNegative() const { return m_PnlIsNegative; }
    bool RealizedPnlIsPositive() const { return m_RealizedPnlIsPositive; }
    // Belongs to the realized figure only and is stored apart from the PnlIsPositive pair, so the
    // two figures can point in opposite directions.
    void SetRealizedPnlIsPositive(bool value) {
        if (m_RealizedPnlIsPositive != value) { m_RealizedPnlIsPositive = value; emit RealizedPnlIsPositiveChanged(); }
    }
    bool RealizedPnlIsNegative() const { return m_RealizedPnlIsNegative; }
    void SetRealizedPnlIsNegative(bool value) {
        if (m_RealizedPnlIsNegative != value) { m_RealizedPnlIsNegative = value; emit RealizedPnlIsNegativeChanged(); }
    }
    void SetPnlIsNegative(bool value) { if (m_PnlIsNegative != value) { m_PnlIsNegative = value; emit PnlIsNegativeChanged(); } }
    bool IsEnded() const { return m_IsEnded; }
    // Ending the instance here fills in nothing else; EndedAt, EndedChipText and Runtime keep
    // their values until they are set as well.
    void SetIsEnded(bool value) { if (m_IsEnded != value) { m_IsEnded = value; emit IsEndedChanged(); } }
    // The list is returned by value, but its entries are pointers to the same account objects, so
    // a caller changing an account changes it for the other readers too.
    QList<QObject*> Accounts() const { return m_accounts; }

    // Declared CONSTANT, so QML may read the pointer once and keep it. Rows must be changed inside
    // this model; swapping in another model would go unnoticed.
    Norv::Vorerev::App::RowListModel* PastSets() const { return m_pastSets; }
    QString PastSetsCountText() const {
        // A failed read shows a dash instead of a number, because a count would claim knowledge of
        // the ledger. With three rows the text is "3", with none "0", and after a failure the dash
        // whatever the model holds.
        return m_ledgerReadFailed ? QStringLiteral("\u2014") : QString::number(m_pastSets->Count());
    }
    bool HasPastSets() const { return !m_ledgerReadFailed && m_pastSets->Count() > 0; }
    // Not the plain opposite of HasPastSets: after a failed read both are false, so neither the
    // list nor the "nothing yet" state applies. With no failure exactly one of them is true.
    bool HasNoPastSets() const { return !m_ledgerReadFailed && m_pastSets->Count() == 0; }
    QObject* SelectedPastSet() const { return m_selectedPastSet; }
    Norv::Vorerev::App::CommandBase* SelectPastSetCommand() const { return m_selectPastSet; }

    Norv::Vorerev::App::RowListModel* InstanceExecutionSets() const { return m_sets; }
    QString InstanceExecutionSetsCountText() const;
    // Shares its notify signal with the set count, so a change that alters only the number of
    // orders still has to emit InstanceExecutionSetsChanged.
    QString InstanceExecutionOrdersCountText() const;
    // Follows the same failure rule as HasPastSets: rows still in the model do not count while the
    // ledger read is marked as failed.
    bool HasInstanceExecutionSets() const { return !m_ledgerReadFailed && m_sets->Count() > 0; }
    bool HasNoInstanceExecutionSets() const { return !m_ledgerReadFailed && m_sets->Count() == 0; }
    Norv::Vorerev::App::CommandBase* ToggleInstanceExecutionSetCommand() const { return m_toggleSet; }

    // A read that failed: the panels say so and offer Retry, which only counts here.
    bool LedgerReadFailed() const { return m_ledgerReadFailed; }
    // Only the flag changes; the rows stay in their models. With two past sets the count text goes
    // from "2" to the dash on failure and back to "2" once the flag is cleared.
    void SetLedgerReadFailed(bool value) {
        if (m_ledgerReadFailed != value) {
            m_ledgerReadFailed = value;
            emit LedgerReadFailedChanged();
            // The counts and has/has-no flags of both lists depend on the failure flag but are
            // bound to their own signals. Without these two emits, the panels would go on showing
            // the earlier counts.
            emit PastSetsChanged();
            emit InstanceExecutionSetsChanged();
        }
    }
    Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand() const { return m_retry; }
    int RetryRuns() const { return m_retryRuns; }
    int SelectRuns() const { return m_selectRuns; }
    // The three run counters share RunsChanged, so a run of one command also re-evaluates bindings
    // on the other two.
    int ToggleRuns() const { return m_toggleRuns; }

    // From QML: a text, a flag, Settings or Accounts (a list of account objects) by name; an
    // unknown name or a value of another kind throws.
    Q_INVOKABLE void set(const QString& name, const QVariant& value);

    // A past set from {Id, Status ("completed", "running", "partial", "failed"), ClosedAtBroker,
    // CreatedAt (date or ISO text), Symbol, Lot, LatencyMs, Pnl (decimal text), Legs (account
    // objects, one leg each)}, built as the screen builds its set rows and appended; the row is
    // returned and belongs to this object.
    Q_INVOKABLE QObject* addPastSet(const QVariantMap& values);
    // Takes the row object itself, as addPastSet returned it, rather than an id or an index.
    Q_INVOKABLE void removePastSet(QObject* row);
    Q_INVOKABLE void clearPastSets();

    // Replaces the log's rows with new ones in one reset, as a reload does. Each set:
    // {Id, Created (ISO text), Symbols (list), Accounts (list of {Id, Broker, Server,
    // ColorHex, Login}), Pnl, LatencyMs, Status (completed, running, partial, failed),
    // Legs (list of {Ticket, Broker, Server, ColorHex, Role (0-3), Symbol, Side (buy, sell),
    // Lot, Px, FillMs, Pnl, HasPnl, Slip, HasSlippage, Status (filled, pending, canceled,
    // rejected)})}.
    Q_INVOKABLE void reloadSets(const QVariantList& sets);
    // The log's row at the index, or null.
    Q_INVOKABLE QObject* setAt(int index) const { return m_sets->At(index); }

signals:
    void LedgerReadFailedChanged();
    void SettingsChanged();
    void SymbolChanged();
    void ThresholdTextChanged();
    void ExitTextChanged();
    void LotATextChanged();
    void LotBTextChanged();
    void ModeTextChanged();
    void FilledTextChanged();
    void RealizedPnlTextChanged();
    void FloatingPnlSubLineChanged();
    void PnlTextChanged();
    void EndedChipTextChanged();
    void CreatedAtChanged();
    void EndedAtChanged();
    void RuntimeChanged();
    void HasFloatingPnlChanged();
    void PnlIsPositiveChanged();
    void PnlIsNegativeChanged();
    void RealizedPnlIsPositiveChanged();
    void RealizedPnlIsNegativeChanged();
    void IsEndedChanged();
    void AccountsChanged();
    void PastSetsChanged();
    void SelectedPastSetChanged();
    // Announces the derived set and order texts and both flags. The model pointer is constant and
    // is not covered by it.
    void InstanceExecutionSetsChanged();
    void RunsChanged();

private:
    void SelectPastSet(const QString& id);

    // Null until a settings object is given, so readers of Settings must allow for that. A plain
    // pointer is not cleared when its object is destroyed, so the settings have to outlive their
    // use here.
    Norv::Vorerev::App::AppSettingsViewModel* m_settings = nullptr;
    // Keeps the handle so this one connection can be dropped without disturbing others. A
    // default-constructed handle is invalid, and disconnecting it does nothing but return false.
    QMetaObject::Connection m_languageConnection;
    QString m_Symbol;
    QString m_ThresholdText;
    QString m_ExitText;
    QString m_LotAText;
    QString m_LotBText;
    QString m_ModeText;
    QString m_FilledText;
    QString m_RealizedPnlText;
    QString m_FloatingPnlSubLine;
    QString m_PnlText;
    QString m_EndedChipText;
    QString m_CreatedAt;
    QString m_EndedAt;
    QString m_Runtime;
    bool m_HasFloatingPnl = false;
    bool m_PnlIsPositive = false;
    bool m_PnlIsNegative = false;
    bool m_RealizedPnlIsPositive = false;
    bool m_RealizedPnlIsNegative = false;
    bool m_IsEnded = false;
    QList<QObject*> m_accounts;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    Norv::Vorerev::App::RowListModel* m_pastSets;
    // Null means no selection. It is a plain pointer to a row, so it must be reset, with
    // SelectedPastSetChanged, before that row is destroyed.
    QObject* m_selectedPastSet = nullptr;
    Norv::Vorerev::App::CommandBase* m_selectPastSet;
    Norv::Vorerev::App::RowListModel* m_sets;
    // Holds plain pointers beside the m_sets model. Clearing a QList of pointers deletes none of
    // the objects, so their lifetime has to be handled separately.
    QList<QObject*> m_setRows;
    Norv::Vorerev::App::CommandBase* m_toggleSet;
    Norv::Vorerev::App::CommandBase* m_retry;
    // Starts as a successful read, so with no rows added the count reads "0" and the has-no flags
    // are true, not the failure state.
    bool m_ledgerReadFailed = false;
    // The counters have no setter or reset; a test that needs a difference notes the value before
    // the action.
    int m_retryRuns = 0;
    int m_selectRuns = 0;
    int m_toggleRuns = 0;
};

} // namespace Norv::Testing::Ui
