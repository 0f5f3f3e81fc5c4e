/*
 * Drives four tabs and holds the models behind them. The constructor checks its dependencies,
 * builds the terminal model and links it to the strategies index when that model has the expected
 * type. Selecting Strategy starts its load once, while selecting History starts a refresh each
 * time. Those tasks are kept so that DisposeAsyncCore can wait for them, up to a limit, before it
 * disposes the terminal, the index and the log. The remaining methods cut wallet addresses and ids
 * down for display.
 */
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/BoundedWait.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"

namespace Norv::Vorerev::App::ViewModels {

namespace {

// Throws when the value tests false, so it serves smart pointers and raw pointers alike; the name
// is what the exception reports.
template<class T>
void Require(const T& value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
}

} // namespace

ShellViewModel::ShellViewModel(Dependencies dependencies, QObject* parent)
    : ScreenModelBase(parent), m_deps(std::move(dependencies)) {
    Require(m_deps.AuthSession, "authSession");
    Require(m_deps.Settings, "settings");
    Require(m_deps.BrokerSession, "brokerSession");
    Require(m_deps.BrokerDirectory, "brokerDirectory");
    Require(m_deps.TimeProvider, "timeProvider");
    Require(m_deps.LogoutCommand, "logoutCommand");
    Require(m_deps.StrategiesIndex.Model, "strategiesIndex");
    Require(m_deps.ExecutionLog, "executionLog");
    Require(m_deps.InstancesService, "instancesService");
    Require(m_deps.Diagnostics, "diagnostics");
    // qobject_cast gives null for a missing object and for one of another type, so the next check
    // refuses both under the name settings. The Settings check above has to come first, because
    // this line dereferences it.
    m_settingsObject = qobject_cast<AppSettingsViewModel*>(m_deps.Settings->SettingsObject());
    Require(m_settingsObject, "settings");

    m_terminal = std::make_unique<Home::VorerevTerminalViewModel>(
        m_deps.BrokerSession, m_settingsObject, [this] { return CreateAccountFormDialog(); }, m_deps.TimeProvider,
        m_deps.EquityHistory, m_deps.ExecutionLogReader, m_deps.InstancesService,
        [this](const QString& instanceId) { OpenInstance(instanceId); }, m_deps.AccountSnapshots, m_deps.Ui);
    // Home's console offers a parked instance what its card offers, through the list's commands.
    if (auto* index = qobject_cast<Strategies::StrategiesIndexViewModel*>(m_deps.StrategiesIndex.Model.get())) {
        // With another kind of model the cast gives null and the terminal goes without these
        // actions.
        m_terminal->SetInstanceActions(index->ResumeInstanceCommand(), index->EndInstanceCommand());
        m_terminal->SetStopTeller(index->StopTeller());
        m_terminal->SetLegCloser(index->LegCloser(), index->Toasts());
    }

    m_selectHome = new RelayCommand([this] { SetSelectedTab(ShellTab::Home); }, {}, this);
    m_selectStrategy = new RelayCommand([this] { SelectStrategyTab(); }, {}, this);
    m_selectHistory = new RelayCommand([this] { SelectHistoryTab(); }, {}, this);
    m_selectMine = new RelayCommand([this] { SetSelectedTab(ShellTab::Mine); }, {}, this);
}

ShellViewModel::~ShellViewModel() = default;

QObject* ShellViewModel::Settings() const {
    return m_settingsObject;
}

QObject* ShellViewModel::TerminalObject() const {
    return m_terminal.get();
}

QObject* ShellViewModel::ExecutionLogObject() const {
    return m_deps.ExecutionLog.get();
}

void ShellViewModel::SetSelectedTab(ShellTab tab) {
    if (!SetProperty(m_selectedTab, tab, "SelectedTab")) {
        return;
    }
    // All four flags are announced, also for tabs whose visibility stays the same: going from Home
    // to Mine still notifies IsStrategyVisible.
    OnPropertyChanged(QStringLiteral("IsHomeVisible"));
    OnPropertyChanged(QStringLiteral("IsStrategyVisible"));
    OnPropertyChanged(QStringLiteral("IsHistoryVisible"));
    OnPropertyChanged(QStringLiteral("IsMineVisible"));
}

void ShellViewModel::SetSelectedTabValue(int value) {
    // The range test relies on Home being the lowest and Mine the highest value of ShellTab; a tab
    // added outside those two would be ignored here.
    if (value < static_cast<int>(ShellTab::Home) || value > static_cast<int>(ShellTab::Mine)) {
        return;
    }
    SetSelectedTab(static_cast<ShellTab>(value));
}

void ShellViewModel::SelectStrategyTab() {
    SetSelectedTab(ShellTab::Strategy);
    // The exchange is evaluated first, so just the first call can start the load, and that call
    // uses up the chance even if Initialize is empty or the shell is already disposed.
    if (m_strategiesStarted.exchange(1) == 0 && m_deps.StrategiesIndex.Initialize && !IsDisposed()) {
        m_strategiesInit.emplace(m_deps.StrategiesIndex.Initialize(LifetimeToken()));
    }
}

void ShellViewModel::SelectHistoryTab() {
    SetSelectedTab(ShellTab::History);
    if (IsDisposed()) {
        return;
    }
    // Finished refreshes are dropped so the list doesn't grow with each visit; unfinished ones
    // stay for DisposeAsyncCore to wait on.
    std::erase_if(m_historyRefreshes, [](const QCoro::Task<void>& task) { return task.isReady(); });
    m_historyRefreshes.push_back(m_deps.ExecutionLog->RefreshAsync());
}

void ShellViewModel::OpenInstance(const QString& instanceId) {
    SelectStrategyTab();
    if (m_deps.StrategiesIndex.OpenInstance) {
        m_deps.StrategiesIndex.OpenInstance(instanceId);
    }
}

Home::AccountFormDialogViewModel* ShellViewModel::CreateAccountFormDialog() const {
    return new Home::AccountFormDialogViewModel(m_settingsObject, m_deps.BrokerSession, m_deps.BrokerDirectory,
                                                m_deps.TimeProvider);
}

QCoro::Task<void> ShellViewModel::DisposeAsyncCore() {
    // The lifetime token is already cancelled, which asks a running strategies load to stop;
    // the history refreshes are asked here. A load deaf to that must not hold a sign-out for
    // ever: after the limit the tab models go anyway, and each guards itself against a load
    // that ends later.
    m_deps.ExecutionLog->StopLoads();
    std::vector<QCoro::Task<void>> running;
    if (m_strategiesInit) {
        running.push_back(std::move(*m_strategiesInit));
        // Moving the task out leaves the optional engaged, so it has to be emptied by hand.
        m_strategiesInit.reset();
    }
    for (auto& refresh : m_historyRefreshes) running.push_back(std::move(refresh));
    m_historyRefreshes.clear();
    // Qt's own queue, not the shell's post: a disposal is awaited from an event loop that may
    // not run the shell's queue (a test's manual one), and the wait must still end.
    auto settled = AwaitAllAtMost(std::move(running), *m_deps.TimeProvider, TeardownWaitLimit,
                                  std::make_shared<QtUiPost>());
    co_await std::move(settled);
    if (m_terminal) {
        // The terminal was given commands of the strategies index, so it is disposed before the
        // index.
        auto terminalDisposed = m_terminal->DisposeAsync();
        co_await std::move(terminalDisposed);
    }
    auto strategiesDisposed = m_deps.StrategiesIndex.Model->DisposeAsync();
    co_await std::move(strategiesDisposed);
    auto historyDisposed = m_deps.ExecutionLog->DisposeAsync();
    co_await std::move(historyDisposed);
}

QString ShellViewModel::ShortenAddress(const QString& text, int head, int tail) {
    // Text is left alone when a cut would not shorten it. The result has head + tail + 3
    // characters, so with 6 and 4 a 13-character text comes back whole and a 42-character one
    // shrinks to 13.
    if (text.trimmed().isEmpty() || text.size() <= head + tail + 3) {
        return text;
    }
    return text.left(head) + QStringLiteral("...") + text.right(tail);
}

bool ShellViewModel::LooksLikeAddress(const QString& text) {
    // The first size test guards the indexing. The limit of 13 matches a cut to 6 and 4, so a name
    // already shortened to 13 characters is not treated as an address and WalletShortAddress shows
    // it unchanged.
    return text.size() >= 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')) &&
           text.size() > 13;
}

QString ShellViewModel::UserSubjectIdLabel() const {
    return QString::fromStdString(m_deps.AuthSession->Bootstrap().UserId);
}

QString ShellViewModel::WalletLongAddress() const {
    return ShortenAddress(QString::fromStdString(m_deps.AuthSession->Bootstrap().WalletAddress), 12, 4);
}

QString ShellViewModel::WalletShortAddress() const {
    const QString display = QString::fromStdString(m_deps.AuthSession->Bootstrap().DisplayName);
    if (!display.trimmed().isEmpty()) {
        return LooksLikeAddress(display) ? ShortenAddress(display, 6, 4) : display;
    }
    return ShortenAddress(QString::fromStdString(m_deps.AuthSession->Bootstrap().WalletAddress), 6, 4);
}

QString ShellViewModel::WalletNanoIdLine() const {
    const QString id = UserSubjectIdLabel();
    return id.trimmed().isEmpty() ? QString() : QStringLiteral("id · ") + id;
}

} // namespace Norv::Vorerev::App::ViewModels
