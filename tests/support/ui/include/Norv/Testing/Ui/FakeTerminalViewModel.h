#pragma once

#include "Norv/Testing/Ui/FakeStrategyCommand.h"
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlparserstatus.h>

namespace Norv::Vorerev::App::Services {
class StrategyInstanceItem;
}

namespace Norv::Testing::Ui {

class FakeExecutionSetItem;

// The Home screen's view model as the execution sets table, the set detail and the strategy
// console read it. Stand-in for `VorerevTerminalViewModel`: its capitalised members are the
// ones the controls read and behave as the real ones do (status filter with its refill,
// selection, toggling, the active-instance list and its commands); the lower-case members are
// the test's handles.
//
// `Settings` is constant, as on the real view model: it is the settings object the QML host
// installed on the engine, unless `hostSettings` is false or `setSettings` was called while the
// object was being created. The rows in `ActiveStrategies` are the strategy-instance rows the
// instance service makes (`StrategyInstanceItem`). Pause, resume and stop run only for
// `activeInstanceId` (stop also not while a listed row needs manual intervention) and stay
// running until the test calls their `finish()`.
class FakeTerminalViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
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
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeParkedStrategyCommand READ ResumeParkedStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* EndStrategyCommand READ EndStrategyCommand CONSTANT)
    // Test side.
    Q_PROPERTY(bool hostSettings READ HostSettings WRITE SetHostSettings NOTIFY hostSettingsChanged)
    // Off: built without the strategy-instance service, so the four strategy commands are null.
    Q_PROPERTY(bool withInstanceService READ WithInstanceService WRITE SetWithInstanceService NOTIFY withInstanceServiceChanged)
    Q_PROPERTY(QString activeInstanceId READ ActiveInstanceId WRITE SetActiveInstanceId NOTIFY activeInstanceIdChanged)
    Q_PROPERTY(int filterRuns READ FilterRuns NOTIFY filterRunsChanged)
    Q_PROPERTY(int activeRefreshes READ ActiveRefreshes NOTIFY activeRefreshesChanged)
public:
    explicit FakeTerminalViewModel(QObject* parent = nullptr);
    ~FakeTerminalViewModel() override;

    void classBegin() override;
    void componentComplete() override {}

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    Norv::Vorerev::App::RowListModel* Sets() const { return m_sets; }
    QString SetsCountText() const;
    QString OrdersCountText() const;
    QString SetStatusFilter() const { return m_setStatusFilter; }
    void SetSetStatusFilter(const QString& value);
    bool IsSetFilterAll() const;
    bool IsSetFilterActive() const;
    bool IsSetFilterFailed() const;
    Norv::Vorerev::App::CommandBase* SetStatusFilterCommand() const { return m_setStatusFilterCommand; }
    QObject* SelectedSet() const { return m_selectedSet; }
    void SetSelectedSet(QObject* value);
    bool HasSelectedSet() const { return m_selectedSet != nullptr; }
    Norv::Vorerev::App::CommandBase* ToggleSetCommand() const { return m_toggleSetCommand; }
    Norv::Vorerev::App::RowListModel* ActiveStrategies() const { return m_activeStrategies; }
    bool HasActiveStrategies() const { return m_activeStrategies->Count() > 0; }
    bool HasNoActiveStrategies() const { return m_activeStrategies->Count() == 0; }
    Norv::Vorerev::App::CommandBase* OpenInstanceDetailCommand() const;
    Norv::Vorerev::App::CommandBase* PauseStrategyCommand() const;
    Norv::Vorerev::App::CommandBase* ResumeStrategyCommand() const;
    Norv::Vorerev::App::CommandBase* StopStrategyCommand() const;
    Norv::Vorerev::App::CommandBase* ResumeParkedStrategyCommand() const;
    Norv::Vorerev::App::CommandBase* EndStrategyCommand() const;

    bool HostSettings() const { return m_hostSettings; }
    void SetHostSettings(bool value);
    bool WithInstanceService() const { return m_withInstanceService; }
    void SetWithInstanceService(bool value);
    QString ActiveInstanceId() const { return m_activeInstanceId; }
    void SetActiveInstanceId(const QString& value);
    int FilterRuns() const { return m_filterRuns; }
    int ActiveRefreshes() const { return m_activeRefreshes; }

    // A settings object of the test's choosing (or none); call it while the object is made, as
    // the real view model takes its settings at construction.
    Q_INVOKABLE void setSettings(Norv::Vorerev::App::AppSettingsViewModel* settings);
    // The selected account's sets (FakeExecutionSetItem objects), in order; filtered into Sets.
    Q_INVOKABLE void setAccountSets(const QList<QObject*>& sets);
    // `count` sets of sample data with their legs, owned by this object; their texts follow the
    // settings object's language as the real rows do.
    Q_INVOKABLE void fillSampleSets(int count);
    // The row of Sets at `index`, or null.
    Q_INVOKABLE QObject* setAt(int index) const { return m_sets->At(index); }
    // A row of the instance service: Id, TypeCode, Name, BrokerLine, Symbol, Legs (the number of
    // accounts), State, IsPaused, IsRuntimeManualIntervention, Filled, Runtime, StartedAt,
    // RealizedPnl, FloatingPnl, BasisALong, BasisAShort, EntryDirection. Listed when not ended.
    Q_INVOKABLE QObject* addInstance(const QVariantMap& values);
    // One member of an instance row, by the names above (not Id, Legs or the fixed texts).
    Q_INVOKABLE void setInstanceValue(const QString& id, const QString& member, const QVariant& value);
    Q_INVOKABLE void removeInstance(const QString& id);
    Q_INVOKABLE QObject* instance(const QString& id) const;

    void ApplySetStatusFilter();
    void RefreshActiveStrategies();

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
    void hostSettingsChanged();
    void withInstanceServiceChanged();
    void activeInstanceIdChanged();
    void filterRunsChanged();
    void activeRefreshesChanged();

private:
    struct SampleLeg;
    struct SampleSet;

    void AdoptSettings(Norv::Vorerev::App::AppSettingsViewModel* settings);
    void OnSettingsChanged();
    void RetranslateSamples();
    void ApplyInstanceValue(Norv::Vorerev::App::Services::StrategyInstanceItem& item, const QString& member,
                            const QVariant& value);
    Norv::Vorerev::App::Services::StrategyInstanceItem* FindInstance(const QString& id) const;
    bool AnyNeedsManualIntervention() const;
    void RaiseStrategyExecutability();
    QString Tr(const char* key, const char* english) const;

    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    QMetaObject::Connection m_settingsConnection;
    bool m_explicitSettings = false;
    bool m_hostSettings = true;
    bool m_withInstanceService = true;

    Norv::Vorerev::App::RowListModel* m_sets;
    QList<QPointer<QObject>> m_accountSets;
    QString m_setStatusFilter = QStringLiteral("all");
    QPointer<QObject> m_selectedSet;
    Norv::Vorerev::App::CommandBase* m_setStatusFilterCommand;
    Norv::Vorerev::App::CommandBase* m_toggleSetCommand;
    int m_filterRuns = 0;
    QList<SampleSet> m_samples;

    Norv::Vorerev::App::RowListModel* m_activeStrategies;
    QList<Norv::Vorerev::App::Services::StrategyInstanceItem*> m_instances;
    QString m_activeInstanceId;
    FakeStrategyCommand* m_openInstanceDetailCommand;
    FakeStrategyCommand* m_pauseStrategyCommand;
    FakeStrategyCommand* m_resumeStrategyCommand;
    FakeStrategyCommand* m_stopStrategyCommand;
    FakeStrategyCommand* m_resumeParkedStrategyCommand;
    FakeStrategyCommand* m_endStrategyCommand;
    int m_activeRefreshes = 0;
};

} // namespace Norv::Testing::Ui
