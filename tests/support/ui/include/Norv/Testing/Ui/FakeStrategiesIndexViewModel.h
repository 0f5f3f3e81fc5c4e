/*
 * Holds plain, test-set values behind the property names that the strategies index controls bind
 * to, with no strategy logic of its own. Data goes one way: a test calls a Set function, the field
 * is stored, the property's signal fires, and QML bindings read the getter again. The settings
 * object and the commands are CONSTANT properties without a signal, so they have to be in place
 * before the QML that reads them is loaded. No property has a WRITE accessor, which is why QML
 * tests go through set() instead of assigning. Objects handed to the Set functions are kept as raw
 * pointers and are not adopted.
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

// The strategies index as its page sections, catalogue cards and running-instance cards read it. Stand-in for `StrategiesIndexViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
class FakeStrategiesIndexViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(QString RunningSummary READ RunningSummary NOTIFY RunningSummaryChanged)
    Q_PROPERTY(QString CatalogSummary READ CatalogSummary NOTIFY CatalogSummaryChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenWizardCommand READ OpenWizardCommand CONSTANT)
    Q_PROPERTY(QObject* Wizard READ Wizard NOTIFY WizardChanged)
    Q_PROPERTY(bool IsWizardOpen READ IsWizardOpen NOTIFY IsWizardOpenChanged)
    Q_PROPERTY(bool IsIndexVisible READ IsIndexVisible NOTIFY IsIndexVisibleChanged)
    Q_PROPERTY(QString EmptyHint READ EmptyHint NOTIFY EmptyHintChanged)
    Q_PROPERTY(QString StrategyCreationBlockedHint READ StrategyCreationBlockedHint NOTIFY StrategyCreationBlockedHintChanged)
    // What the list binds to each running-instance card; each takes the instance id.
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenInstanceCommand READ OpenInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RestartInstanceCommand READ RestartInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* PauseInstanceCommand READ PauseInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* StopInstanceCommand READ StopInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ResumeInstanceCommand READ ResumeInstanceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* EndInstanceCommand READ EndInstanceCommand CONSTANT)
public:
    explicit FakeStrategiesIndexViewModel(QObject* parent = nullptr);

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_Settings; }
    // Changes the pointer without telling anyone, since the property is CONSTANT: a binding
    // evaluated earlier goes on using the former settings object. Call it before the view is
    // created.
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
        if (m_Settings == value) {
            return;
        }
        m_Settings = value;
    }
    QString RunningSummary() const { return m_RunningSummary; }
    void SetRunningSummary(const QString& value) {
        // Equal text stops here, so setting "3 running" twice notifies once. QString treats a null
        // and an empty string as equal, so clearing a summary that is already blank emits nothing
        // either.
        if (m_RunningSummary == value) {
            return;
        }
        m_RunningSummary = value;
        // Comes after the assignment because directly connected slots and bindings run inside the
        // emit and read the getter at once; the other way round they would pick up the old text.
        emit RunningSummaryChanged();
    }
    QString CatalogSummary() const { return m_CatalogSummary; }
    void SetCatalogSummary(const QString& value) {
        if (m_CatalogSummary == value) {
            return;
        }
        m_CatalogSummary = value;
        emit CatalogSummaryChanged();
    }
    Norv::Vorerev::App::CommandBase* OpenWizardCommand() const { return m_OpenWizardCommand; }
    void SetOpenWizardCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_OpenWizardCommand == value) {
            return;
        }
        m_OpenWizardCommand = value;
    }
    QObject* Wizard() const { return m_Wizard; }
    // Takes any QObject, and null for no wizard. The object is neither reparented nor deleted
    // here, so it has to outlive its use in the view or be replaced with null before it goes.
    void SetWizard(QObject* value) {
        if (m_Wizard == value) {
            return;
        }
        m_Wizard = value;
        emit WizardChanged();
    }
    bool IsWizardOpen() const { return m_IsWizardOpen; }
    // Leaves IsIndexVisible and Wizard alone. To show an open wizard in place of the index, a test
    // sets all three itself, for example Wizard to an object, this to true and IsIndexVisible to
    // false.
    void SetIsWizardOpen(bool value) {
        if (m_IsWizardOpen == value) {
            return;
        }
        m_IsWizardOpen = value;
        emit IsWizardOpenChanged();
    }
    bool IsIndexVisible() const { return m_IsIndexVisible; }
    void SetIsIndexVisible(bool value) {
        if (m_IsIndexVisible == value) {
            return;
        }
        m_IsIndexVisible = value;
        emit IsIndexVisibleChanged();
    }
    QString EmptyHint() const { return m_EmptyHint; }
    void SetEmptyHint(const QString& value) {
        if (m_EmptyHint == value) {
            return;
        }
        m_EmptyHint = value;
        emit EmptyHintChanged();
    }
    QString StrategyCreationBlockedHint() const { return m_StrategyCreationBlockedHint; }
    // An independent text: setting it does not disable OpenWizardCommand or change EmptyHint.
    void SetStrategyCreationBlockedHint(const QString& value) {
        if (m_StrategyCreationBlockedHint == value) {
            return;
        }
        m_StrategyCreationBlockedHint = value;
        emit StrategyCreationBlockedHintChanged();
    }

    // The running-instance cards' commands: FakeCommand objects unless set.
    Norv::Vorerev::App::CommandBase* OpenInstanceCommand() const { return m_OpenInstanceCommand; }
    // The six card commands have no equality check because there is no signal to hold back. As
    // with SetOpenWizardCommand, a replaced command is not deleted, and cards already bound to it
    // keep the old pointer.
    void SetOpenInstanceCommand(Norv::Vorerev::App::CommandBase* value) { m_OpenInstanceCommand = value; }
    Norv::Vorerev::App::CommandBase* RestartInstanceCommand() const { return m_RestartInstanceCommand; }
    void SetRestartInstanceCommand(Norv::Vorerev::App::CommandBase* value) { m_RestartInstanceCommand = value; }
    Norv::Vorerev::App::CommandBase* PauseInstanceCommand() const { return m_PauseInstanceCommand; }
    void SetPauseInstanceCommand(Norv::Vorerev::App::CommandBase* value) { m_PauseInstanceCommand = value; }
    Norv::Vorerev::App::CommandBase* StopInstanceCommand() const { return m_StopInstanceCommand; }
    void SetStopInstanceCommand(Norv::Vorerev::App::CommandBase* value) { m_StopInstanceCommand = value; }
    Norv::Vorerev::App::CommandBase* ResumeInstanceCommand() const { return m_ResumeInstanceCommand; }
    void SetResumeInstanceCommand(Norv::Vorerev::App::CommandBase* value) { m_ResumeInstanceCommand = value; }
    Norv::Vorerev::App::CommandBase* EndInstanceCommand() const { return m_EndInstanceCommand; }
    void SetEndInstanceCommand(Norv::Vorerev::App::CommandBase* value) { m_EndInstanceCommand = value; }

    // From QML: the member of that name, with its Set function; an unknown name or a value of
    // another kind throws.
    Q_INVOKABLE void set(const QString& name, const QVariant& value);

signals:
    void RunningSummaryChanged();
    void CatalogSummaryChanged();
    void WizardChanged();
    void IsWizardOpenChanged();
    void IsIndexVisibleChanged();
    void EmptyHintChanged();
    void StrategyCreationBlockedHintChanged();

private:
    Norv::Vorerev::App::AppSettingsViewModel* m_Settings = nullptr;
    QString m_RunningSummary;
    QString m_CatalogSummary;
    Norv::Vorerev::App::CommandBase* m_OpenWizardCommand = nullptr;
    QObject* m_Wizard = nullptr;
    bool m_IsWizardOpen = false;
    // Both flags start false, so unless the constructor or a test sets one, neither the wizard nor
    // the index is reported as showing.
    bool m_IsIndexVisible = false;
    QString m_EmptyHint;
    QString m_StrategyCreationBlockedHint;
    Norv::Vorerev::App::CommandBase* m_OpenInstanceCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_RestartInstanceCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_PauseInstanceCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_StopInstanceCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_ResumeInstanceCommand = nullptr;
    Norv::Vorerev::App::CommandBase* m_EndInstanceCommand = nullptr;
};

} // namespace Norv::Testing::Ui
