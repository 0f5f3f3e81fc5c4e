/*
 * Supplies a page of control samples with fixed demo data and with commands that call the injected
 * services. Typed numbers go through SetDecimalText and picked items through SetSelection, which
 * both leave the field alone when there is nothing new to store. Broker searches run from the
 * populator to MatchDemoBrokers over an in-memory list. The update check and the diagnostic bundle
 * do their work off the UI thread, and each reports its success or failure as a toast.
 */
#include "Norv/Vorerev/App/DevTools/SandboxViewModel.h"

#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"
#include "Norv/Vorerev/App/Controls/TypedNumber.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"

#include <QWindow>

#include <mutex>

namespace Norv::Vorerev::App::DevTools {

namespace {

using Norv::Base::Decimal;
using Norv::Base::Required;

// The registration is shared by the whole process, so later view models skip it, and call_once
// makes that hold across threads.
void RegisterTypesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Controls::SearchSelectItems::Register<SandboxBrokerOption>(); });
}

// Changes only A to Z and leaves other bytes alone, so UTF-8 sequences stay intact. Letters beyond
// ASCII therefore match only in the same case.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Reads the value from text, so a fraction such as 1.5 never passes through a double.
Decimal Number(const char* text) {
    return Decimal::Parse(text);
}

} // namespace

SandboxViewModel::SandboxViewModel(std::shared_ptr<Services::IToastService> toasts,
                                   std::shared_ptr<Services::Diagnostics::IDiagnosticBundleService> diagnostics,
                                   std::shared_ptr<Services::Updates::IAppUpdateService> updates,
                                   std::shared_ptr<IFileSavePicker> savePicker,
                                   std::shared_ptr<const IMainWindowProvider> mainWindow,
                                   std::shared_ptr<Norv::Base::ITimeProvider> clock, QObject* parent)
    : ViewModelBase(parent),
      m_toasts(Required(std::move(toasts), "toasts")),
      m_diagnostics(Required(std::move(diagnostics), "diagnostics")),
      m_updates(Required(std::move(updates), "updates")),
      m_savePicker(Required(std::move(savePicker), "savePicker")),
      m_mainWindow(Required(std::move(mainWindow), "mainWindow")),
      m_clock(Required(std::move(clock), "clock")),
      m_numEntryMin(Number("1.5")),
      m_numEntryMax(5),
      m_numLatencyMs(200),
      m_numExecutions(3),
      m_numOutOfRange(999),
      m_slipGuardPoints(8),
      m_selectedDemoSymbol(QStringLiteral("EURUSD")) {
    RegisterTypesOnce();
    m_demoSymbols = {QStringLiteral("EURUSD"),  QStringLiteral("GBPUSD"),     QStringLiteral("USDJPY"),
                     QStringLiteral("XAUUSD"),  QStringLiteral("BTCUSD"),     QStringLiteral("XAUUSD.pro"),
                     QStringLiteral("US30.cash")};
    m_eventTriggerOptions = {
        new Controls::CheckboxOption(QStringLiteral("close-by-tp"), QStringLiteral("Take-profit close"),
                                     QStringLiteral("Open the event-driven account when an A/B leg closes via TP."), this),
        new Controls::CheckboxOption(QStringLiteral("close-by-sl"), QStringLiteral("Stop-loss close"),
                                     QStringLiteral("Open the event-driven account when an A/B leg closes via SL."), this),
        new Controls::CheckboxOption(QStringLiteral("manual-close"), QStringLiteral("Manual close"),
                                     QStringLiteral("Open the event-driven account when the user closes a leg manually."),
                                     this),
    };
    // Starts with the first option picked; the key must be spelled as in the options above.
    m_eventTriggerSelected = new Controls::KeyList(QStringList{QStringLiteral("close-by-tp")}, this);
    const QString mt4 = QStringLiteral("MT4");
    m_demoBrokers = {
        {QStringLiteral("IC Markets SC"), QStringLiteral("ICMarketsSC-Demo03"), mt4},
        {QStringLiteral("Raw Vorerev Ltd"), QStringLiteral("ICMarketsSC-Live33"), mt4},
        {QStringLiteral("Unforex Pty Ltd"), QStringLiteral("UNFX-Demo"), mt4},
        {QStringLiteral("Pepperstone Group"), QStringLiteral("Pepperstone-Demo01"), mt4},
        {QStringLiteral("Exness Technologies"), QStringLiteral("Exness-Trial7"), mt4},
    };
    // The populator calls back through this, so it must not be used after the view model is gone.
    m_demoBrokerPopulator = Controls::SearchPopulator(
        [this](QString query, std::stop_token token) { return PopulateDemoBrokerOptionsAsync(std::move(query), token); });

    // The returned lambda holds its own copies of severity and body, as it runs long after the
    // constructor's locals are gone.
    auto toast = [this](StatusKind severity, QString body) {
        return [this, severity, body] { m_toasts->Show(severity, body); };
    };
    m_showInfo = new RelayCommand(toast(StatusKind::Info, QStringLiteral("Quote feed switched to backup.")), {}, this);
    m_showSuccess = new RelayCommand(toast(StatusKind::Success, QStringLiteral("Account 'demo-1' added.")), {}, this);
    m_showWarning = new RelayCommand(toast(StatusKind::Warning, QStringLiteral("MT4 reconnect attempt #2.")), {}, this);
    m_showError = new RelayCommand(toast(StatusKind::Danger, QStringLiteral("Order rejected: insufficient margin.")), {}, this);
    m_saveBundle = new AsyncRelayCommand([this](QVariant) { return SaveDiagnosticBundleAsync(); }, {}, this);
    m_checkUpdates = new AsyncRelayCommand([this](QVariant) { return CheckForUpdatesAsync(); }, {}, this);
}

SandboxViewModel::~SandboxViewModel() = default;

// Text that is not a typed number leaves the field as it was and announces nothing: "", "10-" and
// "1e3" are ignored, while "12.50" is stored with its scale. No range is checked here, so a number
// outside a control's limits is stored too.
void SandboxViewModel::SetDecimalText(Decimal& field, const QString& value, const char* name) {
    if (const auto parsed = Controls::TypedNumber::Parse(value)) {
        SetProperty(field, *parsed, name);
    }
}

void SandboxViewModel::SetNumEntryMinText(const QString& value) { SetDecimalText(m_numEntryMin, value, "NumEntryMin"); }
void SandboxViewModel::SetNumEntryMaxText(const QString& value) { SetDecimalText(m_numEntryMax, value, "NumEntryMax"); }
void SandboxViewModel::SetNumLatencyMsText(const QString& value) { SetDecimalText(m_numLatencyMs, value, "NumLatencyMs"); }
void SandboxViewModel::SetNumExecutionsText(const QString& value) {
    SetDecimalText(m_numExecutions, value, "NumExecutions");
}
void SandboxViewModel::SetNumOutOfRangeText(const QString& value) {
    SetDecimalText(m_numOutOfRange, value, "NumOutOfRange");
}
void SandboxViewModel::SetSlipGuardPointsText(const QString& value) {
    SetDecimalText(m_slipGuardPoints, value, "SlipGuardPoints");
}

// Brings the value to its normalized form first, so that the comparison and the stored field use
// the same form.
void SandboxViewModel::SetSelection(QVariant& field, const QVariant& value, const char* name) {
    const QVariant plain = Controls::SearchSelectItems::Normalize(value);
    // Null equals only null, and Matches is asked only when both sides hold a value. A null field
    // given a broker is thus a change, and so is a broker replaced by null.
    const bool same = field.isNull() ? plain.isNull() : (!plain.isNull() && Controls::SearchSelectItems::Matches(field, plain));
    if (same) {
        return;
    }
    OnPropertyChanging(QString::fromLatin1(name));
    field = plain;
    OnPropertyChanged(QString::fromLatin1(name));
}

// Finds brokers whose joined name, server and platform contain the query, ignoring ASCII case, in
// list order. For example " Demo " becomes "demo" and finds the three brokers with a Demo server,
// while "mt4" finds all five.
QVariantList SandboxViewModel::MatchDemoBrokers(const QString& query, std::stop_token token) const {
    const std::string text = query.toStdString();
    const std::string trimmed(Norv::Base::Trim(text));
    QVariantList found;
    // The length is counted in UTF-16 units, not UTF-8 bytes: a lone "é" takes two bytes but
    // counts as one and is still too short. A stopped search gives an empty list, like a query
    // without a match.
    if (QString::fromStdString(trimmed).size() < 2 || token.stop_requested()) {
        return found;
    }
    const std::string needle = AsciiLower(trimmed);
    for (const SandboxBrokerOption& broker : m_demoBrokers) {
        if (AsciiLower(broker.SearchSelectSearchText().toStdString()).find(needle) != std::string::npos) {
            found.append(QVariant::fromValue(broker));
        }
    }
    return found;
}

// Gives the match the asynchronous shape the populator expects; it finishes without suspending, as
// the list is in memory.
QCoro::Task<QVariantList> SandboxViewModel::PopulateDemoBrokerOptionsAsync(QString query, std::stop_token token) const {
    co_return MatchDemoBrokers(query, token);
}

QCoro::Task<void> SandboxViewModel::CheckForUpdatesAsync() {
    try {
        // The worker gets its own reference to the service and does not touch this view model.
        auto updates = m_updates;
        auto check = RunOffUiThread([updates] { return updates->CheckForUpdate(std::stop_token()); });
        const std::optional<Services::Updates::AppUpdateInfo> pending = co_await std::move(check);
        // An empty result means no newer version; a failed check arrives as an exception instead.
        if (pending) {
            m_toasts->Show(StatusKind::Success,
                           QStringLiteral("Update available: ") + QString::fromStdString(pending->TargetVersion) +
                               QStringLiteral("."));
        } else {
            m_toasts->Show(StatusKind::Info, QStringLiteral("App is up to date."));
        }
    } catch (...) {
        // The command's failures end here as a toast, so none leaves the coroutine.
        m_toasts->Error(QStringLiteral("Update check failed: ") +
                        QString::fromStdString(Norv::Base::ExceptionMessage(std::current_exception())));
    }
}

// Asked anew for each save, since the main window is set only after the host has loaded it and is
// cleared when the host stops.
QWindow* SandboxViewModel::ResolveActiveWindow() const {
    return m_mainWindow->MainWindow();
}

QCoro::Task<void> SandboxViewModel::SaveDiagnosticBundleAsync() {
    // Checked before anything else, so without a window no picker is opened and the user is told
    // why.
    if (ResolveActiveWindow() == nullptr) {
        m_toasts->Show(StatusKind::Warning, QStringLiteral("No window available to host the file picker."));
        co_return;
    }
    FileSavePickerRequest request;
    request.Title = QStringLiteral("Save diagnostic bundle");
    // The UTC stamp runs from year down to second, so names sort by time whatever the local zone,
    // and it has no colon, which Windows forbids in file names.
    request.SuggestedFileName = QStringLiteral("norv-trading-diagnostics-") +
                                QString::fromStdString(m_clock->GetUtcNow().ToUniversal().ToString("yyyyMMdd-HHmmss")) +
                                QStringLiteral(".zip");
    request.DefaultSuffix = QStringLiteral("zip");
    request.FilterName = QStringLiteral("ZIP archive");
    request.FilterPattern = QStringLiteral("*.zip");
    // A picker that cannot open is reported like a failed save: a failure that left the
    // command would reach the event loop.
    try {
        auto pick = m_savePicker->PickAsync(std::move(request));
        const std::optional<QString> chosen = co_await std::move(pick);
        // No choice or an empty path counts as cancelling, so the command ends without a toast.
        if (!chosen || chosen->isEmpty()) {
            co_return;
        }
        Services::Diagnostics::DiagnosticBundleCreateOptions options;
        options.DestinationZipPath = chosen->toStdString();
        // Service and options are copied into the worker's lambda, so it depends on neither this
        // view model nor the coroutine's locals.
        auto bundles = m_diagnostics;
        auto create = RunOffUiThread([bundles, options](std::stop_token stop) { return bundles->Create(options, stop); });
        const Services::Diagnostics::DiagnosticBundleResult bundle = co_await std::move(create);
        // The size is divided as a whole number and so rounded down: 2047 bytes show as 1 KB, and
        // fewer than 1024 as 0 KB.
        m_toasts->Show(StatusKind::Success, QStringLiteral("Diagnostic bundle saved (%1 KB, %2 files).")
                                                .arg(bundle.SizeBytes / 1024)
                                                .arg(bundle.FileCount));
    } catch (...) {
        m_toasts->Error(QStringLiteral("Failed to save diagnostic bundle: ") +
                        QString::fromStdString(Norv::Base::ExceptionMessage(std::current_exception())));
    }
}

} // namespace Norv::Vorerev::App::DevTools
