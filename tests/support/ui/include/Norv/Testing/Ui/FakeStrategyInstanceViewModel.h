/*
 * Keeps one settable field for each value that the instance detail controls bind to, and computes
 * nothing from them. A Set function compares, stores and then emits the property's own signal, so
 * a binding reruns only for a real change; the settings object and the four header commands are
 * the exception, being CONSTANT and swapped silently. The properties are read-only to QML, so a
 * QML test changes values by name through set(), while C++ tests call the Set functions. Because
 * no field is derived from another, a test that wants a consistent screen has to set each related
 * value, such as a state's label, kind and flags.
 */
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
#include <QVariant>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// The instance detail screen's view model as the entry-signal chart, the positions table and the instance header read it. Stand-in for `StrategyInstanceViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
class FakeStrategyInstanceViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double EntryMinDouble READ EntryMinDouble NOTIFY EntryMinDoubleChanged)
    Q_PROPERTY(Norv::Vorerev::App::BasisEntrySide BasisChartEntrySide READ BasisChartEntrySide NOTIFY BasisChartEntrySideChanged)
    Q_PROPERTY(bool IsHedging READ IsHedging NOTIFY IsHedgingChanged)
    Q_PROPERTY(int Filled READ Filled NOTIFY FilledChanged)
    Q_PROPERTY(QList<double> BasisChartPointsLong READ BasisChartPointsLong NOTIFY BasisChartPointsLongChanged)
    Q_PROPERTY(QList<double> BasisChartPointsShort READ BasisChartPointsShort NOTIFY BasisChartPointsShortChanged)
    Q_PROPERTY(QString BasisChartLegendText READ BasisChartLegendText NOTIFY BasisChartLegendTextChanged)
    Q_PROPERTY(bool PositionsNetIsPositive READ PositionsNetIsPositive NOTIFY PositionsNetIsPositiveChanged)
    // The instance header.
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* BackCommand READ BackCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* PauseCommand READ PauseCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopCommand READ StopCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RestartCommand READ RestartCommand CONSTANT)
    Q_PROPERTY(QString StrategyName READ StrategyName NOTIFY StrategyNameChanged)
    Q_PROPERTY(QString Label READ Label NOTIFY LabelChanged)
    Q_PROPERTY(QString BrokerLine READ BrokerLine NOTIFY BrokerLineChanged)
    Q_PROPERTY(QString Id READ Id NOTIFY IdChanged)
    Q_PROPERTY(QString TimestampLabel READ TimestampLabel NOTIFY TimestampLabelChanged)
    Q_PROPERTY(QString Runtime READ Runtime NOTIFY RuntimeChanged)
    Q_PROPERTY(QString StateLabel READ StateLabel NOTIFY StateLabelChanged)
    Q_PROPERTY(bool HasBrokerLine READ HasBrokerLine NOTIFY HasBrokerLineChanged)
    Q_PROPERTY(bool IsActive READ IsActive NOTIFY IsActiveChanged)
    Q_PROPERTY(bool IsPaused READ IsPaused NOTIFY IsPausedChanged)
    Q_PROPERTY(bool IsEnded READ IsEnded NOTIFY IsEndedChanged)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StateKind READ StateKind NOTIFY StateKindChanged)
public:
    explicit FakeStrategyInstanceViewModel(QObject* parent = nullptr);

    double EntryMinDouble() const { return m_EntryMinDouble; }
    void SetEntryMinDouble(double value) {
        // Exact comparison, with no tolerance: 0.1 + 0.2 after 0.3 counts as a change. NaN never
        // equals itself, so setting NaN notifies each time, even when NaN is already stored.
        if (m_EntryMinDouble == value) {
            return;
        }
        m_EntryMinDouble = value;
        emit EntryMinDoubleChanged();
    }
    Norv::Vorerev::App::BasisEntrySide BasisChartEntrySide() const { return m_BasisChartEntrySide; }
    // Changes only the side. Neither point list is swapped or cleared, so a chart test supplies
    // the long and short series separately.
    void SetBasisChartEntrySide(Norv::Vorerev::App::BasisEntrySide value) {
        if (m_BasisChartEntrySide == value) {
            return;
        }
        m_BasisChartEntrySide = value;
        emit BasisChartEntrySideChanged();
    }
    bool IsHedging() const { return m_IsHedging; }
    void SetIsHedging(bool value) {
        if (m_IsHedging == value) {
            return;
        }
        m_IsHedging = value;
        emit IsHedgingChanged();
    }
    int Filled() const { return m_Filled; }
    // Stores any int, negative ones included; there is no total here to check it against, and
    // IsHedging does not follow it.
    void SetFilled(int value) {
        if (m_Filled == value) {
            return;
        }
        m_Filled = value;
        emit FilledChanged();
    }
    QList<double> BasisChartPointsLong() const { return m_BasisChartPointsLong; }
    // Lists are equal when they have the same length and the same numbers in order, so {1, 2}
    // after {2, 1} notifies. To append a point, pass the whole new list: the getter returns a
    // copy, and changing that copy does not reach the field.
    void SetBasisChartPointsLong(const QList<double>& value) {
        if (m_BasisChartPointsLong == value) {
            return;
        }
        m_BasisChartPointsLong = value;
        emit BasisChartPointsLongChanged();
    }
    QList<double> BasisChartPointsShort() const { return m_BasisChartPointsShort; }
    void SetBasisChartPointsShort(const QList<double>& value) {
        if (m_BasisChartPointsShort == value) {
            return;
        }
        m_BasisChartPointsShort = value;
        emit BasisChartPointsShortChanged();
    }
    QString BasisChartLegendText() const { return m_BasisChartLegendText; }
    void SetBasisChartLegendText(const QString& value) {
        if (m_BasisChartLegendText == value) {
            return;
        }
        m_BasisChartLegendText = value;
        emit BasisChartLegendTextChanged();
    }
    bool PositionsNetIsPositive() const { return m_PositionsNetIsPositive; }
    // A flag given by the test, not worked out from any positions; false also stands for the state
    // before anything is set.
    void SetPositionsNetIsPositive(bool value) {
        if (m_PositionsNetIsPositive == value) {
            return;
        }
        m_PositionsNetIsPositive = value;
        emit PositionsNetIsPositiveChanged();
    }

    // The instance header's members. Its commands are FakeCommand objects unless set.
    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_Settings; }
    // No signal follows, as the property is CONSTANT, so give the settings before the header is
    // created. A control that has already read the pointer keeps the former object, which must
    // then stay alive.
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) { m_Settings = value; }
    Norv::Vorerev::App::CommandBase* BackCommand() const { return m_BackCommand; }
    // The four command setters take a raw pointer without deleting the one they replace or
    // adopting the new one. With no signal, they too belong before the header is loaded.
    void SetBackCommand(Norv::Vorerev::App::CommandBase* value) { m_BackCommand = value; }
    Norv::Vorerev::App::CommandBase* PauseCommand() const { return m_PauseCommand; }
    void SetPauseCommand(Norv::Vorerev::App::CommandBase* value) { m_PauseCommand = value; }
    Norv::Vorerev::App::CommandBase* StopCommand() const { return m_StopCommand; }
    void SetStopCommand(Norv::Vorerev::App::CommandBase* value) { m_StopCommand = value; }
    Norv::Vorerev::App::CommandBase* RestartCommand() const { return m_RestartCommand; }
    void SetRestartCommand(Norv::Vorerev::App::CommandBase* value) { m_RestartCommand = value; }
    QString StrategyName() const { return m_StrategyName; }
    void SetStrategyName(const QString& value) {
        if (m_StrategyName == value) {
            return;
        }
        m_StrategyName = value;
        emit StrategyNameChanged();
    }
    QString Label() const { return m_Label; }
    void SetLabel(const QString& value) {
        if (m_Label == value) {
            return;
        }
        m_Label = value;
        emit LabelChanged();
    }
    QString BrokerLine() const { return m_BrokerLine; }
    // Does not touch HasBrokerLine: a non-empty line with the flag still false is a state a test
    // can set up on purpose.
    void SetBrokerLine(const QString& value) {
        if (m_BrokerLine == value) {
            return;
        }
        m_BrokerLine = value;
        emit BrokerLineChanged();
    }
    QString Id() const { return m_Id; }
    // Unlike the settings, the id notifies, so one fake can be turned into another instance while
    // the header is showing.
    void SetId(const QString& value) {
        if (m_Id == value) {
            return;
        }
        m_Id = value;
        emit IdChanged();
    }
    QString TimestampLabel() const { return m_TimestampLabel; }
    void SetTimestampLabel(const QString& value) {
        if (m_TimestampLabel == value) {
            return;
        }
        m_TimestampLabel = value;
        emit TimestampLabelChanged();
    }
    QString Runtime() const { return m_Runtime; }
    // Ready-made text, not a duration: no clock runs here, so the header shows the same runtime
    // until a test sets another.
    void SetRuntime(const QString& value) {
        if (m_Runtime == value) {
            return;
        }
        m_Runtime = value;
        emit RuntimeChanged();
    }
    QString StateLabel() const { return m_StateLabel; }
    void SetStateLabel(const QString& value) {
        if (m_StateLabel == value) {
            return;
        }
        m_StateLabel = value;
        emit StateLabelChanged();
    }
    bool HasBrokerLine() const { return m_HasBrokerLine; }
    void SetHasBrokerLine(bool value) {
        if (m_HasBrokerLine == value) {
            return;
        }
        m_HasBrokerLine = value;
        emit HasBrokerLineChanged();
    }
    bool IsActive() const { return m_IsActive; }
    // IsActive, IsPaused and IsEnded are three separate flags with no exclusion between them. To
    // go from active to paused a test sets IsActive to false and IsPaused to true, and bindings
    // run once in between, when the first flag has changed and the second has not.
    void SetIsActive(bool value) {
        if (m_IsActive == value) {
            return;
        }
        m_IsActive = value;
        emit IsActiveChanged();
    }
    bool IsPaused() const { return m_IsPaused; }
    void SetIsPaused(bool value) {
        if (m_IsPaused == value) {
            return;
        }
        m_IsPaused = value;
        emit IsPausedChanged();
    }
    bool IsEnded() const { return m_IsEnded; }
    void SetIsEnded(bool value) {
        if (m_IsEnded == value) {
            return;
        }
        m_IsEnded = value;
        emit IsEndedChanged();
    }
    Norv::Vorerev::App::BadgeKind StateKind() const { return m_StateKind; }
    // Sets the badge kind alone; StateLabel keeps its text, so changing the state shown takes both
    // calls.
    void SetStateKind(Norv::Vorerev::App::BadgeKind value) {
        if (m_StateKind == value) {
            return;
        }
        m_StateKind = value;
        emit StateKindChanged();
    }

    // From QML: the member of that name, with its Set function; an unknown name or a value of
    // another kind throws.
    Q_INVOKABLE void set(const QString& name, const QVariant& value);

signals:
    // The signals carry no value: a listener calls the getter, which already returns the new one
    // because each setter assigns before it emits.
    void EntryMinDoubleChanged();
    void BasisChartEntrySideChanged();
    void IsHedgingChanged();
    void FilledChanged();
    void BasisChartPointsLongChanged();
    void BasisChartPointsShortChanged();
    void BasisChartLegendTextChanged();
    void PositionsNetIsPositiveChanged();
    void StrategyNameChanged();
    void LabelChanged();
    void BrokerLineChanged();
    void IdChanged();
    void TimestampLabelChanged();
    void RuntimeChanged();
    void StateLabelChanged();
    void HasBrokerLineChanged();
    void IsActiveChanged();
    void IsPausedChanged();
    void IsEndedChanged();
    void StateKindChanged();

private:
    double m_EntryMinDouble = 0;
    // The empty braces value-initialise the enum; without them the field would hold an
    // indeterminate value until first set, and the first comparison in the setter would read it.
    Norv::Vorerev::App::BasisEntrySide m_BasisChartEntrySide{};
    bool m_IsHedging = false;
    int m_Filled = 0;
    QList<double> m_BasisChartPointsLong;
    QList<double> m_BasisChartPointsShort;
    QString m_BasisChartLegendText;
    bool m_PositionsNetIsPositive = false;
    Norv::Vorerev::App::AppSettingsViewModel* m_Settings = nullptr;
    Norv::Vorerev::App::CommandBase* m_BackCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_PauseCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_StopCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_RestartCommand = nullptr;
    QString m_StrategyName;
    QString m_Label;
    QString m_BrokerLine;
    QString m_Id;
    QString m_TimestampLabel;
    QString m_Runtime;
    QString m_StateLabel;
    bool m_HasBrokerLine = false;
    bool m_IsActive = false;
    bool m_IsPaused = false;
    bool m_IsEnded = false;
    // Named outright rather than left to value-initialisation, so the starting badge does not
    // depend on the order of the enumerators.
    Norv::Vorerev::App::BadgeKind m_StateKind = Norv::Vorerev::App::BadgeKind::Waiting;
};

} // namespace Norv::Testing::Ui
