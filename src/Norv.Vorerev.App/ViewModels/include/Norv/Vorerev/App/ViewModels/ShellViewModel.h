#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/LedgerHealthViewModel.h"
#include "Norv/Vorerev/App/ViewModels/UnrecordedOrdersViewModel.h"
#include "Norv/Vorerev/App/ViewModels/UpdateOfferViewModel.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/App/ViewModels/SettingsViewModel.h"
#include "Norv/Vorerev/Auth/ShellSession.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::App {
class AppSettingsViewModel;
}
namespace Norv::Vorerev::App::Services {
class IAccountAggregateService;
class IExecutionLogReader;
class IGlobalSession;
class IStrategyInstancesService;
} // namespace Norv::Vorerev::App::Services
namespace Norv::Vorerev::Platforms::Abstractions {
class IBrokerDirectory;
}
namespace Norv::Vorerev::State::Repositories {
class IEquityHistoryRepository;
}

namespace Norv::Vorerev::App::ViewModels {

class ExecutionLogViewModel;
namespace Home {
class AccountFormDialogViewModel;
class VorerevTerminalViewModel;
} // namespace Home

// The four tabs of the signed-in screen, in header order.
enum class ShellTab { Home = 0, Strategy = 1, History = 2, Mine = 3 };

// The Strategy tab's model as the shell drives it: the model the view binds, its first load and
// the opening of one instance. The factory that makes the tab model fills all three.
struct StrategyTabModel {
    std::shared_ptr<ViewModelBase> Model;
    std::function<QCoro::Task<void>(std::stop_token)> Initialize;
    std::function<void(const QString& instanceId)> OpenInstance;
};

// The main screen once signed in: the four tabs and which one is shown, the tab models it owns,
// who is signed in, and the commands of the header. One per activated session; UI thread only.
class ShellViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    // The found update's offer; null without one.
    Q_PROPERTY(QObject* UpdateOffer READ UpdateOffer CONSTANT)
    // The ledger's banner; null without one.
    Q_PROPERTY(QObject* LedgerHealth READ LedgerHealth CONSTANT)
    Q_PROPERTY(QObject* UnrecordedOrders READ UnrecordedOrders CONSTANT)
    Q_PROPERTY(int SelectedTab READ SelectedTabValue WRITE SetSelectedTabValue NOTIFY SelectedTabChanged)
    Q_PROPERTY(bool IsHomeVisible READ IsHomeVisible NOTIFY IsHomeVisibleChanged)
    Q_PROPERTY(bool IsStrategyVisible READ IsStrategyVisible NOTIFY IsStrategyVisibleChanged)
    Q_PROPERTY(bool IsHistoryVisible READ IsHistoryVisible NOTIFY IsHistoryVisibleChanged)
    Q_PROPERTY(bool IsMineVisible READ IsMineVisible NOTIFY IsMineVisibleChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectHomeCommand READ SelectHomeCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectStrategyCommand READ SelectStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectHistoryCommand READ SelectHistoryCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectMineCommand READ SelectMineCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenSupportFeedbackCommand READ OpenSupportFeedbackCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* LogoutCommand READ LogoutCommand CONSTANT)
    Q_PROPERTY(QString UserSubjectIdLabel READ UserSubjectIdLabel CONSTANT)
    Q_PROPERTY(QString WalletLongAddress READ WalletLongAddress CONSTANT)
    Q_PROPERTY(QString WalletShortAddress READ WalletShortAddress CONSTANT)
    Q_PROPERTY(QString WalletNanoIdLine READ WalletNanoIdLine CONSTANT)
    Q_PROPERTY(QObject* Terminal READ TerminalObject CONSTANT)
    Q_PROPERTY(QObject* StrategiesIndex READ StrategiesIndexObject CONSTANT)
    Q_PROPERTY(QObject* ExecutionLog READ ExecutionLogObject CONSTANT)
    Q_PROPERTY(QObject* Diagnostics READ DiagnosticsObject CONSTANT)

public:
    struct Dependencies {
        std::shared_ptr<Norv::Vorerev::Auth::ShellSession> AuthSession;
        std::shared_ptr<IScreenSettings> Settings;
        std::shared_ptr<Services::IGlobalSession> BrokerSession;
        std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> BrokerDirectory;
        std::shared_ptr<Norv::Base::ITimeProvider> TimeProvider;
        CommandBase* LogoutCommand = nullptr; // the root model's; it outlives the shell
        StrategyTabModel StrategiesIndex;
        std::shared_ptr<ExecutionLogViewModel> ExecutionLog;
        std::shared_ptr<Services::IStrategyInstancesService> InstancesService;
        std::shared_ptr<SettingsViewModel> Diagnostics;
        std::shared_ptr<State::Repositories::IEquityHistoryRepository> EquityHistory;
        std::shared_ptr<Services::IExecutionLogReader> ExecutionLogReader;
        std::shared_ptr<Services::IAccountAggregateService> AccountSnapshots;
        std::shared_ptr<IUiPost> Ui; // the Home tab's; may be absent
        std::shared_ptr<UpdateOfferViewModel> UpdateOffer; // may be absent
        std::shared_ptr<LedgerHealthViewModel> LedgerHealth; // may be absent
        std::shared_ptr<UnrecordedOrdersViewModel> UnrecordedOrders; // may be absent
    };

    // ArgumentNullException naming the first missing one of "authSession", "settings",
    // "brokerSession", "brokerDirectory", "timeProvider", "logoutCommand", "strategiesIndex",
    // "executionLog", "instancesService", "diagnostics". The settings must carry the settings
    // object, which the Home tab and the bind-account form need.
    explicit ShellViewModel(Dependencies dependencies, QObject* parent = nullptr);
    // How long disposal waits for the strategies load and the history refreshes it asked to stop.
    static inline const Norv::Base::TimeSpan TeardownWaitLimit = Norv::Base::TimeSpan::FromSeconds(5);
    ~ShellViewModel() override;

    QObject* Settings() const;
    QObject* UpdateOffer() const { return m_deps.UpdateOffer.get(); }
    QObject* LedgerHealth() const { return m_deps.LedgerHealth.get(); }
    QObject* UnrecordedOrders() const { return m_deps.UnrecordedOrders.get(); }
    const std::shared_ptr<Norv::Vorerev::Auth::ShellSession>& Session() const { return m_deps.AuthSession; }

    ShellTab SelectedTab() const { return m_selectedTab; }
    void SetSelectedTab(ShellTab tab);
    int SelectedTabValue() const { return static_cast<int>(m_selectedTab); }
    void SetSelectedTabValue(int value);
    bool IsHomeVisible() const { return m_selectedTab == ShellTab::Home; }
    bool IsStrategyVisible() const { return m_selectedTab == ShellTab::Strategy; }
    bool IsHistoryVisible() const { return m_selectedTab == ShellTab::History; }
    bool IsMineVisible() const { return m_selectedTab == ShellTab::Mine; }

    CommandBase* SelectHomeCommand() const { return m_selectHome; }
    CommandBase* SelectStrategyCommand() const { return m_selectStrategy; }
    CommandBase* SelectHistoryCommand() const { return m_selectHistory; }
    CommandBase* SelectMineCommand() const { return m_selectMine; }
    CommandBase* OpenSupportFeedbackCommand() const { return m_deps.Diagnostics->OpenSupportFeedbackCommand(); }
    CommandBase* LogoutCommand() const { return m_deps.LogoutCommand; }

    // Shows Strategy and, the first time only (on every path), starts its first load.
    void SelectStrategyTab();
    // Shows History and starts a refresh every time.
    void SelectHistoryTab();
    // The Home tab's way to a strategy instance: the Strategy tab as above, then that instance.
    void OpenInstance(const QString& instanceId);
    // A new bind-account form over this session's services; the caller owns it.
    Home::AccountFormDialogViewModel* CreateAccountFormDialog() const;

    Home::VorerevTerminalViewModel* Terminal() const { return m_terminal.get(); }
    QObject* TerminalObject() const;
    QObject* StrategiesIndexObject() const { return m_deps.StrategiesIndex.Model.get(); }
    const std::shared_ptr<ExecutionLogViewModel>& ExecutionLog() const { return m_deps.ExecutionLog; }
    QObject* ExecutionLogObject() const;
    SettingsViewModel* Diagnostics() const { return m_deps.Diagnostics.get(); }
    QObject* DiagnosticsObject() const { return m_deps.Diagnostics.get(); }

    QString UserSubjectIdLabel() const;
    QString WalletLongAddress() const;
    QString WalletShortAddress() const;
    QString WalletNanoIdLine() const;

    static QString ShortenAddress(const QString& text, int head, int tail);
    static bool LooksLikeAddress(const QString& text);

signals:
    void SelectedTabChanged();
    void IsHomeVisibleChanged();
    void IsStrategyVisibleChanged();
    void IsHistoryVisibleChanged();
    void IsMineVisibleChanged();

private:
    // Waits for the strategies load and the latest history refresh (their failures ignored),
    // and only then disposes the three tab models, so no task still running outlives its model.
    QCoro::Task<void> DisposeAsyncCore() override;

    Dependencies m_deps;
    AppSettingsViewModel* m_settingsObject = nullptr;
    ShellTab m_selectedTab = ShellTab::Home;
    std::unique_ptr<Home::VorerevTerminalViewModel> m_terminal;
    std::atomic<int> m_strategiesStarted{0};
    std::optional<QCoro::Task<void>> m_strategiesInit;
    // Every refresh not yet known to be over, the latest last; finished ones are dropped as new
    // ones start.
    std::vector<QCoro::Task<void>> m_historyRefreshes;
    RelayCommand* m_selectHome = nullptr;
    RelayCommand* m_selectStrategy = nullptr;
    RelayCommand* m_selectHistory = nullptr;
    RelayCommand* m_selectMine = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels
