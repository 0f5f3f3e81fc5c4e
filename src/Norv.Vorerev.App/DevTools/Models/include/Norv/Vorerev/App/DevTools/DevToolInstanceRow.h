#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#endif
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QPointer>

namespace Norv::Vorerev::App::DevTools {

// One row of the strategies preview's developer panel: the instance row it stands for and the
// status chosen in its selector. The status crosses to QML as its number.
class DevToolInstanceRow final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::Services::StrategyInstanceItem* Item READ Item CONSTANT)
    Q_PROPERTY(int SelectedTargetStatus READ SelectedTargetStatusValue WRITE SetSelectedTargetStatusValue NOTIFY
                   SelectedTargetStatusChanged)
public:
    using Status = Engine::StrategyInstanceStatus;

    DevToolInstanceRow(Services::StrategyInstanceItem* item, Status selected, QObject* parent = nullptr);

    // None once the instance row is gone.
    Services::StrategyInstanceItem* Item() const { return m_item.data(); }
    // The id the row was made for; it stays when the instance row goes.
    const QString& InstanceId() const { return m_instanceId; }

    Status SelectedTargetStatus() const { return m_selected; }
    void SetSelectedTargetStatus(Status value) { SetProperty(m_selected, value, "SelectedTargetStatus"); }
    int SelectedTargetStatusValue() const { return static_cast<int>(m_selected); }
    // A number that names no status changes nothing.
    void SetSelectedTargetStatusValue(int value);

signals:
    void SelectedTargetStatusChanged();

private:
    QPointer<Services::StrategyInstanceItem> m_item;
    QString m_instanceId;
    Status m_selected;
};

} // namespace Norv::Vorerev::App::DevTools
