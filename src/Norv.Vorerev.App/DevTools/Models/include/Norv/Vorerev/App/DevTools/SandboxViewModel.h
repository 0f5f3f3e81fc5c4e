/*
 * Keeps the editable state of a page of demo controls and declares the commands and lookups that
 * page uses. Each editable property pairs a field with a getter, a setter that passes on the
 * property's name, and a change signal of its own. Decimal values have two sets of accessors over
 * one field: typed ones for C++ and text ones that the QML properties are bound to. Lists, the
 * populator and the commands are constant properties, so they have to be in place before QML first
 * reads them.
 */
#pragma once

// moc cannot read the standard library's concepts, which these headers pull in.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/ITimeProvider.h"
#endif
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Controls/KeyList.h"
#include "Norv/Vorerev/App/Controls/SearchPopulator.h"
#include "Norv/Vorerev/App/DevTools/SandboxBrokerOption.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <stop_token>
#include <vector>

// Only pointers to the window appear here, so the forward declaration is enough and the header
// need not pull in QWindow.
class QWindow;

namespace Norv::Vorerev::App::DevTools {

// The component sandbox: the common controls over fixed demo data, toasts of each severity, a
// diagnostic bundle save and an update check. It touches no session, engine or backend.
// Decimals cross to QML as invariant text; UI thread only.
class SandboxViewModel final : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString NumEntryMin READ NumEntryMinText WRITE SetNumEntryMinText NOTIFY NumEntryMinChanged)
    Q_PROPERTY(QString NumEntryMax READ NumEntryMaxText WRITE SetNumEntryMaxText NOTIFY NumEntryMaxChanged)
    Q_PROPERTY(QString NumLatencyMs READ NumLatencyMsText WRITE SetNumLatencyMsText NOTIFY NumLatencyMsChanged)
    Q_PROPERTY(QString NumExecutions READ NumExecutionsText WRITE SetNumExecutionsText NOTIFY NumExecutionsChanged)
    Q_PROPERTY(QString NumOutOfRange READ NumOutOfRangeText WRITE SetNumOutOfRangeText NOTIFY NumOutOfRangeChanged)
    Q_PROPERTY(bool SlipGuardEnabled READ SlipGuardEnabled WRITE SetSlipGuardEnabled NOTIFY SlipGuardEnabledChanged)
    Q_PROPERTY(QString SlipGuardPoints READ SlipGuardPointsText WRITE SetSlipGuardPointsText NOTIFY SlipGuardPointsChanged)
    Q_PROPERTY(bool BackupEnabled READ BackupEnabled WRITE SetBackupEnabled NOTIFY BackupEnabledChanged)
    Q_PROPERTY(bool MarketProtExpanded READ MarketProtExpanded WRITE SetMarketProtExpanded NOTIFY MarketProtExpandedChanged)
    Q_PROPERTY(bool FrequentProtExpanded READ FrequentProtExpanded WRITE SetFrequentProtExpanded NOTIFY FrequentProtExpandedChanged)
    Q_PROPERTY(int AllowedStartHour READ AllowedStartHour WRITE SetAllowedStartHour NOTIFY AllowedStartHourChanged)
    Q_PROPERTY(int AllowedEndHour READ AllowedEndHour WRITE SetAllowedEndHour NOTIFY AllowedEndHourChanged)
    Q_PROPERTY(int WrapStartHour READ WrapStartHour WRITE SetWrapStartHour NOTIFY WrapStartHourChanged)
    Q_PROPERTY(int WrapEndHour READ WrapEndHour WRITE SetWrapEndHour NOTIFY WrapEndHourChanged)
    Q_PROPERTY(QVariant SelectedDemoSymbol READ SelectedDemoSymbol WRITE SetSelectedDemoSymbol NOTIFY SelectedDemoSymbolChanged)
    Q_PROPERTY(QVariant SelectedDemoBroker READ SelectedDemoBroker WRITE SetSelectedDemoBroker NOTIFY SelectedDemoBrokerChanged)
    Q_PROPERTY(QStringList DemoSymbols READ DemoSymbols CONSTANT)
    Q_PROPERTY(QList<QObject*> EventTriggerOptions READ EventTriggerOptions CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Controls::KeyList* EventTriggerSelected READ EventTriggerSelected CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Controls::SearchPopulator DemoBrokerPopulator READ DemoBrokerPopulator CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ShowInfoToastCommand READ ShowInfoToastCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ShowSuccessToastCommand READ ShowSuccessToastCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ShowWarningToastCommand READ ShowWarningToastCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ShowErrorToastCommand READ ShowErrorToastCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SaveDiagnosticBundleCommand READ SaveDiagnosticBundleCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CheckForUpdatesCommand READ CheckForUpdatesCommand CONSTANT)

public:
    using Decimal = Norv::Base::Decimal;

    // The save picker and the main window stand for the desktop's file dialog and its owner;
    // the clock names the suggested file. All are required.
    SandboxViewModel(std::shared_ptr<Services::IToastService> toasts,
                     std::shared_ptr<Services::Diagnostics::IDiagnosticBundleService> diagnostics,
                     std::shared_ptr<Services::Updates::IAppUpdateService> updates,
                     std::shared_ptr<IFileSavePicker> savePicker, std::shared_ptr<const IMainWindowProvider> mainWindow,
                     std::shared_ptr<Norv::Base::ITimeProvider> clock, QObject* parent = nullptr);
    ~SandboxViewModel() override;

    // The typed accessors are for C++ callers and skip parsing; the Q_PROPERTY of the same name
    // uses the text pair further down. Both work on the same field, so a change through either is
    // seen by the other.
    const Decimal& NumEntryMin() const { return m_numEntryMin; }
    // The string has to match the Q_PROPERTY name exactly; the compiler does not check it. The
    // lower and upper entry bounds are stored independently, and neither setter compares itself
    // with the other.
    void SetNumEntryMin(const Decimal& value) { SetProperty(m_numEntryMin, value, "NumEntryMin"); }
    const Decimal& NumEntryMax() const { return m_numEntryMax; }
    void SetNumEntryMax(const Decimal& value) { SetProperty(m_numEntryMax, value, "NumEntryMax"); }
    const Decimal& NumLatencyMs() const { return m_numLatencyMs; }
    void SetNumLatencyMs(const Decimal& value) { SetProperty(m_numLatencyMs, value, "NumLatencyMs"); }
    const Decimal& NumExecutions() const { return m_numExecutions; }
    void SetNumExecutions(const Decimal& value) { SetProperty(m_numExecutions, value, "NumExecutions"); }
    const Decimal& NumOutOfRange() const { return m_numOutOfRange; }
    void SetNumOutOfRange(const Decimal& value) { SetProperty(m_numOutOfRange, value, "NumOutOfRange"); }
    const Decimal& SlipGuardPoints() const { return m_slipGuardPoints; }
    void SetSlipGuardPoints(const Decimal& value) { SetProperty(m_slipGuardPoints, value, "SlipGuardPoints"); }

    // Invariant text; a write that is not a number changes nothing.
    QString NumEntryMinText() const { return Text(m_numEntryMin); }
    // Writes from QML arrive here, because the property declaration names this setter and not the
    // Decimal one.
    void SetNumEntryMinText(const QString& value);
    QString NumEntryMaxText() const { return Text(m_numEntryMax); }
    void SetNumEntryMaxText(const QString& value);
    QString NumLatencyMsText() const { return Text(m_numLatencyMs); }
    void SetNumLatencyMsText(const QString& value);
    QString NumExecutionsText() const { return Text(m_numExecutions); }
    void SetNumExecutionsText(const QString& value);
    QString NumOutOfRangeText() const { return Text(m_numOutOfRange); }
    void SetNumOutOfRangeText(const QString& value);
    QString SlipGuardPointsText() const { return Text(m_slipGuardPoints); }
    // Independent of SlipGuardEnabled: points can be edited while the guard is off.
    void SetSlipGuardPointsText(const QString& value);

    bool SlipGuardEnabled() const { return m_slipGuardEnabled; }
    // Changes the flag alone. The points keep their value while the guard is off, so switching it
    // on again brings back the same number.
    void SetSlipGuardEnabled(bool value) { SetProperty(m_slipGuardEnabled, value, "SlipGuardEnabled"); }
    bool BackupEnabled() const { return m_backupEnabled; }
    void SetBackupEnabled(bool value) { SetProperty(m_backupEnabled, value, "BackupEnabled"); }
    bool MarketProtExpanded() const { return m_marketProtExpanded; }
    void SetMarketProtExpanded(bool value) { SetProperty(m_marketProtExpanded, value, "MarketProtExpanded"); }
    bool FrequentProtExpanded() const { return m_frequentProtExpanded; }
    void SetFrequentProtExpanded(bool value) { SetProperty(m_frequentProtExpanded, value, "FrequentProtExpanded"); }
    int AllowedStartHour() const { return m_allowedStartHour; }
    // Takes the hour as given, with no check against 0 to 23 or against the end hour; a caller
    // that needs limits has to apply them before the call.
    void SetAllowedStartHour(int value) { SetProperty(m_allowedStartHour, value, "AllowedStartHour"); }
    int AllowedEndHour() const { return m_allowedEndHour; }
    void SetAllowedEndHour(int value) { SetProperty(m_allowedEndHour, value, "AllowedEndHour"); }
    int WrapStartHour() const { return m_wrapStartHour; }
    // The start may be later than the end: the initial pair 22 and 2 describes a window over
    // midnight, 2 + 24 - 22 = 4 hours long. A rule that the start must come first would reject
    // this pair.
    void SetWrapStartHour(int value) { SetProperty(m_wrapStartHour, value, "WrapStartHour"); }
    int WrapEndHour() const { return m_wrapEndHour; }
    void SetWrapEndHour(int value) { SetProperty(m_wrapEndHour, value, "WrapEndHour"); }

    // Selections compare by the stored item's own equality; none equals only none.
    QVariant SelectedDemoSymbol() const { return m_selectedDemoSymbol; }
    // Uses SetSelection instead of SetProperty, since a QVariant can hold different item types or
    // none and needs the equality rule described above.
    void SetSelectedDemoSymbol(const QVariant& value) { SetSelection(m_selectedDemoSymbol, value, "SelectedDemoSymbol"); }
    QVariant SelectedDemoBroker() const { return m_selectedDemoBroker; }
    void SetSelectedDemoBroker(const QVariant& value) { SetSelection(m_selectedDemoBroker, value, "SelectedDemoBroker"); }

    // Being CONSTANT, the property has no change signal, so a binding would not notice a list
    // replaced after it was read.
    QStringList DemoSymbols() const { return m_demoSymbols; }
    QList<QObject*> EventTriggerOptions() const { return m_eventTriggerOptions; }
    // CONSTANT covers only the pointer. The keys behind it may change, and the list itself has to
    // announce that.
    Controls::KeyList* EventTriggerSelected() const { return m_eventTriggerSelected; }
    Controls::SearchPopulator DemoBrokerPopulator() const { return m_demoBrokerPopulator; }
    // A reference into this object, valid only as long as the view model lives.
    const std::vector<SandboxBrokerOption>& DemoBrokers() const { return m_demoBrokers; }

    CommandBase* ShowInfoToastCommand() const { return m_showInfo; }
    CommandBase* ShowSuccessToastCommand() const { return m_showSuccess; }
    CommandBase* ShowWarningToastCommand() const { return m_showWarning; }
    CommandBase* ShowErrorToastCommand() const { return m_showError; }
    // C++ callers get the asynchronous command type, while QML sees the same object as a
    // CommandBase through its property.
    AsyncRelayCommand* SaveDiagnosticBundleCommand() const { return m_saveBundle; }
    AsyncRelayCommand* CheckForUpdatesCommand() const { return m_checkUpdates; }

    // The demo brokers whose search text holds the trimmed query (ordinal, ignoring case), in
    // list order; none for fewer than 2 characters or a stopped token. Completes at once.
    QCoro::Task<QVariantList> PopulateDemoBrokerOptionsAsync(QString query, std::stop_token token) const;
    // The plain counterpart of the coroutine above. It can take the query by reference because it
    // finishes before the caller's string goes; a coroutine frame may outlive its caller's
    // arguments, hence the copy there. Trimming comes before the length test, so " a " counts as
    // one character and finds nothing.
    QVariantList MatchDemoBrokers(const QString& query, std::stop_token token) const;
    // Every failure ends in a toast; a cancelled save shows nothing.
    QCoro::Task<void> CheckForUpdatesAsync();
    QCoro::Task<void> SaveDiagnosticBundleAsync();
    // The window that hosts the save dialog; none without one.
    QWindow* ResolveActiveWindow() const;

signals:
    // The signals carry no value; QML reads the property again through its getter. A Decimal
    // property has one signal for both its typed and its text setter, so a new setter for the same
    // field must announce the same name.
    void NumEntryMinChanged();
    void NumEntryMaxChanged();
    void NumLatencyMsChanged();
    void NumExecutionsChanged();
    void NumOutOfRangeChanged();
    void SlipGuardEnabledChanged();
    void SlipGuardPointsChanged();
    void BackupEnabledChanged();
    void MarketProtExpandedChanged();
    void FrequentProtExpandedChanged();
    void AllowedStartHourChanged();
    void AllowedEndHourChanged();
    void WrapStartHourChanged();
    void WrapEndHourChanged();
    void SelectedDemoSymbolChanged();
    void SelectedDemoBrokerChanged();

private:
    // The one place where a Decimal becomes text for QML, so all text getters format alike. A
    // change of format here must still produce text that the text setters can parse, or a value
    // shown in a control could not be written back.
    static QString Text(const Decimal& value) { return QString::fromStdString(value.ToString()); }
    // Receives the field by reference together with its property name, as the field alone cannot
    // tell which property to announce.
    void SetDecimalText(Decimal& field, const QString& value, const char* name);
    void SetSelection(QVariant& field, const QVariant& value, const char* name);

    // The services are held through shared pointers, so they stay alive at least as long as this
    // view model, whatever their other holders do.
    std::shared_ptr<Services::IToastService> m_toasts;
    std::shared_ptr<Services::Diagnostics::IDiagnosticBundleService> m_diagnostics;
    std::shared_ptr<Services::Updates::IAppUpdateService> m_updates;
    std::shared_ptr<IFileSavePicker> m_savePicker;
    // Pointer to const: the view model can ask for the window but not change the provider.
    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;

    // Unlike the flags and hours below, the decimals have no initial value here; any start value
    // other than Decimal's own default must come from the constructor.
    Decimal m_numEntryMin;
    Decimal m_numEntryMax;
    Decimal m_numLatencyMs;
    Decimal m_numExecutions;
    Decimal m_numOutOfRange;
    Decimal m_slipGuardPoints;
    bool m_slipGuardEnabled = true;
    bool m_backupEnabled = false;
    bool m_marketProtExpanded = false;
    bool m_frequentProtExpanded = true;
    // An ordinary window, with the start before the end, as the contrast to the pair over midnight
    // that follows.
    int m_allowedStartHour = 8;
    int m_allowedEndHour = 17;
    int m_wrapStartHour = 22;
    int m_wrapEndHour = 2;
    // A default QVariant is invalid, which stands for no selection.
    QVariant m_selectedDemoSymbol;
    QVariant m_selectedDemoBroker;

    QStringList m_demoSymbols;
    // The list holds plain pointers and deletes nothing; the option objects need another owner,
    // such as a QObject parent, and must outlive the bindings that show them.
    QList<QObject*> m_eventTriggerOptions;
    Controls::KeyList* m_eventTriggerSelected = nullptr;
    // Declared before the populator and therefore destroyed after it, so a populator that refers
    // to the brokers never outlives them. Keep this order.
    std::vector<SandboxBrokerOption> m_demoBrokers;
    Controls::SearchPopulator m_demoBrokerPopulator;

    // Plain pointers that do not delete the commands, so each needs an owner such as a QObject
    // parent. The getters return them unchecked, and until the constructor sets them they are
    // null.
    RelayCommand* m_showInfo = nullptr;
    RelayCommand* m_showSuccess = nullptr;
    RelayCommand* m_showWarning = nullptr;
    RelayCommand* m_showError = nullptr;
    AsyncRelayCommand* m_saveBundle = nullptr;
    AsyncRelayCommand* m_checkUpdates = nullptr;
};

} // namespace Norv::Vorerev::App::DevTools
