/*
 * Fills the state module's two switches from a configuration section and renders them as text.
 */
#include "Norv/Vorerev/State/StateOptions.h"

#include "Norv/Base/OptionsBinder.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::State {

// Starts from a default-built value and hands the binder each field with its key.
StateOptions StateOptions::Bind(const Norv::Base::Configuration& section) {
    StateOptions options;
    Norv::Base::OptionsBinder(section).Bind("EnableWal", options.EnableWal).Bind("BackupOnStartup", options.BackupOnStartup);
    return options;
}

std::string StateOptions::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("StateOptions")
        .Add("EnableWal", EnableWal)
        .Add("BackupOnStartup", BackupOnStartup)
        .Finish();
}

} // namespace Norv::Vorerev::State
