/*
 * Presents one strategy instance to the interface as a set of values chosen by a test. The
 * constructor installs a FakeCommand for each of the four commands, and set() routes a named,
 * loosely typed value to the matching typed Set method. Nothing is derived from anything else in
 * this code: setting IsPaused does not touch IsActive or StateLabel, so a test has to set every
 * value that its scene depends on.
 */
#include "Norv/Testing/Ui/FakeStrategyInstanceViewModel.h"

#include "Norv/Testing/Ui/FakeCommand.h"
#include "StandInValues.h"

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::BasisEntrySide;

FakeStrategyInstanceViewModel::FakeStrategyInstanceViewModel(QObject* parent)
    : QObject(parent),
      m_BackCommand(new FakeCommand(this)),
      m_PauseCommand(new FakeCommand(this)),
      m_StopCommand(new FakeCommand(this)),
      m_RestartCommand(new FakeCommand(this)) {}

// The name and value are wrapped once and offered to each line in turn. The call used on a line
// (Text, Flag, Number, Real or Object) fixes the type its lambda receives, so it has to agree with
// the parameter of the Set method behind it.
void FakeStrategyInstanceViewModel::set(const QString& name, const QVariant& value) {
    StandInValues::Setter setter(this, name, value);
    setter.Text("StrategyName", [this](const QString& v) { SetStrategyName(v); });
    setter.Text("Label", [this](const QString& v) { SetLabel(v); });
    setter.Text("BrokerLine", [this](const QString& v) { SetBrokerLine(v); });
    setter.Text("Id", [this](const QString& v) { SetId(v); });
    setter.Text("TimestampLabel", [this](const QString& v) { SetTimestampLabel(v); });
    setter.Text("Runtime", [this](const QString& v) { SetRuntime(v); });
    setter.Text("StateLabel", [this](const QString& v) { SetStateLabel(v); });
    setter.Text("BasisChartLegendText", [this](const QString& v) { SetBasisChartLegendText(v); });
    setter.Flag("HasBrokerLine", [this](bool v) { SetHasBrokerLine(v); });
    setter.Flag("IsActive", [this](bool v) { SetIsActive(v); });
    setter.Flag("IsPaused", [this](bool v) { SetIsPaused(v); });
    setter.Flag("IsEnded", [this](bool v) { SetIsEnded(v); });
    setter.Flag("IsHedging", [this](bool v) { SetIsHedging(v); });
    setter.Flag("PositionsNetIsPositive", [this](bool v) { SetPositionsNetIsPositive(v); });
    // Enums arrive as their integer value and are cast without a range check, so the test must
    // pass a number that BadgeKind, or BasisEntrySide on the next line, really defines.
    setter.Number("StateKind", [this](int v) { SetStateKind(static_cast<BadgeKind>(v)); });
    setter.Number("BasisChartEntrySide", [this](int v) { SetBasisChartEntrySide(static_cast<BasisEntrySide>(v)); });
    setter.Number("Filled", [this](int v) { SetFilled(v); });
    setter.Real("EntryMinDouble", [this](double v) { SetEntryMinDouble(v); });
    setter.Object<AppSettingsViewModel>("Settings", [this](AppSettingsViewModel* v) { SetSettings(v); });
    setter.Object<Norv::Vorerev::App::CommandBase>("BackCommand", [this](Norv::Vorerev::App::CommandBase* v) { SetBackCommand(v); });
    setter.Object<Norv::Vorerev::App::CommandBase>("PauseCommand", [this](Norv::Vorerev::App::CommandBase* v) { SetPauseCommand(v); });
    setter.Object<Norv::Vorerev::App::CommandBase>("StopCommand", [this](Norv::Vorerev::App::CommandBase* v) { SetStopCommand(v); });
    setter.Object<Norv::Vorerev::App::CommandBase>("RestartCommand", [this](Norv::Vorerev::App::CommandBase* v) { SetRestartCommand(v); });
}

} // namespace Norv::Testing::Ui
