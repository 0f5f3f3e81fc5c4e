/*
 * Holds the texts, flags, objects and commands of a strategies index as plain values that a test
 * fills in, with no strategy logic behind them. The constructor gives the six per-instance
 * commands a FakeCommand each. After that set() takes a property name with a loosely typed value
 * and offers the pair to a list of typed setters, so a test can change a hint or swap a command
 * through the same call.
 */
#include "Norv/Testing/Ui/FakeStrategiesIndexViewModel.h"

#include "Norv/Testing/Ui/FakeCommand.h"
#include "StandInValues.h"

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::CommandBase;

// OpenWizardCommand is not among the commands built here; a test can supply one through set().
FakeStrategiesIndexViewModel::FakeStrategiesIndexViewModel(QObject* parent)
    : QObject(parent),
      m_OpenInstanceCommand(new FakeCommand(this)),
      m_RestartInstanceCommand(new FakeCommand(this)),
      m_PauseInstanceCommand(new FakeCommand(this)),
      m_StopInstanceCommand(new FakeCommand(this)),
      m_ResumeInstanceCommand(new FakeCommand(this)),
      m_EndInstanceCommand(new FakeCommand(this)) {}

// One setter carries the name and value past all the lines below, where a line ties one name to
// the kind of value it takes and to the matching Set method. A new property becomes reachable by
// name only once it has such a line.
void FakeStrategiesIndexViewModel::set(const QString& name, const QVariant& value) {
    StandInValues::Setter setter(this, name, value);
    setter.Text("RunningSummary", [this](const QString& v) { SetRunningSummary(v); });
    setter.Text("CatalogSummary", [this](const QString& v) { SetCatalogSummary(v); });
    setter.Text("EmptyHint", [this](const QString& v) { SetEmptyHint(v); });
    setter.Text("StrategyCreationBlockedHint", [this](const QString& v) { SetStrategyCreationBlockedHint(v); });
    setter.Flag("IsWizardOpen", [this](bool v) { SetIsWizardOpen(v); });
    setter.Flag("IsIndexVisible", [this](bool v) { SetIsIndexVisible(v); });
    setter.Object<QObject>("Wizard", [this](QObject* v) { SetWizard(v); });
    setter.Object<AppSettingsViewModel>("Settings", [this](AppSettingsViewModel* v) { SetSettings(v); });
    setter.Object<CommandBase>("OpenWizardCommand", [this](CommandBase* v) { SetOpenWizardCommand(v); });
    setter.Object<CommandBase>("OpenInstanceCommand", [this](CommandBase* v) { SetOpenInstanceCommand(v); });
    setter.Object<CommandBase>("RestartInstanceCommand", [this](CommandBase* v) { SetRestartInstanceCommand(v); });
    setter.Object<CommandBase>("PauseInstanceCommand", [this](CommandBase* v) { SetPauseInstanceCommand(v); });
    setter.Object<CommandBase>("StopInstanceCommand", [this](CommandBase* v) { SetStopInstanceCommand(v); });
    setter.Object<CommandBase>("ResumeInstanceCommand", [this](CommandBase* v) { SetResumeInstanceCommand(v); });
    setter.Object<CommandBase>("EndInstanceCommand", [this](CommandBase* v) { SetEndInstanceCommand(v); });
}

} // namespace Norv::Testing::Ui
