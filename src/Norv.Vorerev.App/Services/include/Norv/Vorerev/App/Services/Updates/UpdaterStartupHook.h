#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Updates {

struct UpdaterStartupHookResult {
    std::vector<std::filesystem::path> Removed;
    std::vector<std::string> Failures;
};

// Run by the process entry before anything else starts: in an installed copy, removes what a
// finished apply left behind (the previous copy moved aside, a staging folder a failed apply
// could not remove, the applied package). Does nothing in a copy without the install marker.
class UpdaterStartupHook {
public:
    // This process's install folder and the per-user updates folder; failures go to standard
    // error. Never throws.
    static void Run();
    // Never throws.
    static UpdaterStartupHookResult Run(const std::filesystem::path& installFolder,
                                        const std::filesystem::path& updatesFolder);
};

} // namespace Norv::Vorerev::App::Services::Updates
