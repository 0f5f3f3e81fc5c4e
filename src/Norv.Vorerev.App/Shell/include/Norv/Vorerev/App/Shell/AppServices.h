#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Norv::Base {
class ServiceProvider;
}

namespace Norv::Vorerev::App::ViewModels::Strategies {
class StrategiesIndexViewModel;
}

namespace Norv::Vorerev::App::Shell {

// The program's version as the build gives it ("major.minor.patch").
std::string ProgramVersion();

// "appsettings.json" in the folder of the running executable.
std::filesystem::path DefaultSettingsFile();

// Reads the configuration file once. A missing file is an empty configuration; a file that
// cannot be read or parsed is reported through the crash writer, and in problem when given (for
// the window), and also gives an empty one.
Norv::Base::Configuration LoadAppConfiguration(
    const std::filesystem::path& file, const std::function<void(std::string_view, std::exception_ptr)>& crashWriter,
    std::optional<std::string>* problem = nullptr);

// Why start-up cannot go on with the per-user data folder (created when missing): it cannot
// be made or written. None when it is usable.
std::optional<std::string> DataFolderProblem();

// Every registration of the program, in this order: the shell's own choices (each only when
// nothing is registered for it yet, so a caller may put a substitute in first), the settings
// object and theme, logging and crash reporting, updates, the state, credentials, MetaTrader 4,
// engine and backend modules, the session and history services, the diagnostics module with the
// support dialog's model and its opener, and the screen models.
// Resolve the result on the UI thread: the backend client and the models belong to it.
Norv::Base::ServiceCollection& ConfigureServices(Norv::Base::ServiceCollection& services,
                                                 const Norv::Base::Configuration& configuration);

// A new Strategy tab model over the container's services, not loaded yet (each shell's tab, and
// the developer builds' strategies preview). UI thread only.
std::shared_ptr<ViewModels::Strategies::StrategiesIndexViewModel> NewStrategiesIndexModel(
    Norv::Base::ServiceProvider& provider);

} // namespace Norv::Vorerev::App::Shell
