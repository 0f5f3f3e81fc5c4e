#pragma once

#include "Norv/Vorerev/App/DevTools/DevToolInstanceRow.h"
#include "Norv/Vorerev/App/DevTools/IStrategyDevTools.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace Norv::Vorerev::App::DevTools {

// The strategies preview: the Strategy tab's list model beside a developer panel with one row
// per listed instance, where a status can be forced, an instance stopped and a fake instance
// created through the developer-tools service. Without that service the panel's commands
// cannot run. Owns the list model and disposes it. UI thread only.
class StrategiesPreviewViewModel final : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel* IndexVm READ IndexVm CONSTANT)
    Q_PROPERTY(bool HasDevTools READ HasDevTools CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Rows READ Rows CONSTANT)
    Q_PROPERTY(QVariantList TargetStatusOptions READ TargetStatusOptions CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ApplyStatusCommand READ ApplyStatusCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopInstanceCommand READ StopInstanceCommand CONSTANT)
    Q_PROPERTY(QString NewInstanceId READ NewInstanceId WRITE SetNewInstanceId NOTIFY NewInstanceIdChanged)
    Q_PROPERTY(QString NewInstanceTypeCode READ NewInstanceTypeCode WRITE SetNewInstanceTypeCode NOTIFY
                   NewInstanceTypeCodeChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CreateFakeInstanceCommand READ CreateFakeInstanceCommand CONSTANT)
public:
    using Status = Engine::StrategyInstanceStatus;

    // ArgumentNullException naming "indexVm" without a list model; devTools may be none. The
    // list's first load starts here: its rows show once it answers.
    StrategiesPreviewViewModel(std::shared_ptr<ViewModels::Strategies::StrategiesIndexViewModel> indexVm,
                               std::shared_ptr<IStrategyDevTools> devTools, QObject* parent = nullptr);
    ~StrategiesPreviewViewModel() override;

    ViewModels::Strategies::StrategiesIndexViewModel* IndexVm() const { return m_indexVm.get(); }
    bool HasDevTools() const { return m_devTools != nullptr; }
    RowListModel* Rows() const { return m_rows; }
    DevToolInstanceRow* RowAt(int index) const;
    const std::vector<Status>& TargetStatuses() const { return m_targetStatuses; }
    QVariantList TargetStatusOptions() const;
    // The status's name ("Hedging"), for the selectors.
    Q_INVOKABLE static QString statusName(int status);

    RelayCommand* ApplyStatusCommand() const { return m_applyStatus; }
    RelayCommand* StopInstanceCommand() const { return m_stopInstance; }
    RelayCommand* CreateFakeInstanceCommand() const { return m_createFake; }

    const QString& NewInstanceId() const { return m_newInstanceId; }
    // After a change the create command is asked again whether it can run.
    void SetNewInstanceId(const QString& value);
    const QString& NewInstanceTypeCode() const { return m_newInstanceTypeCode; }
    void SetNewInstanceTypeCode(const QString& value);

    // One panel row per listed instance, in list order: a row already made for an id is kept,
    // a new instance gets a row with Hedging chosen.
    void SyncRows();

signals:
    void NewInstanceIdChanged();
    void NewInstanceTypeCodeChanged();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    static DevToolInstanceRow* RowOf(const QVariant& parameter);

    std::shared_ptr<ViewModels::Strategies::StrategiesIndexViewModel> m_indexVm;
    std::optional<QCoro::Task<void>> m_indexLoad;
    std::shared_ptr<IStrategyDevTools> m_devTools;
    RowListModel* m_rows = nullptr;
    std::vector<Status> m_targetStatuses;
    QString m_newInstanceId = QStringLiteral("INST-DEV-1");
    QString m_newInstanceTypeCode = QStringLiteral("multi_account_hedge_arbitrage");
    RelayCommand* m_applyStatus = nullptr;
    RelayCommand* m_stopInstance = nullptr;
    RelayCommand* m_createFake = nullptr;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace Norv::Vorerev::App::DevTools
