#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// The Home screen's view model as the execution sets table, the set detail and the strategy console read it. Stand-in for `VorerevTerminalViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
class FakeTerminalViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Sets READ Sets CONSTANT)
    Q_PROPERTY(QString SetsCountText READ SetsCountText NOTIFY SetsCountTextChanged)
    Q_PROPERTY(QString OrdersCountText READ OrdersCountText NOTIFY OrdersCountTextChanged)
    Q_PROPERTY(QString SetStatusFilter READ SetStatusFilter WRITE SetSetStatusFilter NOTIFY SetStatusFilterChanged)
    Q_PROPERTY(bool IsSetFilterAll READ IsSetFilterAll NOTIFY IsSetFilterAllChanged)
    Q_PROPERTY(bool IsSetFilterActive READ IsSetFilterActive NOTIFY IsSetFilterActiveChanged)
    Q_PROPERTY(bool IsSetFilterFailed READ IsSetFilterFailed NOTIFY IsSetFilterFailedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SetStatusFilterCommand READ SetStatusFilterCommand CONSTANT)
    Q_PROPERTY(QObject* SelectedSet READ SelectedSet WRITE SetSelectedSet NOTIFY SelectedSetChanged)
    Q_PROPERTY(bool HasSelectedSet READ HasSelectedSet NOTIFY HasSelectedSetChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleSetCommand READ ToggleSetCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* ActiveStrategies READ ActiveStrategies CONSTANT)
    Q_PROPERTY(bool HasActiveStrategies READ HasActiveStrategies NOTIFY HasActiveStrategiesChanged)
    Q_PROPERTY(bool HasNoActiveStrategies READ HasNoActiveStrategies NOTIFY HasNoActiveStrategiesChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenInstanceDetailCommand READ OpenInstanceDetailCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* PauseStrategyCommand READ PauseStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeStrategyCommand READ ResumeStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopStrategyCommand READ StopStrategyCommand CONSTANT)
public:
    using QObject::QObject;

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_Settings; }
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
        if (m_Settings == value) {
            return;
        }
        m_Settings = value;
    }
    Norv::Vorerev::App::RowListModel* Sets() const { return m_Sets; }
    void SetSets(Norv::Vorerev::App::RowListModel* value) {
        if (m_Sets == value) {
            return;
        }
        m_Sets = value;
    }
    QString SetsCountText() const { return m_SetsCountText; }
    void SetSetsCountText(const QString& value) {
        if (m_SetsCountText == value) {
            return;
        }
        m_SetsCountText = value;
        emit SetsCountTextChanged();
    }
    QString OrdersCountText() const { return m_OrdersCountText; }
    void SetOrdersCountText(const QString& value) {
        if (m_OrdersCountText == value) {
            return;
        }
        m_OrdersCountText = value;
        emit OrdersCountTextChanged();
    }
    QString SetStatusFilter() const { return m_SetStatusFilter; }
    void SetSetStatusFilter(const QString& value) {
        if (m_SetStatusFilter == value) {
            return;
        }
        m_SetStatusFilter = value;
        emit SetStatusFilterChanged();
    }
    bool IsSetFilterAll() const { return m_IsSetFilterAll; }
    void SetIsSetFilterAll(bool value) {
        if (m_IsSetFilterAll == value) {
            return;
        }
        m_IsSetFilterAll = value;
        emit IsSetFilterAllChanged();
    }
    bool IsSetFilterActive() const { return m_IsSetFilterActive; }
    void SetIsSetFilterActive(bool value) {
        if (m_IsSetFilterActive == value) {
            return;
        }
        m_IsSetFilterActive = value;
        emit IsSetFilterActiveChanged();
    }
    bool IsSetFilterFailed() const { return m_IsSetFilterFailed; }
    void SetIsSetFilterFailed(bool value) {
        if (m_IsSetFilterFailed == value) {
            return;
        }
        m_IsSetFilterFailed = value;
        emit IsSetFilterFailedChanged();
    }
    Norv::Vorerev::App::CommandBase* SetStatusFilterCommand() const { return m_SetStatusFilterCommand; }
    void SetSetStatusFilterCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_SetStatusFilterCommand == value) {
            return;
        }
        m_SetStatusFilterCommand = value;
    }
    QObject* SelectedSet() const { return m_SelectedSet; }
    void SetSelectedSet(QObject* value) {
        if (m_SelectedSet == value) {
            return;
        }
        m_SelectedSet = value;
        emit SelectedSetChanged();
    }
    bool HasSelectedSet() const { return m_HasSelectedSet; }
    void SetHasSelectedSet(bool value) {
        if (m_HasSelectedSet == value) {
            return;
        }
        m_HasSelectedSet = value;
        emit HasSelectedSetChanged();
    }
    Norv::Vorerev::App::CommandBase* ToggleSetCommand() const { return m_ToggleSetCommand; }
    void SetToggleSetCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_ToggleSetCommand == value) {
            return;
        }
        m_ToggleSetCommand = value;
    }
    Norv::Vorerev::App::RowListModel* ActiveStrategies() const { return m_ActiveStrategies; }
    void SetActiveStrategies(Norv::Vorerev::App::RowListModel* value) {
        if (m_ActiveStrategies == value) {
            return;
        }
        m_ActiveStrategies = value;
    }
    bool HasActiveStrategies() const { return m_HasActiveStrategies; }
    void SetHasActiveStrategies(bool value) {
        if (m_HasActiveStrategies == value) {
            return;
        }
        m_HasActiveStrategies = value;
        emit HasActiveStrategiesChanged();
    }
    bool HasNoActiveStrategies() const { return m_HasNoActiveStrategies; }
    void SetHasNoActiveStrategies(bool value) {
        if (m_HasNoActiveStrategies == value) {
            return;
        }
        m_HasNoActiveStrategies = value;
        emit HasNoActiveStrategiesChanged();
    }
    Norv::Vorerev::App::CommandBase* OpenInstanceDetailCommand() const { return m_OpenInstanceDetailCommand; }
    void SetOpenInstanceDetailCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_OpenInstanceDetailCommand == value) {
            return;
        }
        m_OpenInstanceDetailCommand = value;
    }
    Norv::Vorerev::App::CommandBase* PauseStrategyCommand() const { return m_PauseStrategyCommand; }
    void SetPauseStrategyCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_PauseStrategyCommand == value) {
            return;
        }
        m_PauseStrategyCommand = value;
    }
    Norv::Vorerev::App::CommandBase* ResumeStrategyCommand() const { return m_ResumeStrategyCommand; }
    void SetResumeStrategyCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_ResumeStrategyCommand == value) {
            return;
        }
        m_ResumeStrategyCommand = value;
    }
    Norv::Vorerev::App::CommandBase* StopStrategyCommand() const { return m_StopStrategyCommand; }
    void SetStopStrategyCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_StopStrategyCommand == value) {
            return;
        }
        m_StopStrategyCommand = value;
    }

signals:
    void SetsCountTextChanged();
    void OrdersCountTextChanged();
    void SetStatusFilterChanged();
    void IsSetFilterAllChanged();
    void IsSetFilterActiveChanged();
    void IsSetFilterFailedChanged();
    void SelectedSetChanged();
    void HasSelectedSetChanged();
    void HasActiveStrategiesChanged();
    void HasNoActiveStrategiesChanged();

private:
    Norv::Vorerev::App::AppSettingsViewModel* m_Settings = nullptr;
    Norv::Vorerev::App::RowListModel* m_Sets = nullptr;
    QString m_SetsCountText;
    QString m_OrdersCountText;
    QString m_SetStatusFilter;
    bool m_IsSetFilterAll = false;
    bool m_IsSetFilterActive = false;
    bool m_IsSetFilterFailed = false;
    Norv::Vorerev::App::CommandBase* m_SetStatusFilterCommand = nullptr;
    QObject* m_SelectedSet = nullptr;
    bool m_HasSelectedSet = false;
    Norv::Vorerev::App::CommandBase* m_ToggleSetCommand = nullptr;
    Norv::Vorerev::App::RowListModel* m_ActiveStrategies = nullptr;
    bool m_HasActiveStrategies = false;
    bool m_HasNoActiveStrategies = false;
    Norv::Vorerev::App::CommandBase* m_OpenInstanceDetailCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_PauseStrategyCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_ResumeStrategyCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_StopStrategyCommand = nullptr;
};

} // namespace Norv::Testing::Ui
